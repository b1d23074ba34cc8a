/*
 * Fills a dialog from one options record shared by the whole process, and on OK turns the controls
 * back into that record and into a single selection call on the search results. onCreate reads the
 * record, onBtnClick dispatches by control name, and applyRules saves, marks, refreshes the main
 * window and closes, in that order. The folder side is held in m_useSrcFolder until OK, while the
 * other choices live in their controls, so leaving without OK changes nothing in the record.
 */
#include "yarv.compare/tselassistwindow.h"

#include <cstring>

#include "kelm/control/button.h"
#include "kelm/control/edit.h"
#include "vexolib/search/findimages_thread.h"
#include "yarv.compare/selassisthelpers.h"
#include "yarv.compare/tmainwindow.h"
#include "zarn_common/mlog.h"

namespace {

const char* const kTag = "selasst";

tselassistoptions& storedOptions()
{
    // Built on the first call and kept until the process ends. resetOptions assigns over it, so
    // references handed out earlier stay valid.
    static tselassistoptions options;
    return options;
}

} // namespace

tselassistwindow::tselassistwindow(kelm::Window* owner) : kelm::Window(owner, 0, nullptr) {}

tselassistoptions& tselassistwindow::options()
{
    return storedOptions();
}

void tselassistwindow::resetOptions()
{
    storedOptions() = tselassistoptions();
}

void tselassistwindow::onCreate()
{
    const tselassistoptions& remembered = options();
    m_useSrcFolder = remembered.useSrcFolder;
    TWideString folder = remembered.folderText;
    // A remembered text wins; otherwise the folder of the current duplicate file is offered.
    if (folder.isEmpty()) {
        if (tmainwindow* main = selassist::mainWindow())
            folder = selassist::folderPart(main->getCurrentDupFile());
    }
    // With no folder to offer, both folder checkboxes keep the state the layout gave them.
    if (!folder.isEmpty()) {
        if (kelm::Edit* edit = selassist::findEdit(this, "editFolderName"))
            edit->setText(folder);
        selassist::setChecked(this, "checkboxSelFolder", remembered.selFolder);
        selassist::setChecked(this, "checkboxIncludeSubFolder", remembered.includeSubFolder);
    }
    selassist::setChecked(this, "onlySelectSameName", remembered.onlySameName);
    selassist::setChecked(this, "onlySelectSameFolderName", remembered.onlySameFolder);
    selassist::setChecked(this, "checkboxMinSim", remembered.useMinSim);
    if (kelm::Edit* minSim = selassist::findEdit(this, "minSimEdit"))
        minSim->setText(TWideString().setInt(remembered.minSim));
    selassist::installDialogKeys(this);
    setTitle(TWideString(u"选择助手"));
    updateFolderCaption();
    // Must follow the restoring of the checkboxes, since it reads their state.
    updateOkButton();
}

void tselassistwindow::updateFolderCaption()
{
    if (kelm::View* caption = findViewByName("selFolderText", true))
        caption->setText(TWideString(m_useSrcFolder ? u"原文件夹" : u"重复文件夹"));
}

void tselassistwindow::updateOkButton()
{
    // One of these two rules must be on; same name or same folder alone doesn't enable OK.
    if (kelm::View* ok = findViewByName("btnOk", true))
        ok->setEnabled(selassist::isChecked(this, "checkboxSelFolder") || selassist::isChecked(this, "checkboxMinSim"));
}

bool tselassistwindow::onBtnClick(kelm::View* view, const char* name, const kelm::PointInt& point,
    int64_t auxValue, uint32_t keyFlags)
{
    (void)view;
    (void)point;
    (void)auxValue;
    (void)keyFlags;
    if (!name)
        return false;
    if (strcmp(name, "selFolderText") == 0) {
        // Only the side and its caption change. The typed folder stays until "btnFromCurrentFile"
        // fetches the one for the new side.
        m_useSrcFolder = !m_useSrcFolder;
        updateFolderCaption();
    } else if (strcmp(name, "checkboxSelFolder") == 0 || strcmp(name, "checkboxMinSim") == 0) {
        updateOkButton();
    } else if (strcmp(name, "btnFromCurrentFile") == 0) {
        tmainwindow* main = selassist::mainWindow();
        kelm::Edit* edit = selassist::findEdit(this, "editFolderName");
        if (main && edit)
            edit->setText(selassist::folderPart(m_useSrcFolder ? main->getCurrentFile() : main->getCurrentDupFile()));
    } else if (strcmp(name, "btnOk") == 0) {
        applyRules();
    } else {
        return false;
    }
    return true;
}

void tselassistwindow::applyRules()
{
    tmainwindow* main = selassist::mainWindow();
    // Returns before the record is touched and leaves the dialog open.
    if (!main) {
        MLOG(MLOG_WARNING, kTag, "%s", "no main window: the rules are not applied");
        return;
    }
    tselassistoptions& remembered = options();
    remembered.selFolder = selassist::isChecked(this, "checkboxSelFolder");
    remembered.includeSubFolder = selassist::isChecked(this, "checkboxIncludeSubFolder");
    remembered.onlySameName = selassist::isChecked(this, "onlySelectSameName");
    remembered.onlySameFolder = selassist::isChecked(this, "onlySelectSameFolderName");
    remembered.useSrcFolder = m_useSrcFolder;
    TWideString filter;
    // With the box off the filter stays empty, yet folderText keeps its earlier value and is
    // offered again at the next opening.
    if (remembered.selFolder) {
        if (kelm::Edit* edit = selassist::findEdit(this, "editFolderName"))
            remembered.folderText = edit->getText();
        filter = remembered.folderText;
    }
    const int score = selassist::readMinimumScore(this, remembered.useMinSim, remembered.minSim);
    findimages_thread::result_selection_byRules(filter.c_str(), remembered.useSrcFolder, 0, score,
        remembered.onlySameName, remembered.onlySameFolder);
    // The marks are already set here, so the reload shows them and the status counts taken after
    // it are current.
    main->doReloadResultList(false, false, 3);
    main->updateSelectionStatus();
    close();
}
