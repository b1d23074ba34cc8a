// A whole search over a folder of real photos and their variants, timed by
// phase: scan, hash, pair, confirm. Without folders it searches every picture
// of the Debian package mate-backgrounds with four variants of each (saved
// again at quality 50, half size, 1 % cropped, turned 90 degrees), made once
// under the build tree. The second run of the same search in the same process
// takes thumbnails and scores from the memory caches.
//
// With --system-thumbs on, pictures take the system thumbnail road first, as
// the application's default setting has it.
//
//   search_bench [--threads N] [--system-thumbs on|off] [FOLDER...]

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
#include "vexolib/search/findimages_thread.h"
#include "vexolib/vexokelmadapter.h"
#include "vexolib/vexolib.h"
#include "vexolib/caches/vexothumbcache.h"
#include "zarn_common/tcharset.h"

namespace {

// Writes five files, the unchanged copy and four variants. The && chain stops at the first failed
// write, so false can leave some of them on disk. An undecodable source gives false before
// anything is written.
bool writeVariants(const std::string& source, const std::string& folder, const std::string& name)
{
    cv::Mat picture = cv::imread(source);
    if (picture.empty())
        return false;
    cv::Mat half, turned;
    cv::resize(picture, half, cv::Size(picture.cols / 2, picture.rows / 2), 0, 0, cv::INTER_AREA);
    cv::rotate(picture, turned, cv::ROTATE_90_CLOCKWISE);
    // One percent goes from each side: 1920x1080 gives dx 19 and dy 10, so 1882x1060 remains.
    // Integer division makes the margin 0 below 100 pixels. The cropped Mat is a view into the
    // pixels of picture, not a copy.
    int dx = picture.cols / 100, dy = picture.rows / 100;
    cv::Mat cropped = picture(cv::Rect(dx, dy, picture.cols - 2 * dx, picture.rows - 2 * dy));
    std::string base = folder + "/" + name;
    return photofixture::copyFile(source, base + source.substr(source.rfind('.'))) &&
           photofixture::writeJpeg(base + "_q50.jpg", picture, 50) &&
           photofixture::writeJpeg(base + "_half.jpg", half, 90) &&
           photofixture::writeJpeg(base + "_crop.jpg", cropped, 90) &&
           photofixture::writeJpeg(base + "_turned.jpg", turned, 90);
}

// Every picture of the package with its variants; empty when the package
// cannot be had.
std::string benchTree()
{
    std::string root = std::string(ZARN_TEST_BINARY_DIR) + "/testdata/searchbench";
    if (photofixture::exists(root + "/ready"))
        return root;
    std::string package = testsupport::debianPackageFolder("mate-backgrounds");
    if (package.empty())
        return std::string();
    // Without the ready marker the folder may be left from an interrupted run, so it is emptied
    // and built anew.
    photofixture::run({ "rm", "-rf", root });
    photofixture::run({ "mkdir", "-p", root });
    std::string backgrounds = package + "/usr/share/backgrounds/mate";
    for (const char* folder : { "/abstract", "/desktop", "/nature" }) {
        std::vector<std::string> pictures = testsupport::filesIn(backgrounds + folder, ".jpg");
        std::vector<std::string> pngs = testsupport::filesIn(backgrounds + folder, ".png");
        pictures.insert(pictures.end(), pngs.begin(), pngs.end());
        for (const std::string& picture : pictures) {
            std::string name = picture.substr(picture.rfind('/') + 1);
            name = name.substr(0, name.rfind('.'));
            if (!writeVariants(picture, root, name))
                fprintf(stderr, "cannot read %s\n", picture.c_str());
        }
    }
    // Written last, so the marker exists only once the loops have gone through every folder.
    // Pictures that failed are reported above and do not hold it back.
    testsupport::writeFile(root + "/ready", "");
    return root;
}

// Guards g_finished, which onProgress sets and searchOnce resets and waits for.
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

// Blocks until the search has ended and its workers are idle, then returns its statistics. A
// search that does not start ends the program.
tvexosearchstats searchOnce(const std::vector<std::string>& folders, int threads)
{
    // Holds borrowed pointers into the strings of folders, which stay alive because the caller's
    // vector outlasts this call.
    std::vector<const char*> entries;
    for (const std::string& folder : folders)
        entries.push_back(folder.c_str());
    {
        // Must come before the start: the flag is still true from the previous search, and a reset
        // after the start could wipe out a quick finish and leave the wait below hanging.
        std::lock_guard<std::mutex> guard(g_mutex);
        g_finished = false;
    }
    // A positive count goes to the thread starter directly; 0, the default, takes vexo_folders,
    // which is given no count.
    bool started = threads > 0
                       ? findimages_thread::initializeThreadsFinding(threads, entries.data(), int(entries.size()),
                                                                     onProgress, "", 3, false, -1, nullptr)
                       : vexo_folders(entries.data(), int(entries.size()), "", 3, -1, onProgress, nullptr);
    if (!started) {
        fprintf(stderr, "the search did not start\n");
        exit(1);
    }
    std::unique_lock<std::mutex> lock(g_mutex);
    // The predicate covers a finish reported before the wait begins as well as spurious wakeups.
    g_changed.wait(lock, [] { return g_finished; });
    lock.unlock();
    // The finished state can be reported while isWorking still holds, so this polls every 10 ms
    // before the statistics are read or another search starts.
    while (findimages_thread::isWorking())
        usleep(10000);
    return vexo_getSearchStats();
}

void print(const char* name, const tvexosearchstats& stats)
{
    // Held while the pair list and the group count are read, so both come from the same state of
    // the results.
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
    bool systemThumbs = false;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        // The ++i consumes the option's value, and the bound on i keeps it inside argv. Text that
        // atoi cannot read gives 0, the same as no option.
        if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = atoi(argv[++i]);
        else if (strcmp(argv[i], "--system-thumbs") == 0 && i + 1 < argc)
            systemThumbs = strcmp(argv[++i], "on") == 0;
        else
            folders.push_back(argv[i]);
    }
    if (folders.empty()) {
        std::string root = benchTree();
        if (root.empty()) {
            fprintf(stderr, "no photos: apt-get download mate-backgrounds failed\n");
            return 1;
        }
        folders.push_back(root);
    }
    // A writable array, because mkdtemp replaces the X characters in place.
    char data[] = "/tmp/search_bench.XXXXXX";
    if (!mkdtemp(data))
        return 1;
    vexo_useKelmImageServices();
    vexo_init(fileNameToWide(data));
    g_use_system_thumb = systemThumbs;
    printf("system thumbnails %s\n", systemThumbs ? "on" : "off");
    g_hamming_limit = vexo_hammingLimitFor(g_minsim);
    // The search runs to its end as an argument, before print takes the result lock.
    print("cold", searchOnce(folders, threads));
    print("warm", searchOnce(folders, threads));
    findimages_thread::finalized();
    rmdir(data);
    return 0;
}
