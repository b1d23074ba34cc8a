// Renaming the selected pairs' files: the command that opens the rename
// dialog, the walk over the selected pairs that renames one file per pair,
// and the result model and previews following the new names.
//
// A rename never replaces a file: the move refuses an existing target
// (renameat2 with RENAME_NOREPLACE, vexomovefile.h), where Windows'
// MoveFileW would have failed too.
//
// The walk works on a copy of the selected pairs taken under the result
// lock and does not hold the lock while it renames: it lets the
// application handle messages between files, and a search started from one
// of them must be able to stop the search threads, which wait for that lock.
// The model follows the renames by path afterwards, under the lock.

#include "yarv.compare/tmainwindow.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelm/window/application.h"
#include "vexolib/results/vexomovefile.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/search/tvexogroup.h"
#include "vexolib/search/tvexopair.h"
#include "yarv.compare/tchangefilenamedlg.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tfileutils.h"

namespace {

const char* const kTag = "yarv.mainwin";

// A renaming is under way (its walk lets messages through, which may ask
// for another one).
bool g_renaming = false;

struct trename {
    TWideString from;
    TWideString to;
};

std::u16string keyOf(const TWideString& path)
{
    return std::u16string(path.c_str(), static_cast<size_t>(path.length()));
}

// The renames of a walk, applied to paths in the order they were done: a
// path renamed and then renamed again ends at the last name.
class trenamemap {
public:
    explicit trenamemap(const std::vector<trename>& renames) : m_renames(renames)
    {
        for (size_t i = 0; i < renames.size(); ++i)
            m_steps[keyOf(renames[i].from)].push_back(i);
    }
    // True when `path` changed.
    bool follow(TWideString& path) const
    {
        bool changed = false;
        size_t next = 0;
        for (;;) {
            auto found = m_steps.find(keyOf(path));
            if (found == m_steps.end())
                return changed;
            auto step = std::lower_bound(found->second.begin(), found->second.end(), next);
            if (step == found->second.end())
                return changed;
            path = m_renames[*step].to;
            next = *step + 1;
            changed = true;
        }
    }

private:
    const std::vector<trename>& m_renames;
    std::unordered_map<std::u16string, std::vector<size_t>> m_steps;
};

// Pairs and group members take the new paths; the group list's index of
// paths is made again (through its sort in the current order).
void followRenames(const std::vector<trename>& renames)
{
    if (renames.empty())
        return;
    const trenamemap map(renames);
    tautolock guard(findimages_thread::result_lock());
    for (tvexopair* pair : *findimages_thread::result_getPairList(0)) {
        map.follow(pair->original.path);
        map.follow(pair->duplicate.path);
    }
    bool groupsChanged = false;
    for (int64_t g = 0; tvexogroup* group = findimages_thread::result_getGroupAt(g); ++g) {
        groupsChanged = map.follow(group->path) || groupsChanged;
        for (tvexopair* member : group->members) {
            if (!member)
                continue;
            groupsChanged = map.follow(member->original.path) || groupsChanged;
            groupsChanged = map.follow(member->duplicate.path) || groupsChanged;
        }
    }
    if (groupsChanged) {
        int key = 0;
        bool ascending = false;
        findimages_thread::result_getGroupOrder(&key, &ascending);
        findimages_thread::result_sortGroups(key, ascending);
    }
}

} // namespace

// The state of one renaming walk.
struct trenamerun {
    int mode { 0 };
    tfilenameparams params;
    bool previewOnly { false };
    int total { 0 };            // pairs in the model when the walk began
    int renamed { 0 };
    TWideString name;           // the new name of the last pair walked
    std::vector<trename> renames;
};

void tmainwindow::onChangeFileName(int mode)
{
    MLOG_SCOPE_F(5, kTag, "tmainwindow::onChangeFileName", "mode:%d", mode);
    if (g_renaming) {
        MLOG(MLOG_WARNING, kTag, "a renaming is under way; not another one");
        return;
    }
    auto* dialog = new tchangefilenamedlg(mode);
    dialog->addRef();
    const int result = dialog->doModal([this, mode](const tfilenameparams& params) {
        TWideString name;
        renameSelectedFiles(name, true, params, mode);
        return name;
    });
    const tfilenameparams params = dialog->fileNameParams();
    dialog->release();
    if (result != 1)
        return;
    TWideString name;
    renameSelectedFiles(name, false, params, mode);
}

void tmainwindow::renameSelectedFiles(TWideString& name, bool previewOnly, const tfilenameparams& params, int mode)
{
    name = TWideString();
    if (!previewOnly && g_renaming)
        return;
    trenamerun run;
    run.mode = mode;
    run.params = params;
    run.previewOnly = previewOnly;
    std::vector<std::pair<int64_t, tvexopair>> selected;
    {
        tautolock guard(findimages_thread::result_lock());
        const std::vector<tvexopair*>& pairs = *findimages_thread::result_getPairList(0);
        run.total = static_cast<int>(pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (!pairs[i]->checked)
                continue;
            selected.emplace_back(static_cast<int64_t>(i), *pairs[i]);
            if (previewOnly)
                break;
        }
    }
    if (previewOnly) {
        for (const auto& [index, pair] : selected)
            renamePairFile(index, pair, run);
        name = run.name;
        return;
    }
    g_renaming = true;
    beginProgress();
    for (const auto& [index, pair] : selected) {
        if (!renamePairFile(index, pair, run))
            break;
    }
    followRenames(run.renames);
    g_renaming = false;
    name = run.name;
    endProgress();
    TWideString text;
    if (run.renamed > 0)
        text.format(u"成功重命名 %d 个文件", run.renamed);
    else
        text = u"操作重命名文件完成，没有文件被重命名";
    showStatusText(text, 4, false);
    doReloadResultList(true, true, 3);
}

bool tmainwindow::renamePairFile(int64_t index, const tvexopair& pair, trenamerun& run)
{
    const TWideString& file = run.mode == 1 ? pair.original.path : pair.duplicate.path;
    const TWideString& other = run.mode == 1 ? pair.duplicate.path : pair.original.path;
    run.name = renamedFileName(file, other, run.params);
    if (run.previewOnly)
        return false;
    const TWideString target = renamedFilePath(file, other, run.params);
    if (target == file) {
        MLOG(MLOG_INFO, kTag, "rename:%s has its new name already", file.toUtf8().c_str());
    } else {
        std::string reason;
        const tmoveresult result = vexo_moveFile(tfileutils::pathBytes(file.c_str()),
            tfileutils::pathBytes(target.c_str()), &reason);
        if (result == mrMoved) {
            run.renames.push_back({ file, target });
            ++run.renamed;
            for (TWideString* shown : { &m_shownSrcFile, &m_shownDupFile, &m_previewSrcFile, &m_previewDupFile })
                if (*shown == file)
                    *shown = target;
        } else {
            MLOG(MLOG_WARNING, kTag, "rename %s to %s failed:%s", file.toUtf8().c_str(), target.toUtf8().c_str(),
                result == mrTargetExists ? "the new name is taken" : reason.c_str());
            TWideString text;
            text.format(u"重命名失败\n旧文件名:%s\n新文件名%s", file.c_str(), target.c_str());
            showStatusText(text, 3, true);
        }
    }
    TWideString progress;
    progress.format(u"重命名中(%d/%d)...", static_cast<int>(index + 1), run.total);
    setProgress(static_cast<int>(index), run.total, progress);
    if (kelm::Application* application = kelm::Application::instance())
        application->processMessage();
    return true;
}
