// CSV export of the results: the pairs as the pair list shows them, or the
// groups with their members (csvexport.h), written in one go once every row
// is formatted, then shown in the file manager.

#include "yarv.compare/tmainwindow.h"

#include "kelm/platform/filedialogs.h"
#include "kelm/window/application.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/search/tvexogroup.h"
#include "vexolib/search/tvexopair.h"
#include "yarv.compare/csvexport.h"
#include "yarv.compare/messageboxes.h"
#include "yarv.compare/resulttexts.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistrings.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tfileutils.h"

namespace {

// Formats the whole result list into memory and then writes it to a file the user picks.
// doExportCSV counts the rows under the result lock, lets go of it while the save dialog is open,
// and takes it again to format them. The count may therefore be out of date by then, so the loop
// checks each row it fetches.
const char* const kTag = "yarv.mainwin";

// In pair mode this counts the list that result_getPairList(1) returns, and a missing list counts
// as 0. In other modes the number is of groups, not of their members.
int64_t exportRowCount(int mode)
{
    tautolock guard(findimages_thread::result_lock());
    if (mode != CSV_PAIRS)
        return findimages_thread::result_getGroupCount();
    const std::vector<tvexopair*>* view = findimages_thread::result_getPairList(1);
    return view ? static_cast<int64_t>(view->size()) : 0;
}

} // namespace

void tmainwindow::doExportCSV(int mode)
{
    MLOG_SCOPE_F(5, kTag, "doExportCSV", "mode:%d", mode);
    if (findimages_thread::isWorking()) {
        showOkMessageBox(this, u"正在进行查找比较中，请稍等再重试！", u"");
        return;
    }
    const int64_t count = exportRowCount(mode);
    if (count <= 0) {
        showOkMessageBox(this, u"结果列表为空，没有什么可以导出的！", u"");
        return;
    }
    const TDateTime now = TDateTime::now();
    const TWideString name
        = defaultCsvFileName(mode, now.year(), now.month(), now.day(), now.hour(), now.minute(), now.second());
    const TWideString path = kelm::selectSaveCsvFile(name.c_str());
    // An empty path ends the export quietly, before the progress display has begun.
    if (path.isEmpty())
        return;
    TAnsiStrings lines;
    {
        // Held for the whole loop because the pair and group pointers belong to the result model
        // and are read while the lines are built.
        tautolock guard(findimages_thread::result_lock());
        beginProgress();
        lines.add(csvHeaderLine(mode));
        for (int64_t i = 0; i < count; ++i) {
            if (i % 10 != 0) {
                TAnsiString progress;
                progress.format("导出中(%lld/%lld)...", static_cast<long long>(i), static_cast<long long>(count));
                setProgress(static_cast<int>(i), static_cast<int>(count), progress.utf8ToAnsi().c_str());
            }
            if (mode == CSV_PAIRS) {
                const tvexopair* pair = findimages_thread::result_getPairAtNoLock(i);
                if (!pair) {
                    MLOG(MLOG_ERROR, kTag, "item is null:%lld", static_cast<long long>(i));
                    // Skipping instead of returning keeps endProgress paired with beginProgress.
                    continue;
                }
                lines.add(csvPairLine(*pair));
            } else if (const tvexogroup* group = findimages_thread::result_getGroupAt(i)) {
                appendCsvGroupLines(lines, i, *group);
            }
        }
    }
    endProgress();
    // The header is always the first line, so fewer than two lines means that no row was added.
    if (lines.count() < 2) {
        showStatusText(TWideString(u"什么都没导出!"), 3, false);
        return;
    }
    if (!lines.saveToFile(path.c_str())) {
        MLOG(MLOG_ERROR, kTag, "save csv file failed:%s", path.toUtf8().c_str());
        showOkMessageBox(this, u"导出文件失败！", u"");
        return;
    }
    TWideString done;
    // The header is left out of the number: 4 lines report 3. In group mode this counts lines, not
    // groups.
    done.format(u"一共导出 %d 条数据！", lines.count() - 1);
    showStatusText(done, 4, false);
    tfileutils::selectInExplorer(path.c_str());
}
