// File operations on the results: deletes, moves to a folder and the
// overwrite, each under the result lock for its whole run.
//
// Linux: paths compare exactly (case-sensitive file systems); moves never
// replace a file (vexo_moveFile); deletions go to the freedesktop.org trash,
// file by file, and a file that cannot be trashed is never deleted for good.

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "vexolib/search/findimages_impl.h"
#include "vexolib/search/tvexogroup.h"
#include "vexolib/search/tvexopair.h"
#include "vexolib/results/vexomovefile.h"
#include "vexolib/core/vexonotify.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tfiledelete.h"
#include "zarn_common/tprocesslifetime.h"
#include "zarn_common/twidestring.h"
#include "zarn_common/twidestrings.h"

namespace {

const char* const TAG = "vaxi.findthr";

// User texts of the file-operation log notifier, in the ANSI code page.
const char* const kMoveFailed = "移动文件失败";
const char* const kTargetExists = "目标文件已经存在,忽略移动";
const char* const kTargetTrashed = "目标文件已经存在,已移到回收站";
const char* const kTrashFailed = "删除文件失败";

void notify(tloglevel level, const char* utf8Text, const TWideString& path)
{
    TAnsiString text(utf8Text);
    text.utf8ToAnsi();
    vexo_notifyLog(level, text, path);
}

// File-name bytes: the ANSI code page of log lines is UTF-8 here, and the
// bytes name the very file.
TAnsiString bytesOf(const TWideString& path)
{
    return fileNameToBytes(path);
}

bool fileExists(const TWideString& path)
{
    struct stat facts;
    return lstat(bytesOf(path).c_str(), &facts) == 0;
}

// The working set of an operation: each path once (exact comparison), walked
// in the order the paths were added.
class tpathset {
public:
    bool add(const TWideString& path)
    {
        if (!m_keys.insert(toKey(path)).second)
            return false;
        m_items.push_back(path);
        return true;
    }
    bool contains(const TWideString& path) const { return m_keys.count(toKey(path)) != 0; }
    const std::vector<TWideString>& items() const { return m_items; }
    bool empty() const { return m_items.empty(); }

private:
    std::vector<TWideString> m_items;
    std::unordered_set<std::u16string> m_keys;
};

// Pairs removed by a delete, kept until the application reports what the
// trash did with their files (findimages_thread::result_trashDeletedFiles):
// a file that could not be trashed gets its pairs back. Under the result lock.
struct theldpair {
    tvexopair* pair { nullptr };
    bool fromGroups { false };
};
std::vector<theldpair>& heldPairs()
{
    static std::vector<theldpair>& held = zarn::processLifetime<std::vector<theldpair>>();
    return held;
}

// Removes from the pair list, and by identity from the checked-only list,
// every pair naming one of the paths; the removed pairs go to `removed` in
// list order, the others keep their order.
void dropPairsNaming(const tpathset& paths, std::vector<tvexopair*>& removed)
{
    if (paths.empty())
        return;
    tresultmodel& model = resultModel();
    std::vector<tvexopair*> kept;
    std::unordered_set<const tvexopair*> gone;
    kept.reserve(model.pairs.size());
    for (tvexopair* pair : model.pairs) {
        if (paths.contains(pair->original.path) || paths.contains(pair->duplicate.path)) {
            gone.insert(pair);
            removed.push_back(pair);
        } else {
            kept.push_back(pair);
        }
    }
    model.pairs.swap(kept);
    // Every pair of the view goes, checked or not: a pair unselected after
    // the view was built is still in it.
    auto isGone = [&gone](const tvexopair* pair) { return gone.count(pair) != 0; };
    model.checkedOnly.erase(std::remove_if(model.checkedOnly.begin(), model.checkedOnly.end(), isGone),
                            model.checkedOnly.end());
}

void freePairs(std::vector<tvexopair*>& pairs)
{
    for (tvexopair* pair : pairs)
        delete pair;
    pairs.clear();
}

void holdPairs(const std::vector<tvexopair*>& pairs, bool fromGroups)
{
    for (tvexopair* pair : pairs)
        heldPairs().push_back({ pair, fromGroups });
}

// The groups made anew from the remaining pairs, as a search makes them.
void rebuildGroups()
{
    findimages_thread::result_clearGroups();
    for (tvexopair* pair : resultModel().pairs)
        insertGroup(pair);
    int key = 0;
    bool ascending = false;
    findimages_thread::result_getGroupOrder(&key, &ascending);
    findimages_thread::result_sortGroups(key, ascending);
}

std::vector<tvexopair*> checkedPairs()
{
    std::vector<tvexopair*> checked;
    for (tvexopair* pair : resultModel().pairs)
        if (pair->checked)
            checked.push_back(pair);
    return checked;
}

tpathset markedMemberPaths(uint8_t tvexopair::*mark)
{
    tpathset paths;
    for (tvexogroup* group : resultModel().groups)
        for (tvexopair* member : group->members)
            if (member->*mark && !member->original.path.isEmpty())
                paths.add(member->original.path);
    return paths;
}

// Lists the files for the caller to delete and holds their pairs aside.
void listForDelete(const tpathset& paths, TWideStrings* out, bool fromGroups)
{
    for (const TWideString& path : paths.items()) {
        MLOG_I(TAG, "will del:%s", bytesOf(path).c_str());
        out->add(path);
    }
    std::vector<tvexopair*> removed;
    dropPairsNaming(paths, removed);
    holdPairs(removed, fromGroups);
}

TWideString fileNameOf(const TWideString& path)
{
    return path.substr(nameStart(path));
}

TWideString folderOf(const TWideString& path)
{
    return path.substr(0, nameStart(path));
}

TWideString targetPathFor(const TWideString& folder, const TWideString& source)
{
    TWideString target = folder;
    if (!target.endsWith(u"/"))
        target += u'/';
    target += fileNameOf(source);
    return target;
}

void reportMoveFailure(const TWideString& source, const TWideString& target, const std::string& reason)
{
    MLOG_E(TAG, "movefile failed:%s to %s", bytesOf(source).c_str(), bytesOf(target).c_str());
    MLOG_D(TAG, "movefile:%s", reason.c_str());
    notify(llError, kMoveFailed, source);
}

// Moves each path into the folder. Answers whether every file was moved;
// the moved sources go to `moved`.
bool moveIntoFolder(const tpathset& sources, const TWideString& folder, tpathset& moved)
{
    if (folder.isEmpty()) {
        // The original took an empty folder for the root of the drive; no
        // user file is moved into "/" here.
        MLOG_E(TAG, "move files:no target folder");
        return false;
    }
    bool ok = true;
    for (const TWideString& source : sources.items()) {
        MLOG_I(TAG, "will move file:%s", bytesOf(source).c_str());
        TWideString target = targetPathFor(folder, source);
        tmoveresult result = mrTargetExists;
        std::string reason;
        if (!fileExists(target))
            result = vexo_moveFile(bytesOf(source).c_str(), bytesOf(target).c_str(), &reason);
        if (result == mrMoved) {
            moved.add(source);
        } else if (result == mrTargetExists) {
            MLOG_D(TAG, "file is already exits:%s", bytesOf(target).c_str());
            notify(llWarning, kTargetExists, source);
            ok = false;
        } else {
            reportMoveFailure(source, target, reason);
            ok = false;
        }
    }
    return ok;
}

bool moveCollected(const tpathset& sources, const TWideString& folder, bool groups, int* count)
{
    tpathset moved;
    bool ok = moveIntoFolder(sources, folder, moved);
    std::vector<tvexopair*> removed;
    dropPairsNaming(moved, removed);
    freePairs(removed);
    *count = int(moved.items().size());
    if (groups)
        rebuildGroups();
    return ok;
}

// One pair of an overwrite: the source takes the destination's place.
struct toverwrite {
    TWideString source;
    TWideString newPath;
    TWideString destination;
};

std::vector<toverwrite> overwritesOf(unsigned mode)
{
    std::vector<toverwrite> planned;
    tpathset taken;
    for (tvexopair* pair : checkedPairs()) {
        if (taken.contains(pair->original.path) || taken.contains(pair->duplicate.path))
            continue;
        taken.add(pair->original.path);
        taken.add(pair->duplicate.path);
        toverwrite step;
        const bool originalGoes = mode == OVERWRITE_DUPLICATE_WITH_ORIGINAL;
        step.source = originalGoes ? pair->original.path : pair->duplicate.path;
        step.destination = originalGoes ? pair->duplicate.path : pair->original.path;
        step.newPath = folderOf(step.destination) + fileNameOf(step.source);
        planned.push_back(step);
    }
    return planned;
}

// The state an overwrite builds up while it moves files.
struct toverwriterun {
    std::vector<toverwrite> planned;
    tpathset gone;     // files sent to the trash: their pairs are dropped
    std::unordered_set<std::u16string> pending; // sources not moved yet
    tpathset arrived;  // new paths that hold a file moved by this run
    std::unordered_map<std::u16string, TWideString> movedTo;
    int moved { 0 };
    bool ok { true };
};

// A file already at the new path goes to the trash, unless it is part of
// this run (a source still to move, or a file this run has just moved
// there): that one is never trashed, and the step fails. Answers whether the
// new path is free; `reason` says why not.
bool clearNewPath(toverwriterun& run, const toverwrite& step, std::string& reason)
{
    if (!fileExists(step.newPath))
        return true;
    if (run.pending.count(toKey(step.newPath)) || run.arrived.contains(step.newPath)) {
        reason = "a file of this overwrite is at the new path";
        return false;
    }
    TWideString line = step.newPath;
    if (!deleteFilesLine(line.c_str(), 0, true)) {
        reason = "the file at the new path cannot go to the trash";
        return false;
    }
    run.gone.add(step.newPath);
    MLOG_W(TAG, "overwrite:trashed the file at %s", bytesOf(step.newPath).c_str());
    notify(llWarning, kTargetTrashed, step.newPath);
    return true;
}

void overwriteOne(toverwriterun& run, const toverwrite& step)
{
    MLOG_D(TAG, "will move:%s to %s", bytesOf(step.source).c_str(), bytesOf(step.newPath).c_str());
    if (step.newPath == step.source)
        return;
    std::string reason;
    tmoveresult result = mrFailed;
    if (clearNewPath(run, step, reason))
        result = vexo_moveFile(bytesOf(step.source).c_str(), bytesOf(step.newPath).c_str(), &reason);
    if (result == mrMoved) {
        run.movedTo[toKey(step.source)] = step.newPath;
        run.arrived.add(step.newPath);
        ++run.moved;
        return;
    }
    if (result == mrTargetExists)
        reason = "the new path is taken";
    reportMoveFailure(step.source, step.newPath, reason);
    run.ok = false;
}

// Pairs naming a file that went to the trash are dropped; the others follow
// the files that moved (both sides).
void applyOverwrite(const toverwriterun& run)
{
    std::vector<tvexopair*> removed;
    dropPairsNaming(run.gone, removed);
    freePairs(removed);
    for (tvexopair* pair : resultModel().pairs) {
        auto original = run.movedTo.find(toKey(pair->original.path));
        if (original != run.movedTo.end())
            pair->original.path = original->second;
        auto duplicate = run.movedTo.find(toKey(pair->duplicate.path));
        if (duplicate != run.movedTo.end())
            pair->duplicate.path = duplicate->second;
    }
    rebuildGroups();
}

bool pairListed(const tresultmodel& model, const tvexopair* pair)
{
    for (const tvexopair* listed : model.pairs)
        if (listed->original.path == pair->original.path && listed->duplicate.path == pair->duplicate.path)
            return true;
    return false;
}

void insertInOrder(std::vector<tvexopair*>& list, tvexopair* pair)
{
    int key = 0;
    bool ascending = false;
    findimages_thread::result_getPairOrder(&key, &ascending);
    auto at = std::lower_bound(list.begin(), list.end(), pair, [key, ascending](const tvexopair* a, const tvexopair* b) {
        return findimages_thread::result_pairBefore(a, b, key, ascending);
    });
    list.insert(at, pair);
}

// Puts back a held pair whose files are both still there, unless a search
// started since (its key is gone) or the pair is listed again.
bool restorePair(tvexopair* pair)
{
    tresultmodel& model = resultModel();
    if (!model.pairKeys.count(pairKey(*pair)) || pairListed(model, pair) || !fileExists(pair->original.path) ||
        !fileExists(pair->duplicate.path))
        return false;
    insertInOrder(model.pairs, pair);
    if (model.showCheckedOnly && pair->checked)
        insertInOrder(model.checkedOnly, pair);
    return true;
}

// Settles the held pairs of the files of one trash batch.
void settleHeldPairs(const tpathset& batch)
{
    tresultmodel& model = resultModel();
    std::vector<theldpair> still;
    bool regroup = false;
    for (const theldpair& held : heldPairs()) {
        bool ofBatch = batch.contains(held.pair->original.path) || batch.contains(held.pair->duplicate.path);
        if (!ofBatch && model.pairKeys.count(pairKey(*held.pair))) {
            still.push_back(held);
            continue;
        }
        if (ofBatch && restorePair(held.pair)) {
            regroup = regroup || held.fromGroups;
            continue;
        }
        delete held.pair;
    }
    heldPairs().swap(still);
    if (regroup)
        rebuildGroups();
}

} // namespace

bool findimages_thread::result_selection_deleteFiles(int mode, TWideStrings* out)
{
    if (!out)
        return false;
    tautolock guard(result_lock());
    tpathset paths;
    for (tvexopair* pair : checkedPairs()) {
        if (mode == DELETE_BOTH) {
            paths.add(pair->original.path);
            paths.add(pair->duplicate.path);
            continue;
        }
        if (mode != DELETE_DUPLICATES && mode != DELETE_ORIGINALS)
            continue;
        const TWideString& chosen = mode == DELETE_DUPLICATES ? pair->duplicate.path : pair->original.path;
        const TWideString& other = mode == DELETE_DUPLICATES ? pair->original.path : pair->duplicate.path;
        if (paths.contains(other)) {
            MLOG_V(TAG, "ignore delete,because it is handled with other. it is :%s", bytesOf(chosen).c_str());
            continue;
        }
        paths.add(chosen);
    }
    // The groups are made anew as well: the group page must not go on
    // listing files that went to the trash.
    listForDelete(paths, out, true);
    rebuildGroups();
    return true;
}

bool findimages_thread::result_groupSelection_deleteFiles(TWideStrings* out)
{
    if (!out)
        return false;
    tautolock guard(result_lock());
    listForDelete(markedMemberPaths(&tvexopair::fileChecked), out, true);
    rebuildGroups();
    return true;
}

bool findimages_thread::result_groupRowSelection_deleteFiles(TWideStrings* out)
{
    if (!out)
        return false;
    tautolock guard(result_lock());
    listForDelete(markedMemberPaths(&tvexopair::checked), out, true);
    rebuildGroups();
    return true;
}

bool findimages_thread::result_trashDeletedFiles(const TWideStrings& paths, int* trashed, int* failedCount)
{
    tpathset batch;
    int existing = 0;
    for (int i = 0; i < paths.count(); ++i)
        if (batch.add(paths[i]) && fileExists(paths[i]))
            ++existing;
    TWideStrings failed;
    bool ok = paths.deleteFileList(true, &failed);
    for (int i = 0; i < failed.count(); ++i) {
        MLOG_E(TAG, "trash failed, the file stays:%s", bytesOf(failed[i]).c_str());
        notify(llError, kTrashFailed, failed[i]);
    }
    if (trashed)
        *trashed = existing - failed.count();
    if (failedCount)
        *failedCount = failed.count();
    tautolock guard(result_lock());
    settleHeldPairs(batch);
    return ok && failed.count() == 0;
}

bool findimages_thread::result_selection_moveFilesToFolder(int mode, const TWideString& folder, unsigned* moved)
{
    tautolock guard(result_lock());
    tpathset sources;
    for (tvexopair* pair : checkedPairs())
        sources.add(mode == MOVE_ORIGINALS || mode == MOVE_ORIGINALS_ALSO ? pair->original.path : pair->duplicate.path);
    int count = 0;
    bool ok = moveCollected(sources, folder, true, &count);
    if (moved)
        *moved = unsigned(count);
    return ok;
}

bool findimages_thread::result_groupSelection_moveFilesTo(const TWideString& folder, int* moved)
{
    tautolock guard(result_lock());
    int count = 0;
    bool ok = moveCollected(markedMemberPaths(&tvexopair::fileChecked), folder, true, &count);
    if (moved)
        *moved = count;
    return ok;
}

bool findimages_thread::vexo_result_selection_moveFilesTo(unsigned mode, int* moved)
{
    MLOG_SCOPE_F(MLOG_DEBUG, TAG, "findimages_thread::vexo_result_selection_moveFilesTo", ",mode:%d", int(mode));
    tautolock guard(result_lock());
    if (mode != OVERWRITE_DUPLICATE_WITH_ORIGINAL && mode != OVERWRITE_ORIGINAL_WITH_DUPLICATE) {
        ZASSERT_AT("findimages_thread::vexo_result_selection_moveFilesTo");
        return false;
    }
    toverwriterun run;
    run.planned = overwritesOf(mode);
    TWideStrings destinations;
    for (const toverwrite& step : run.planned) {
        MLOG_I(TAG, "will del:%s", bytesOf(step.destination).c_str());
        destinations.add(step.destination);
        run.pending.insert(toKey(step.source));
    }
    TWideStrings failed;
    bool batchOk = destinations.deleteFileList(true, &failed);
    for (const toverwrite& step : run.planned)
        if (!fileExists(step.destination))
            run.gone.add(step.destination);
    if (!batchOk || failed.count() > 0) {
        // Nothing moves; the destinations that did reach the trash take
        // their pairs with them.
        applyOverwrite(run);
        if (moved)
            *moved = 0;
        return false;
    }
    for (const toverwrite& step : run.planned) {
        overwriteOne(run, step);
        run.pending.erase(toKey(step.source));
    }
    applyOverwrite(run);
    if (moved)
        *moved = run.moved;
    return run.ok;
}
