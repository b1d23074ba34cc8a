/*
 * Computes new file names from a pair of paths and runs the dialog in which the user picks the
 * naming rule. The path functions are independent of the dialog. Inside it, doModal stores the
 * caller's generator and shows the window, and option and level choices then lead to
 * updateNewNameText, which reads the controls into m_params and shows what the generator makes of
 * them. A button click reads the controls once more before the dialog ends, so the parameters
 * match what was on screen.
 */
#include "yarv.compare/tchangefilenamedlg.h"

#include <cstring>

#include "kelm/control/button.h"
#include "kelm/control/buttongroup.h"
#include "kelm/control/popupmenu.h"
#include "kelm/window/application.h"
#include "zarn_common/mlog.h"

namespace {

const char* const kTag = "yarv.rename";
const char* const kLayout = "changeFileNameDialog.xml";
// Deeper levels than any path has name the topmost folder's empty name
// anyway; the bound keeps the walk short for a typed "99999999".
const int kMaxFolderLevel = 4096;
const uint32_t kKeyReturn = 0x0D;
const uint32_t kKeyEscape = 0x1B;

// The index just after the last '/', 0 when there is none.
int nameStart(const TWideString& path)
{
    const char16_t* text = path.c_str();
    // i is one past the character tested, so it is already the start of the name: "/a/b.jpg" stops
    // at the slash with index 2 and gives 3.
    for (int i = path.length(); i > 0; --i) {
        if (text[i - 1] == u'/')
            return i;
    }
    return 0;
}

TWideString folderPart(const TWideString& path)
{
    // The slash stays with the folder, so folderPart and namePart joined give the path back
    // unchanged.
    return path.substr(0, nameStart(path));
}

TWideString namePart(const TWideString& path)
{
    return path.substr(nameStart(path));
}

// The captions of one mode: the window title and the three naming options.
struct tmodetexts {
    const char16_t* title;
    const char16_t* auto_;
    const char16_t* selfFile;  // option 1
    const char16_t* otherFile; // option 2
};

// Index: the mode (0 duplicates renamed, 1 originals renamed).
const tmodetexts kModeTexts[2] = {
    { u"修改重复文件名", u"使用原文件名", u"使用原文件夹+重复文件名", u"使用原文件夹+原文件名" },
    { u"修改原文件名", u"使用重复文件名", u"使用重复文件夹+原文件名", u"使用重复文件夹+重复文件名" },
};

// The first push button of the group whose tag is `tag`.
kelm::PushButton* buttonWithTag(kelm::View* group, int tag)
{
    if (!group)
        return nullptr;
    // Searches depth first in child order and ends at the first null child.
    for (int i = 0; kelm::View* child = group->getChildAt(i); ++i) {
        if (auto* button = dynamic_cast<kelm::PushButton*>(child); button && button->getTag() == tag)
            return button;
        // A nested group has buttons of its own whose tags may repeat the ones sought, so it is
        // not entered.
        if (dynamic_cast<kelm::ButtonGroup*>(child))
            continue;
        if (kelm::PushButton* inner = buttonWithTag(child, tag))
            return inner;
    }
    return nullptr;
}

// The dialog's owner. (An owner that took the dialog as a child view would
// keep it alive after it closed.)
kelm::Window* applicationMainWindow()
{
    kelm::Application* app = kelm::Application::instance();
    return app ? app->findMainWindow() : nullptr;
}

} // namespace

TWideString folderNameAtLevel(const TWideString& path, int folderLevel)
{
    TWideString walked = path;
    // Level 0 takes one step up. For "/a/b/c.jpg" level 0 gives "b", level 1 gives "a" and level 2
    // an empty name, while a negative level takes no step and gives "c.jpg". The bound is tested
    // before the addition, so INT_MAX cannot overflow.
    const int steps = folderLevel < 0 ? 0 : (folderLevel >= kMaxFolderLevel ? kMaxFolderLevel : folderLevel + 1);
    for (int i = 0; i < steps && !walked.isEmpty(); ++i) {
        walked = folderPart(walked);
        // Without this the next folderPart would return the same folder again, because its path
        // would still end in a slash.
        walked.removeTrailingPathSeparator();
    }
    return namePart(walked);
}

TWideString renamedFileName(const TWideString& file, const TWideString& other, const tfilenameparams& params)
{
    // Any option but 1 and 2 takes the other file's name as it is. With file "/x/p.jpg", other
    // "/a/b/q.png" and level 0, the results are "q.png", "b-p.jpg" for option 1 and "b-q.png" for
    // option 2.
    if (params.option != 1 && params.option != 2)
        return namePart(other);
    TWideString name = folderNameAtLevel(other, params.folderLevel);
    name += u"-";
    name += namePart(params.option == 1 ? file : other);
    return name;
}

TWideString renamedFilePath(const TWideString& file, const TWideString& other, const tfilenameparams& params)
{
    // The file stays in its own folder; only the part after the last slash changes.
    TWideString path = folderPart(file);
    path += renamedFileName(file, other, params);
    return path;
}

// Any mode but 1 becomes 0, which keeps m_mode a valid index into kModeTexts.
tchangefilenamedlg::tchangefilenamedlg(int mode)
    : kelm::Dialog(applicationMainWindow(), KIND_DIALOG, nullptr), m_mode(mode == 1 ? 1 : 0)
{
    // Without an application no layout is loaded here, and for that reason the lookups that follow
    // all test for null.
    if (kelm::Application* app = kelm::Application::instance()) {
        app->prepareResContext();
        load(kLayout, app->getResContext());
    }
    m_options = dynamic_cast<kelm::ButtonGroup*>(view("buttonGroupKeepOptions"));
    const tmodetexts& texts = kModeTexts[m_mode];
    if (kelm::View* title = view("titleLabel"))
        title->setText(TWideString(texts.title));
    setTitle(TWideString(texts.title));
    if (kelm::View* radio = view("radiobuttonAuto"))
        radio->setText(TWideString(texts.auto_));
    if (kelm::View* radio = view("radiobuttonOldModifiedTime"))
        radio->setText(TWideString(texts.selfFile));
    if (kelm::View* radio = view("radiobuttonNewModifiedTime"))
        radio->setText(TWideString(texts.otherFile));
}

tchangefilenamedlg::~tchangefilenamedlg() = default;

kelm::View* tchangefilenamedlg::view(const char* name) const
{
    // The lookup is not available on a const object, hence the cast; nothing is changed through it
    // here.
    return const_cast<tchangefilenamedlg*>(this)->findViewByName(name, true);
}

kelm::View* tchangefilenamedlg::levelEdit(int option) const
{
    // Both panels contain an edit of the same name, so the search has to start at the panel of the
    // option and not at the dialog.
    kelm::View* panel = view(option == 1 ? "copyOtherFolderAndSelfFilePanel" : "copyOtherFolderAndOtherFilePanel");
    return panel ? panel->findViewByName("folderLevelEdit", true) : nullptr;
}

void tchangefilenamedlg::prepareButtons()
{
    kelm::View* ok = view("btn1");
    kelm::View* cancel = view("btn2");
    // Captions set beforehand win by position, the first for OK and the second for Cancel; a
    // missing one gets the standard text.
    if (ok)
        ok->setText(m_buttonCaptions.count() > 0 ? m_buttonCaptions[0] : TWideString(u"确定"));
    if (cancel)
        cancel->setText(m_buttonCaptions.count() > 1 ? m_buttonCaptions[1] : TWideString(u"取消"));
    for (const char* name : { "btn1", "vsep1", "btn2" })
        if (kelm::View* shown = view(name))
            shown->setVisibility(kelm::VISIBILITY_SHOWN);
    for (const char* name : { "vsep2", "btn3" })
        if (kelm::View* hidden = view(name))
            hidden->setVisibility(kelm::VISIBILITY_HIDDEN);
}

int tchangefilenamedlg::doModal(tgenerator generator)
{
    // The generator and the buttons are in place before the modal run begins, since previews and
    // clicks during it rely on them.
    m_generator = std::move(generator);
    prepareButtons();
    return showModal(true);
}

// Connects the controls once the window exists: option changes, the two keys and the two level
// menus. The base class goes first.
void tchangefilenamedlg::onCreate()
{
    kelm::Dialog::onCreate();
    if (m_options) {
        m_options->registerNotify(
            "bd",
            [this](kelm::View*, int64_t value) {
                // The notification's value carries the button's pointer. Only a button that is now
                // down refreshes the preview, so the one released by the same change causes no
                // second update.
                auto* button = reinterpret_cast<kelm::PushButton*>(value);
                if (button && button->isDown())
                    updateNewNameText();
            },
            "tchangefilenamedlg");
        // Checked after the handler is registered, so a change made here can already reach it. If
        // no button has this tag, the layout's own choice stands.
        if (kelm::PushButton* first = buttonWithTag(m_options, m_initialOption))
            kelm::ButtonGroup::checkButton(m_options, first);
    }
    // A button already down in the layout fires nothing: the first preview
    // is shown here in any case.
    updateNewNameText();
    // Enter is OK and Escape closes, on the key's release (its press may
    // have begun in another window).
    registerHotKey(kKeyReturn, 0, [this](kelm::View*, const kelm::tKeyNotifyParams* key) {
        if (key && !key->down)
            if (kelm::View* ok = view("btn1"))
                onBtnClick(ok, "btn1", kelm::PointInt {}, 0, 0);
        // The press is claimed as well, although only the release acts.
        return true;
    });
    registerHotKey(kKeyEscape, 0, [this](kelm::View*, const kelm::tKeyNotifyParams* key) {
        // Ends with 0 and does not read the controls, unlike a click on a button.
        if (key && !key->down)
            endModal(0);
        return true;
    });
    for (int option : { 1, 2 }) {
        kelm::View* panel =
            view(option == 1 ? "copyOtherFolderAndSelfFilePanel" : "copyOtherFolderAndOtherFilePanel");
        auto* list = panel ? dynamic_cast<kelm::Button*>(panel->findViewByName("btnFolderLevelList", true)) : nullptr;
        if (!list)
            continue;
        // The handler keeps the panel's id and looks the panel up on each use, so it holds no
        // pointer to a view that might be gone.
        const int panelId = panel->getId();
        // The drop view is the menu; the item comes as its index.
        list->setOnDropViewItemClick([this, panelId](kelm::View* menu, kelm::tClickNotifyParams* params) {
            auto* items = dynamic_cast<kelm::PopupMenu*>(menu);
            kelm::View* panel = findViewById(panelId, true);
            kelm::View* edit = panel ? panel->findViewByName("folderLevelEdit", true) : nullptr;
            // The chosen item's caption becomes the edit's text, which getFileNameParams later
            // parses as the level.
            if (edit && items && params)
                edit->setText(items->getItemCaption(static_cast<int>(params->auxValue)));
            updateNewNameText();
        });
    }
}

// Refreshes m_params from the controls and answers a reference to it, so a later call changes what
// an earlier caller still refers to.
const tfilenameparams& tchangefilenamedlg::getFileNameParams()
{
    // With no button down the option read last is kept.
    if (kelm::PushButton* down = m_options ? m_options->getDownButton() : nullptr)
        m_params.option = down->getTag();
    // Option 1 has its own level edit; every other option reads the one of option 2.
    kelm::View* edit = levelEdit(m_params.option == 1 ? 1 : 2);
    const int level = edit ? edit->getText().toInt() : 0;
    // toInt saturates: INT_MIN - 1 must not wrap.
    m_params.folderLevel = level <= 0 ? -1 : level - 1;
    return m_params;
}

void tchangefilenamedlg::updateNewNameText()
{
    // Without a generator there is nothing to preview, and the text line stays as it is.
    if (!m_generator)
        return;
    TWideString text(u"新文件名:");
    text += m_generator(getFileNameParams());
    if (kelm::View* line = view("handledTextView"))
        line->setText(text);
}

bool tchangefilenamedlg::onBtnClick(kelm::View* clicked, const char* name, const kelm::PointInt& point,
    int64_t auxValue, uint32_t keyFlags)
{
    (void)point;
    (void)auxValue;
    (void)keyFlags;
    if (!clicked)
        return false;
    static const char* const kButtons[] = { "btn1", "btn2", "btn3" };
    for (int i = 0; i < 3; ++i) {
        kelm::View* button = view(kButtons[i]);
        // Buttons are matched by view and not by `name`, which serves only the log line.
        if (button != clicked)
            continue;
        // Remembers the button's position from 1, separately from the tag that becomes the
        // dialog's result.
        m_clickedButton = i + 1;
        // Read before endModal, while the controls still hold the user's final choice.
        getFileNameParams();
        MLOG(MLOG_DEBUG, kTag, "rename dialog ended by %s (tag %d)", name ? name : "", clicked->getTag());
        endModal(clicked->getTag());
        return true;
    }
    return false;
}
