// The main window: construction, view binding, closing and the operation
// log's in-memory part. The dispatch tables are in tmainwindow_commands.cpp,
// the status line in tmainwindow_status.cpp.

#include "yarv.compare/tmainwindow.h"

#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "kelm/control/buttongroup.h"
#include "kelm/control/listview.h"
#include "kelm/control/popupmenu.h"
#include "kelm/control/splitter.h"
#include "kelm/view/message.h"
#include "kelm/core/tattrlist.h"
#include "yarv.compare/appentry.h"
#include "yarv.compare/appversion.h"
#include "yarv.compare/messageboxes.h"
#include "yarv.compare/thumbnails.h"
#include "yarv.compare/tyarvcompareapp.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tmonotonicclock.h"

namespace {

// Turns the loaded layout into a working window. onCreate looks each named view up once through
// bindViews, and later steps reach the views through boundView or listView, so nothing that needs
// a view may run before that. A view the layout lacks stays as a null entry, and callers test for
// null and skip their step. User events then arrive through the overrides and the callbacks
// registered in onCreate. Closing runs in two steps: canClose records the exit in the operation
// log, and onNativeWindowDestroyed writes the log out.
const char* const kTag = "yarv.mainwin";

// Every view the window binds, with its class. Names are found recursively.
const std::vector<tmainwindow::tboundview> kBoundViews = {
    { "filelistview", "ListView" },
    { "filegrouplistview", "GroupListView" },
    { "filePopupMenu", "PopupMenu" },
    { "fileGroupResultOperationPopupMenu", "PopupMenu" },
    { "comparedropdownList", "PopupMenu" },
    { "settingsMenu", "PopupMenu" },
    { "srcImageView", "View" },
    { "srcImagePanel", "View" },
    { "dupImagePanel", "View" },
    { "srcWaitView", "View" },
    { "waitHintIcon", "View" },
    { "dupWaitView", "View" },
    { "dupImageView", "View" },
    { "srcCaption", "View" },
    { "dupCaption", "View" },
    { "srcViewPanel", "StackLayout" },
    { "dupViewPanel", "StackLayout" },
    { "previewPage", "StackLayout" },
    { "downpanel", "View" },
    { "resultPanel", "View" },
    { "resultGroupPanel", "View" },
    { "btnAddFolder", "Button" },
    { "btnRemoveFolder", "Button" },
    { "btnCompare", "Button" },
    { "btnExchange", "Button" },
    { "btnDelDupFile", "Button" },
    { "btnSelectorAssist", "Button" },
    { "btnSettings", "Button" },
    { "btnHelp", "Button" },
    { "btnAbout", "Button" },
    { "selAllBtn", "Button" },
    { "deSelBtn", "Button" },
    { "showSelBtn", "Button" },
    { "selAllBtnGroup", "Button" },
    { "deSelBtnGroup", "Button" },
    { "showSelBtnGroup", "Button" },
    { "delAllLogBtn", "Button" },
    { "hintLable", "View" },
    { "rightHintLable", "View" },
    { "titleLabel", "View" },
    { "winicon", "View" },
    { "titleTabbar", "TabBar" },
    { "pagegroup", "PageGroup" },
    { "folderlistview", "ListView" },
    { "loglistview", "ListView" },
    { "splitter", "Splitter" },
    { "pb", "Progressbar" },
    { "progresspanel", "View" },
    { "btnMenu", "Button" },
    { "btnMin", "Button" },
    { "btnMax", "PushButton" },
    { "btnClose", "Button" },
};

} // namespace

tmainwindow::tmainwindow() : kelm::Window(nullptr, 0, nullptr)
{
    // The folder comes first from the application; setDataFolder can replace it later, and
    // dataFile builds its paths from whatever is set then.
    m_dataFolder = getDataFolder();
    // One clock reading seeds both times, so the interval between log writes is counted from
    // construction and not from zero.
    m_lastOpLogFlushTime = zarn::monotonicMilliseconds();
    m_searchStartTime = m_lastOpLogFlushTime;
}

tmainwindow::~tmainwindow()
{
    // Runs in the destructor's body because the members are still alive here; they are destroyed
    // only after it ends.
    releasePreviews();
}

const std::vector<tmainwindow::tboundview>& tmainwindow::boundViews()
{
    return kBoundViews;
}

// Compares the characters, not the pointers, and respects case. Null means that the name is not in
// the table, that the layout lacks the view, or that bindViews has not run yet.
kelm::View* tmainwindow::boundView(const char* name) const
{
    for (const tbinding& binding : m_views) {
        if (strcmp(binding.name, name) == 0)
            return binding.view;
    }
    return nullptr;
}

void tmainwindow::bindViews()
{
    // A second binding must start empty: boundView returns the first match, so old entries left in
    // front would hide the new ones.
    m_views.clear();
    for (const tboundview& row : kBoundViews) {
        kelm::View* view = findViewByName(row.name, true);
        if (!view)
            MLOG(MLOG_ERROR, kTag, "mainwindow.xml lacks the view %s", row.name);
        // A missing view is stored too, after the log line. Keeping only the name's pointer is
        // enough, since it points to a literal of the static table.
        m_views.push_back({ row.name, view });
    }
}

void tmainwindow::setTitleTexts()
{
    TWideString title = tyarvcompareApp::getTitleText(true);
    tyarvcompareApp* app = yarvApp();
    // Only the label in the window gets the debug suffix; the native title set at the end uses the
    // other form of the text.
    if (app && app->isDebug()) {
        TWideString suffix;
        suffix.format(u" (测试模式:-LOG%d,LogSize:", static_cast<int>(g_mlogLevel));
        title += suffix;
        TWideString size;
        struct stat st {};
        const TAnsiString log = getLogFilePath().toUtf8();
        // When stat fails, for instance because no log file exists yet, the size shown is 0.
        size.setFileSize(stat(log.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0);
        title += size;
        title += u")";
    }
    if (kelm::View* label = boundView("titleLabel"))
        label->setText(title);
    setTitle(tyarvcompareApp::getTitleText(false));
}

void tmainwindow::hideDebugItems()
{
    const tyarvcompareApp* app = yarvApp();
    // Without an application object the debug rows are hidden as well.
    if (app && app->isDebug())
        return;
    if (auto* menu = dynamic_cast<kelm::PopupMenu*>(boundView("filePopupMenu"))) {
        const int dump = menu->getItemIndex("item.debug.dump.thumb");
        if (dump >= 0)
            menu->setItemVisible(dump, false);
    }
    // 以物找图, 轮廓找图 and the two cache runs.
    if (auto* searches = dynamic_cast<kelm::PopupMenu*>(boundView("comparedropdownList"))) {
        // These rows are addressed by position, 5 to 8 counted as the menu counts them, so
        // reordering the drop list in the layout needs a matching change here.
        for (int index = 5; index <= 8; ++index)
            searches->setItemVisible(index, false);
    }
}

void tmainwindow::onCreate()
{
    // The stored history is read before the start entry is added, because m_opLogs is kept oldest
    // first.
    loadOpLog();
    TWideString started(u"启动程序,版本:");
    started += TWideString().fromUtf8(YARV_VERSION_FULL);
    addOpLog(0, started);
    bindViews();
    if (kelm::View* exchange = boundView("btnExchange"))
        exchange->setClickable(true);
    // The result lists tell how to start before the first search.
    TWideString hint(u"请点击 “");
    // The button's own text is quoted, so the hint follows a renamed button; without the button
    // the quotes stay empty.
    if (kelm::View* compare = boundView("btnCompare"))
        hint += compare->getText();
    hint += u"” 按钮。";
    for (const char* name : { "filelistview", "filegrouplistview" }) {
        if (kelm::ListView* list = listView(name))
            list->setEmptyHint(hint);
    }
    if (kelm::View* caption = boundView("srcCaption"))
        caption->setText(u" ");
    if (kelm::View* caption = boundView("dupCaption"))
        caption->setText(u" ");
    setUpSplitter();
    setUpFolderList();
    setUpLogList();
    setTitleTexts();
    initResultViews();
    hideDebugItems();
    // A page change brings the lists, the previews, the tool bar's result
    // buttons and the right text up to date.
    if (kelm::View* pages = boundView("pagegroup"))
        pages->registerNotify("tpc", [this](kelm::View*, int64_t) { onPageChanged(); }, "mainwin");
    endProgress();
    // The folders must be in memory before the list view is filled from them on the next line.
    loadFolderList();
    reloadFolderListView();
    reloadLogListView(false);
    // The Delete key acts on its release, by page.
    registerHotKey(46, 0, [this](kelm::View*, const kelm::tKeyNotifyParams* key) {
        // Only the release acts, so the repeated presses of a held key delete nothing.
        if (key && !key->down)
            onDeleteKey();
        return true;
    });
    installLibraryNotifiers();
    // Stands last because the status is read from the lists and the page, which the steps above
    // prepare.
    updateSelectionStatus();
}

TWideString tmainwindow::dataFile(const char16_t* name) const
{
    TWideString path = m_dataFolder;
    path.appendPathSeparator();
    path += name;
    return path;
}

kelm::ListView* tmainwindow::listView(const char* name) const
{
    // Null covers both a missing view and one of another class, so one test is enough for callers.
    return dynamic_cast<kelm::ListView*>(boundView(name));
}

void tmainwindow::switchTab(int index)
{
    if (auto* tabs = dynamic_cast<kelm::TabBar*>(boundView("titleTabbar")))
        tabs->setTabIndex(index);
}

void tmainwindow::setUpSplitter()
{
    auto* splitter = dynamic_cast<kelm::Splitter*>(boundView("splitter"));
    if (!splitter)
        return;
    // After a drag both panes take their height as their weight, so that
    // resizing the window keeps the proportion the user chose.
    splitter->addOnResizeListener(
        [this](kelm::View*) {
            for (const char* name : { "previewPage", "downpanel" }) {
                kelm::View* pane = findViewByName(name, true);
                if (!pane)
                    continue;
                kelm::tLayoutParam height = pane->getHeightParam();
                // The mode changes at the first drag only; later drags find it set and just renew
                // the weight.
                if (height.mode != kelm::tLayoutParam::MODE_MATCH_PARENT) {
                    height.mode = kelm::tLayoutParam::MODE_MATCH_PARENT;
                    pane->setHeightParam(height);
                }
                // The pixel height itself serves as the weight, since only the ratio counts: panes
                // of 300 and 200 share 1000 pixels as 600 and 400.
                pane->setLayoutWeight(pane->getRect().height);
            }
        },
        "mainwin");
}

// Releases arrive here as well as presses. The key's state is passed on as the swapped flag, so
// letting go of space puts the two sides back.
bool tmainwindow::onKeyDown(const kelm::tKeyNotifyParams* key)
{
    // Space held on the group page shows the previews exchanged; the key
    // goes on to the views.
    if (key && key->keyCode == 32)
        showGroupItemPreview(key->down != 0);
    return false;
}

void tmainwindow::onThemeChanged()
{
    kelm::Window::onThemeChanged();
    // The log rows take the new theme's text colour.
    if (kelm::ListView* list = listView("loglistview"))
        list->updateItems(false);
}

void tmainwindow::onHoverViewChanged(kelm::View*, kelm::View*)
{
    // Both helpers run at each hover change whichever views are involved, so leaving one result
    // panel for the other updates the buttons of both.
    updateResultFloatButtons();
    updateGroupFloatButtons();
}

void tmainwindow::onViewVisibleChanged(kelm::View* view, bool visible)
{
    // Only the settings menu becoming visible matters. If it was never bound, boundView gives
    // null, which cannot equal the non-null view, and the method returns.
    if (!view || !visible || view != boundView("settingsMenu"))
        return;
    // The theme in use cannot be chosen again.
    TAnsiString current;
    if (kelm::TAttrList* theme = kelm::Application::theme())
        current = theme->getName();
    // Items are the menu's rows that carry an action.
    view->enumerateViews(
        [&current](kelm::View* item) {
            kelm::tAttrValue action;
            if (item->getAttrValue("action", action)) {
                const TAnsiString text = action.toAttrText();
                // Looks for the theme's name anywhere in the action text, respecting case: with a
                // theme called dark, an action containing "dark" is disabled. The others are
                // enabled again, which undoes the choice made for an earlier theme. With no theme
                // name, each item with an action text is enabled.
                if (!text.isEmpty())
                    item->setEnabled(current.isEmpty() || !strstr(text.c_str(), current.c_str()));
            }
            return kelm::ENUM_CONTINUE;
        },
        true);
}

bool tmainwindow::canClose()
{
    kelm::View* wait = boundView("waitHintIcon");
    // The question appears only while the wait icon is shown, and any answer other than 1 keeps
    // the window open.
    if (wait && wait->getVisibility() == kelm::VISIBILITY_SHOWN
        && showOkCancelMessageBox(this, u"有操作还没完成，确认退出程序吗?", u"") != 1)
        return false;
    // Reached only once closing is certain, so a refused close leaves the flag and the log
    // unchanged.
    m_closing = true;
    addOpLog(0, TWideString(u"退出程序"));
    return true;
}

void tmainwindow::onNativeWindowDestroyed()
{
    // Log writes are spaced out in time, so the exit entry may still be only in memory; this last
    // write brings it into the file.
    flushOpLog();
}
