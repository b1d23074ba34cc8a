// The file operations on the results: delete (to the trash, on a thread of
// its own), move into a folder, overwrite one side of a pair with the other,
// and the Delete key. The result model lists the files and drops their pairs
// under the result lock; the window counts, confirms, reloads its lists and
// reports the outcome on the status line.
//
// No user file is lost: deletions only ever go to the trash, checked file by
// file (a file that cannot go stays, and its pairs come back); moves never
// replace a file.

#include "yarv.compare/tmainwindow.h"

#include "kelm/control/listview.h"
#include "kelm/core/classid.h"
#include "kelm/graphics/canvas.h"
#include "kelm/graphics/timage.h"
#include "kelm/platform/filedialogs.h"
#include "kelm/window/application.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/search/tvexogroup.h"
#include "vexolib/search/tvexopair.h"
#include "vexolib/vexokelmthumb.h"
#include "yarv.compare/appentry.h"
#include "yarv.compare/messageboxes.h"
#include "yarv.compare/tappsettings.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/tpostrunthread.h"
#include "zarn_common/ttaskthread.h"
#include "zarn_common/twidestrings.h"

namespace {

// Runs the delete, move and overwrite operations on the marked results. Each counts what is
// marked, asks if the settings want it, lets pending messages run, calls the result model, then
// reports and reloads the lists. Deletion has a second stage: the model hands back paths,
// startDeletion sends them to the trash on another thread, and onDeletionFinished returns to the
// main thread with the outcome. m_runningDeletions links the two stages and keeps the wait icon up
// until the last deletion ends.
const char* const kTag = "yarv.mainwin";

// Messages handled here can run other window code before the caller goes on, so state read before
// the call may have changed after it.
void pump()
{
    if (kelm::Application* application = kelm::Application::instance())
        application->processPendingMessages();
}

const char16_t* deleteNoun(int mode, int page)
{
    switch (mode) {
    case 0: return page == tmainwindow::PAGE_GROUPS ? u"个选定文件" : u"个重复文件";
    case 1: return u"个原文件";
    default: return u"对原文件和重复文件";
    }
}

// The pattern must hold exactly one %d, which is why callers cast their 64-bit counts to int. The
// noun is appended after formatting; null means that the pattern is already a full sentence.
TWideString countText(const char16_t* pattern, int count, const char16_t* noun)
{
    TWideString text;
    text.format(pattern, count);
    if (noun)
        text += noun;
    return text;
}

// Marks every member of the group and no other member (rows of other groups
// selected at this moment are not the group's files); false when the group
// is gone.
bool markOnlyGroup(int64_t group)
{
    tautolock guard(findimages_thread::result_lock());
    tvexogroup* record = findimages_thread::result_getGroupAt(group);
    // Checked before any mark is touched, so a vanished group leaves all ticks as they were.
    if (!record)
        return false;
    // The model's first null group ends the loop. Ticks are overwritten, not added to: with group
    // 2 chosen, a member ticked in group 0 loses its tick.
    for (int64_t g = 0; tvexogroup* other = findimages_thread::result_getGroupAt(g); ++g)
        for (tvexopair* member : other->members)
            if (member)
                member->checked = other == record ? 1 : 0;
    return true;
}

// What the pair page's and the group page's operations act on: the selected
// pairs, the ticked members.
int64_t markedOnPage(int page)
{
    // Pages other than these two count as 0, which makes the callers stop before asking anything.
    if (page == tmainwindow::PAGE_PAIRS)
        return findimages_thread::result_countCheckedPairs();
    if (page == tmainwindow::PAGE_GROUPS)
        return findimages_thread::result_countCheckedGroupFiles();
    return 0;
}

// Takes the lock only for the count, so it is free again before the caller opens a message box.
int64_t countMarkedGroupMembers()
{
    tautolock guard(findimages_thread::result_lock());
    int64_t count = 0;
    for (int64_t g = 0; tvexogroup* group = findimages_thread::result_getGroupAt(g); ++g)
        for (const tvexopair* member : group->members)
            count += member && member->checked ? 1 : 0;
    return count;
}

} // namespace

// The kind is checked before the static_cast. Callers must expect null, both when no view is bound
// and when the bound one is not a list view.
kelm::ListView* tmainwindow::pairList() const
{
    kelm::View* view = boundView("filelistview");
    return view && view->isKindOf(kelm::CLASSID_LISTVIEW) ? static_cast<kelm::ListView*>(view) : nullptr;
}

// With confirm false the question is skipped and counts as accepted; otherwise only the answer 1
// lets the operation go on.
bool tmainwindow::confirmFileOperation(const TWideString& text, bool confirm)
{
    if (!confirm)
        return true;
    return showOkCancelMessageBox(this, text.c_str(), u"") == 1;
}

void tmainwindow::showWaitHint(bool shown)
{
    if (kelm::View* wait = boundView("waitHintIcon"))
        wait->setVisibility(shown ? kelm::VISIBILITY_SHOWN : kelm::VISIBILITY_HIDDEN);
}

void tmainwindow::deleteSelectedFiles(int mode)
{
    MLOG_SCOPE_F(5, kTag, "tmainwindow::deleteSelectedFiles", ",mode:%d", mode);
    // Read once, so that the count, the question and the model call all concern the same page even
    // if pump() lets the page change.
    const int page = currentPage();
    const int64_t count = markedOnPage(page);
    if (count <= 0)
        return;
    TWideString question = countText(u"将删除 %d ", static_cast<int>(count), deleteNoun(mode, page));
    if (!confirmFileOperation(question, tappsettings::instance()->confirmDelete()))
        return;
    pump();
    int64_t keep = -1;
    // The row to return to is noted before the model drops anything, since the positions may shift
    // afterwards.
    const tgrouprow keepGroup = currentGroupRow();
    kelm::ListView* list = pairList();
    if (page == PAGE_PAIRS && list) {
        const kelm::TIndexList selected = list->getSelectIndexs();
        // Only a multiple selection is remembered, by its first entry: with rows 4, 5 and 9 listed
        // in that order, keep becomes 4. With a single row it stays -1 and the selection is left
        // alone.
        if (selected.count() > 1)
            keep = selected.at(0);
    }
    TWideStrings paths;
    // The mode goes to the model for pairs only; on the group page the ticks alone decide which
    // files go.
    const bool ok = page == PAGE_PAIRS ? findimages_thread::result_selection_deleteFiles(mode, &paths)
                                       : findimages_thread::result_groupSelection_deleteFiles(&paths);
    // Capturing by reference works because deleteListedFiles calls the function before it returns
    // and does not store it.
    deleteListedFiles(ok, paths, [&] {
        if (page == PAGE_PAIRS && keep >= 0 && list)
            list->setSelectIndex(static_cast<int>(keep), true);
        else if (page == PAGE_GROUPS && keepGroup.group >= 0 && keepGroup.item >= 0)
            setCurrentGroupRow(keepGroup);
    });
}

void tmainwindow::deleteListedFiles(bool ok, const TWideStrings& paths, const std::function<void()>& keepSelection)
{
    if (ok && paths.count() > 0) {
        showStatusText(countText(u"将删除 %d 个文件", paths.count(), nullptr), 4, false);
        keepSelection();
    } else {
        showStatusText(TWideString(u"没有文件可删除。"), 4, false);
    }
    // Depends on the paths alone, not on ok: once the model has listed files, they still have to
    // be sent to the trash and the lists reloaded.
    if (paths.count() > 0) {
        startDeletion(paths);
        doReloadResultList(true, true, 3);
    }
}

void tmainwindow::startDeletion(const TWideStrings& paths)
{
    // Raised before the thread is posted, so that a quick finish cannot lower the counter first.
    ++m_runningDeletions;
    showWaitHint(true);
    // The task carries the window's id instead of this, because the window may be closed before
    // the files are done.
    const int64_t windowId = getId();
    // The caller's list is a local that ends with its method, so the thread needs a copy of its
    // own.
    TWideStrings copy(paths);
    zarn::postRunThread(
        [copy, windowId]() {
            int trashed = 0;
            int failed = 0;
            const bool ok = findimages_thread::result_trashDeletedFiles(copy, &trashed, &failed);
            runOnMainThread(windowId, [windowId, ok, trashed, failed]() {
                kelm::Window* window = kelm::Application::findWindow2(windowId);
                // A window that is gone gives null here, and the outcome is then dropped without a
                // report.
                if (tmainwindow* main = dynamic_cast<tmainwindow*>(window))
                    main->onDeletionFinished(ok, trashed, failed);
            });
        },
        0);
}

void tmainwindow::onDeletionFinished(bool ok, int trashed, int failed)
{
    if (m_runningDeletions > 0)
        --m_runningDeletions;
    if (ok)
        showStatusText(countText(u"成功删除 %d 个文件", trashed, nullptr), 4, false);
    else
        showStatusText(countText(u"删除 %d 个文件失败", failed, nullptr), 4, false);
    // The icon (and the question when closing) stays while another runs.
    if (m_runningDeletions == 0)
        showWaitHint(false);
    // A file that could not go got its pairs back.
    if (!ok)
        doReloadResultList(true, false, 3);
}

// Works on ticked members of all groups, whichever page is shown. onDeleteGroup relies on this: it
// sets the ticks first and then leaves the count, the question and the deletion to this method.
void tmainwindow::onDeleteGroupSelectFiles()
{
    MLOG_SCOPE(5, kTag, "onDeleteGroupSelectFiles");
    const int64_t count = countMarkedGroupMembers();
    if (count == 0) {
        showOkMessageBox(this, u"没有选定文件。", u"");
        return;
    }
    TWideString question = countText(u"将删除 %d ", static_cast<int>(count), u"个选定文件");
    if (!confirmFileOperation(question, tappsettings::instance()->confirmDelete()))
        return;
    pump();
    const tgrouprow keep = currentGroupRow();
    TWideStrings paths;
    const bool ok = findimages_thread::result_groupRowSelection_deleteFiles(&paths);
    deleteListedFiles(ok, paths, [&] {
        if (keep.group >= 0 && keep.item >= 0)
            setCurrentGroupRow(keep);
    });
}

void tmainwindow::onDeleteGroup()
{
    MLOG_SCOPE(5, kTag, "onDeleteGroup");
    const int64_t group = currentGroupRow().group;
    if (group < 0) {
        showOkMessageBox(this, u"未选定分组", u"");
        return;
    }
    if (!markOnlyGroup(group)) {
        ZASSERT_AT("tmainwindow::onDeleteGroup");
        showOkMessageBox(this, u"未选定分组不存在！", u"");
        return;
    }
    // Only the chosen group's members are ticked now, so the question counts exactly these: a
    // group of three asks about 3 files.
    onDeleteGroupSelectFiles();
}

void tmainwindow::moveSelectFilesToFolder(int mode)
{
    MLOG_SCOPE_F(5, kTag, "tmainwindow::moveSelectFilesToFolder", "mode:%d", 1);
    (void)mode;
    const int page = currentPage();
    const int64_t count = markedOnPage(page);
    if (count <= 0)
        return;
    const TWideString folder = kelm::selectFolder(nullptr);
    if (folder.isEmpty())
        return;
    TWideString question;
    question.format(u"将把选定的 %d 个重复文件移动到 ", static_cast<int>(count));
    question += folder;
    question += u" 文件夹下";
    if (!confirmFileOperation(question, tappsettings::instance()->confirmMove()))
        return;
    pump();
    // The move runs from the message queue after this method has returned, so the folder is
    // captured by value.
    postRunnable([this, folder]() { doMoveSelectFilesToFolder(1, folder); }, "moveSelectFilesToFolder");
}

void tmainwindow::doMoveSelectFilesToFolder(int mode, const TWideString& folder)
{
    bool ok = false;
    int moved = 0;
    // The page is read afresh when the posted call runs. Every page but the pair page takes the
    // group branch, which has no use for mode.
    if (currentPage() == PAGE_PAIRS) {
        unsigned count = 0;
        ok = findimages_thread::result_selection_moveFilesToFolder(mode, folder, &count);
        moved = static_cast<int>(count);
    } else {
        ok = findimages_thread::result_groupSelection_moveFilesTo(folder, &moved);
    }
    // ok and moved are judged separately: a call can succeed without moving a file, or fail after
    // moving some. Each of the four combinations has its own text.
    if (ok && moved > 0) {
        TWideString text = countText(u"成功移动 %d 个重复文件到 ", moved, nullptr);
        text += folder;
        showStatusText(text, 4, true);
    } else if (ok) {
        showStatusText(TWideString(u"一个文件都没有移动"), 4, false);
    } else if (moved > 0) {
        showStatusText(countText(u"部分重复文件移动失败，成功移动 %d 个文件", moved, nullptr), 3, true);
    } else {
        showStatusText(TWideString(u"重复文件移动失败"), 2, false);
    }
    // A partly failed move opens the folder too, as some files did arrive there.
    if (moved > 0)
        tfileutils::openFolderInExplorer(folder.c_str());
    doReloadResultList(true, true, 3);
}

void tmainwindow::replaceSelectedFiles(int mode)
{
    MLOG_SCOPE_F(5, kTag, "tmainwindow::replaceSelectedFiles", ",mode:%d", mode);
    // Counts checked pairs without looking at the page, unlike the delete and move operations.
    const unsigned count = findimages_thread::result_countCheckedPairs();
    if (count == 0)
        return;
    // Mode 1 puts the original in the duplicate's place; any other value is worded the opposite
    // way round.
    const char16_t* noun = mode == 1 ? u"个原文件移动替换重复文件" : u"个重复文件移动替换原文件";
    if (!confirmFileOperation(countText(u"将把 %d ", static_cast<int>(count), noun),
            tappsettings::instance()->confirmMove()))
        return;
    pump();
    postRunnable(
        [this, mode]() {
            int moved = 0;
            const bool ok = findimages_thread::vexo_result_selection_moveFilesTo(static_cast<unsigned>(mode), &moved);
            if (ok && moved > 0)
                showStatusText(countText(u"成功移动 %d 个文件", moved, nullptr), 4, false);
            else if (ok)
                showStatusText(TWideString(u"一个文件都没有移动"), 4, false);
            else if (moved > 0)
                showStatusText(countText(u"部分文件移动失败，成功移动 %d 个文件", moved, nullptr), 4, false);
            else
                showStatusText(TWideString(u"文件移动失败"), 4, false);
            // Reloads after every outcome, because a failed call may still have moved some files.
            doReloadResultList(true, true, 3);
        },
        "replaceSelectedFiles");
}

void tmainwindow::ondebugdumthumb()
{
    kelm::ListView* list = pairList();
    if (!list)
        return;
    // Under the data folder: the comparison thumbnails of the selected pairs.
    TWideString folder = getDataFolder();
    // Appended without a separator, so getDataFolder() has to end in one.
    folder += u"debugthumbs/";
    tfileutils::forceCreateDir(folder.c_str());
    const kelm::TIndexList selected = list->getSelectIndexs();
    for (int i = 0; i < selected.count(); ++i) {
        tvexopairside sides[2];
        {
            tautolock guard(findimages_thread::result_lock());
            // The row's index in the list doubles as the pair's index in the model, so both must
            // be in the same order.
            const tvexopair* pair = findimages_thread::result_getPairAtNoLock(selected.at(i));
            if (!pair)
                continue;
            // Both sides are copied so that the lock is released before the thumbnails are loaded
            // and written.
            sides[0] = pair->original;
            sides[1] = pair->duplicate;
        }
        kelm::tImage* image = new kelm::tImage();
        // One image serves both sides of the pair. The continue below leaves only the current
        // side, so release() is still reached and balances this addRef().
        image->addRef();
        for (int side = 0; side < 2; ++side) {
            if (!loadFileThumbIntoImage(image, sides[side].path.c_str()))
                continue;
            TWideString path = folder;
            path += side == 0 ? u"thumb.src." : u"thumb.dup.";
            // For a source file named cat.jpg the result is thumb.src.cat.jpg.bmp.
            path += tfileutils::getFileName(sides[side].path.c_str());
            path += u".bmp";
            if (kelm::Canvas* canvas = image->getCanvas())
                kelm::Canvas::saveToBmpFile(*canvas, path.c_str());
        }
        image->release();
    }
}
