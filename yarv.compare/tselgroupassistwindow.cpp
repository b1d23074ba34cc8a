/*
 * Offers the rules for marking files in groups: which file to keep, a folder text and a minimum
 * similarity. onCreate loads the controls from a record that lives as long as the process, and
 * applyRules, reached through the OK button, writes them back before passing them to the group
 * selection call. The keep rule travels as a button tag, so the layout's tags, the record and the
 * selection call must agree on the same numbers.
 */
#include "yarv.compare/tselgroupassistwindow.h"

#include <cstring>

#include "kelm/control/button.h"
#include "kelm/control/buttongroup.h"
#include "kelm/control/edit.h"
#include "vexolib/search/findimages_thread.h"
#include "yarv.compare/selassisthelpers.h"
#include "yarv.compare/tmainwindow.h"
#include "zarn_common/mlog.h"

namespace {

const char* const kTag = "selasst";

tselgroupassistoptions& storedOptions()
{
    static tselgroupassistoptions options;
    return options;
}

// The static_cast relies on the class id passed to findViewOf to yield a button group or null;
// callers test for null.
kelm::ButtonGroup* keepOptions(kelm::View* root)
{
    return static_cast<kelm::ButtonGroup*>(
        selassist::findViewOf(root, "buttonGroupKeepOptions", kelm::CLASSID_BUTTONGROUP));
}

} // namespace

tselgroupAssistWindow::tselgroupAssistWindow(kelm::Window* owner) : kelm::Window(owner, 0, nullptr) {}

tselgroupassistoptions& tselgroupAssistWindow::options()
{
    return storedOptions();
}

void tselgroupAssistWindow::resetOptions()
{
    // Assigns into the existing object, so references returned by options() remain usable and see
    // the start values.
    storedOptions() = tselgroupassistoptions();
}

void tselgroupAssistWindow::onCreate()
{
    const tselgroupassistoptions& remembered = options();
    TWideString folder = remembered.folderText;
    if (folder.isEmpty()) {
        // With no remembered text, the folder of the current file is offered.
        if (tmainwindow* main = selassist::mainWindow())
            folder = selassist::folderPart(main->getCurrentFile());
    }
    if (!folder.isEmpty()) {
        if (kelm::Edit* edit = selassist::findEdit(this, "editFolderName"))
            edit->setText(folder);
            // Runs whenever a folder is known, with or without the edit control; the if above
            // covers setText alone.
            selassist::setChecked(this, "checkboxSelFolder", remembered.selFolder);
        selassist::setChecked(this, "checkboxIncludeSubFolder", remembered.includeSubFolder);
    }
    selassist::setChecked(this, "checkboxMinSim", remembered.useMinSim);
    if (kelm::Edit* minSim = selassist::findEdit(this, "minSimEdit"))
        minSim->setText(TWideString().setInt(remembered.minSim));
    if (kelm::ButtonGroup* group = keepOptions(this)) {
        for (kelm::View* child = group->firstChild(); child; child = child->nextSibling()) {
            // The class check comes first because the cast below needs a real push button. A
            // remembered rule of 2 checks the button tagged 2; if no tag matches, the group stays
            // as the layout set it.
            if (child->isKindOf(kelm::CLASSID_PUSHBUTTON) && child->getTag() == remembered.rule) {
                kelm::ButtonGroup::checkButton(group, static_cast<kelm::PushButton*>(child));
                break;
            }
        }
    }
    selassist::installDialogKeys(this);
    setTitle(TWideString(u"选择助手"));
}

int tselgroupAssistWindow::checkedRule()
{
    kelm::ButtonGroup* group = keepOptions(this);
    kelm::PushButton* down = group ? group->getDownButton() : nullptr;
    // Yields 0 when the group is missing or no button is down, and applyRules then saves and
    // passes on that 0 as the rule.
    return down ? down->getTag() : 0;
}

bool tselgroupAssistWindow::onBtnClick(kelm::View* view, const char* name, const kelm::PointInt& point,
    int64_t auxValue, uint32_t keyFlags)
{
    (void)view;
    (void)point;
    (void)auxValue;
    (void)keyFlags;
    // strcmp must not be given a null pointer, so an unnamed click is reported as not handled.
    if (!name)
        return false;
    if (strcmp(name, "btnFromCurrentFile") == 0) {
        tmainwindow* main = selassist::mainWindow();
        kelm::Edit* edit = selassist::findEdit(this, "editFolderName");
        if (main && edit)
            edit->setText(selassist::folderPart(main->getCurrentFile()));
    } else if (strcmp(name, "btnOk") == 0) {
        applyRules();
    } else {
        return false;
    }
    return true;
}

void tselgroupAssistWindow::applyRules()
{
    tmainwindow* main = selassist::mainWindow();
    // Nothing is saved and the dialog stays open in this case.
    if (!main) {
        MLOG(MLOG_WARNING, kTag, "%s", "no main window: the rules are not applied");
        return;
    }
    tselgroupassistoptions& remembered = options();
    remembered.selFolder = selassist::isChecked(this, "checkboxSelFolder");
    remembered.includeSubFolder = selassist::isChecked(this, "checkboxIncludeSubFolder");
    TWideString protect;
    // The folder text is read and remembered only while its box is checked; otherwise protect
    // stays empty and the older text survives for the next opening.
    if (remembered.selFolder) {
        if (kelm::Edit* edit = selassist::findEdit(this, "editFolderName"))
            remembered.folderText = edit->getText();
        protect = remembered.folderText;
    }
    const int score = selassist::readMinimumScore(this, remembered.useMinSim, remembered.minSim);
    remembered.rule = checkedRule();
    findimages_thread::result_groupSelection_byRules(protect.c_str(), remembered.rule, score);
    // The current row is replaced by a default one before the reload, so the lists aren't rebuilt
    // around the row that was current before the marks changed.
    main->setCurrentGroupRow(tmainwindow::tgrouprow());
    main->doReloadResultList(false, false, 2);
    close();
}
