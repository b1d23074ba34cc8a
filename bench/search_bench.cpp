// A whole search over a folder of real photos and their variants (the test
// fixture made from mate-backgrounds, or the folders given), timed by phase:
// scan, hash, pair, confirm. The second run of the same search in the same
// process takes thumbnails and scores from the memory caches.
//
//   search_bench [--threads N] [FOLDER...]

#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>
#include "support/photofixture.h"
#include "vexolib/findimages_thread.h"
#include "vexolib/vexokelmadapter.h"
#include "vexolib/vexolib.h"
#include "vexolib/vexothumbcache.h"
#include "zarn_common/tcharset.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_finished = false;

void onProgress(tvexostatus* status, tsdatabundle*)
{
    if (status->state != csFinished)
        return;
    std::lock_guard<std::mutex> guard(g_mutex);
    g_finished = true;
    g_changed.notify_all();
}

tvexosearchstats searchOnce(const std::vector<std::string>& folders, int threads)
{
    std::vector<const char*> entries;
    for (const std::string& folder : folders)
        entries.push_back(folder.c_str());
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_finished = false;
    }
    bool started = threads > 0
                       ? findimages_thread::initializeThreadsFinding(threads, entries.data(), int(entries.size()),
                                                                     onProgress, "", 3, false, -1, nullptr)
                       : vexo_folders(entries.data(), int(entries.size()), "", 3, -1, onProgress, nullptr);
    if (!started) {
        fprintf(stderr, "the search did not start\n");
        exit(1);
    }
    std::unique_lock<std::mutex> lock(g_mutex);
    g_changed.wait(lock, [] { return g_finished; });
    lock.unlock();
    while (findimages_thread::isWorking())
        usleep(10000);
    return vexo_getSearchStats();
}

void print(const char* name, const tvexosearchstats& stats)
{
    tautolock guard(findimages_thread::result_lock());
    printf("%-6s files %lld  pairs %zu  groups %lld | scan %.3f s  hash %.3f s  compare %.3f s "
           "| pair %.4f  confirm %.3f thread-s  (%lld candidates, %lld scored)\n",
           name, static_cast<long long>(stats.files), findimages_thread::result_getPairList(0)->size(),
           static_cast<long long>(findimages_thread::result_getGroupCount()), stats.scanSeconds, stats.hashSeconds,
           stats.compareSeconds, stats.pairThreadSeconds, stats.confirmThreadSeconds,
           static_cast<long long>(stats.candidates), static_cast<long long>(stats.scored));
}

} // namespace

int main(int argc, char** argv)
{
    setlocale(LC_CTYPE, "C.UTF-8");
    int threads = 0;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = atoi(argv[++i]);
        else
            folders.push_back(argv[i]);
    }
    if (folders.empty()) {
        std::string why;
        std::string root = photofixture::searchFixture(&why);
        if (root.empty()) {
            fprintf(stderr, "no photos: %s\n", why.c_str());
            return 1;
        }
        folders.push_back(root + "/tree");
    }
    char data[] = "/tmp/search_bench.XXXXXX";
    if (!mkdtemp(data))
        return 1;
    vexo_useKelmImageServices();
    vexo_init(fileNameToWide(data));
    g_use_system_thumb = false;
    g_hamming_limit = vexo_hammingLimitFor(g_minsim);
    print("cold", searchOnce(folders, threads));
    print("warm", searchOnce(folders, threads));
    findimages_thread::finalized();
    rmdir(data);
    return 0;
}
