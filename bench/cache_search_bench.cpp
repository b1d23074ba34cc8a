// A search served from the caches: the search driver (yarv_search, in this
// program's folder) runs twice over a folder of real photos with one data
// folder. The first run decodes every picture and writes the caches; the
// second takes thumbnails, hashes and media facts from them. Prints both
// search times (start to end, as the driver measures them, and the whole
// process) and whether the pairs and groups are the same.
//
//   cache_search_bench [FOLDER]
//
// Without a folder: the pictures of the Debian package mate-backgrounds, each
// also saved again at full size and at quality 80, turned by 90 degrees,
// cropped by 1 %, at half size, brighter (the duplicates to find), mirrored,
// upside down, turned by 180 degrees, and cut into halves and quarters
// (pictures of their own). Only
// files above the cache's 153600 bytes are kept: smaller ones are never cached
// and are decoded by every search. Most of the second search's time is the
// search's own polling between its phases (about 0.4 s whatever the folder),
// so the ratio grows with the folder.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include "support/debsamples.h"
#include "support/searchresult.h"

namespace {

std::string programFolder()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string text(path, size_t(n));
    return text.substr(0, text.rfind('/'));
}

struct ttimes {
    double process { -1 };  // the driver's whole run
    double cpu { -1 };      // its user and system time
    double search { -1 };   // scan, hash and compare, as the driver reports them
};

ttimes runSearch(const std::string& driver, const std::string& data, const std::string& json,
                 const std::string& folder)
{
    const std::string report = json + ".stderr";
    struct rusage before;
    getrusage(RUSAGE_CHILDREN, &before);
    auto start = std::chrono::steady_clock::now();
    int status = testsupport::runProcess(
        { "sh", "-c", "exec \"$@\" 2>\"$0\"", report, driver, "--data", data, "--json", json, "--quiet", folder });
    ttimes times;
    if (status != 0)
        return times;
    times.process = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage after;
    getrusage(RUSAGE_CHILDREN, &after);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    times.cpu = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime);
    std::string text = testsupport::readFile(report);
    double scan = 0, hash = 0, compare = 0;
    size_t at = text.find("scan: ");
    if (at != std::string::npos && sscanf(text.c_str() + at, "scan: %lf s, hash: %lf s, compare: %lf s", &scan, &hash,
                                          &compare) == 3)
        times.search = scan + hash + compare;
    return times;
}

const int64_t kCachedAbove = 153600;

bool keepIfCached(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_size > kCachedAbove)
        return true;
    unlink(path.c_str());
    return false;
}

// The photos and their variants under the build tree, made once.
std::string photoTree()
{
    const std::string tree = testsupport::testDir("cache_search_bench") + "/photos";
    if (testsupport::pathExists(tree + "/.ready"))
        return tree;
    std::string package = testsupport::debianPackageFolder("mate-backgrounds");
    if (package.empty())
        return std::string();
    testsupport::runProcess({ "rm", "-rf", tree });
    testsupport::runProcess({ "mkdir", "-p", tree });
    const std::string backgrounds = package + "/usr/share/backgrounds/mate";
    for (const char* folder : { "/abstract", "/desktop", "/nature" }) {
        std::vector<std::string> files = testsupport::filesIn(backgrounds + folder, ".jpg");
        for (const std::string& png : testsupport::filesIn(backgrounds + folder, ".png"))
            files.push_back(png);
        for (const std::string& source : files) {
            cv::Mat picture = cv::imread(source);
            if (picture.empty())
                continue;
            std::string name = source.substr(source.rfind('/') + 1);
            std::string base = tree + "/" + name.substr(0, name.rfind('.'));
            testsupport::runProcess({ "cp", source, tree + "/" + name });
            keepIfCached(tree + "/" + name);
            cv::Mat turned;
            cv::rotate(picture, turned, cv::ROTATE_90_CLOCKWISE);
            int dx = picture.cols / 100, dy = picture.rows / 100;
            cv::Mat cropped = picture(cv::Rect(dx, dy, picture.cols - 2 * dx, picture.rows - 2 * dy));
            cv::Mat half, mirrored, upsideDown, turnedAround, brighter;
            cv::resize(picture, half, cv::Size(picture.cols / 2, picture.rows / 2), 0, 0, cv::INTER_AREA);
            cv::flip(picture, mirrored, 1);
            cv::flip(picture, upsideDown, 0);
            cv::rotate(picture, turnedAround, cv::ROTATE_180);
            picture.convertTo(brighter, -1, 1.0, 24);
            const std::vector<int> quality { cv::IMWRITE_JPEG_QUALITY, 95 };
            cv::imwrite(base + "_again.jpg", picture, quality);
            cv::imwrite(base + "_turned.jpg", turned, quality);
            cv::imwrite(base + "_crop.jpg", cropped, quality);
            cv::imwrite(base + "_half.jpg", half, { cv::IMWRITE_JPEG_QUALITY, 97 });
            cv::imwrite(base + "_mirrored.jpg", mirrored, quality);
            cv::imwrite(base + "_upsidedown.jpg", upsideDown, quality);
            cv::imwrite(base + "_rot180.jpg", turnedAround, quality);
            const int w = picture.cols / 2, h = picture.rows / 2;
            const cv::Rect quarters[] = { { 0, 0, w, h }, { w, 0, w, h }, { 0, h, w, h }, { w, h, w, h } };
            for (int q = 0; q < 4; ++q) {
                std::string quarter = base + "_quarter" + std::to_string(q + 1) + ".jpg";
                cv::imwrite(quarter, picture(quarters[q]), quality);
                keepIfCached(quarter);
            }
            cv::imwrite(base + "_q80.jpg", picture, { cv::IMWRITE_JPEG_QUALITY, 80 });
            cv::imwrite(base + "_brighter.jpg", brighter, quality);
            cv::imwrite(base + "_left.jpg", picture(cv::Rect(0, 0, picture.cols / 2, picture.rows)), quality);
            cv::imwrite(base + "_right.jpg", picture(cv::Rect(picture.cols / 2, 0, picture.cols / 2, picture.rows)),
                        quality);
            for (const char* variant : { "_again.jpg", "_turned.jpg", "_crop.jpg", "_half.jpg", "_mirrored.jpg",
                                         "_upsidedown.jpg", "_rot180.jpg", "_q80.jpg", "_brighter.jpg", "_left.jpg", "_right.jpg" })
                keepIfCached(base + variant);
        }
    }
    testsupport::writeFile(tree + "/.ready", "");
    return tree;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder = argc > 1 ? std::string(argv[1]) : photoTree();
    if (folder.empty()) {
        fprintf(stderr, "mate-backgrounds cannot be had (apt-get download failed)\n");
        return 1;
    }
    const std::string driver = programFolder() + "/yarv_search";
    const std::string work = testsupport::testDir("cache_search_bench");
    const std::string data = work + "/data";
    testsupport::runProcess({ "rm", "-rf", data });
    testsupport::runProcess({ "mkdir", "-p", data });

    ttimes first = runSearch(driver, data, work + "/first.json", folder);
    ttimes second = runSearch(driver, data, work + "/second.json", folder);
    if (first.search < 0 || second.search < 0) {
        fprintf(stderr, "the search driver failed (%s)\n", driver.c_str());
        return 1;
    }
    using testsupport::normalizedSearchResult;
    const std::string result = normalizedSearchResult(testsupport::readFile(work + "/first.json"));
    bool same = result == normalizedSearchResult(testsupport::readFile(work + "/second.json"));
    std::string counts;
    testsupport::runProcess({ "sh", "-c", "ls -R \"$0\" | grep -ciE '\\.(jpe?g|png)$'", folder }, &counts);
    printf("pictures: %s", counts.c_str());
    printf("first search (decodes, writes the caches): %.3f s (process %.3f s, cpu %.3f s)\n", first.search,
           first.process, first.cpu);
    printf("second search (from the caches):           %.3f s (process %.3f s, cpu %.3f s)\n", second.search,
           second.process, second.cpu);
    const size_t groupsAt = result.find("groups:");
    int groups = 0;
    for (size_t at = result.find("\n--\n", groupsAt); at != std::string::npos; at = result.find("\n--\n", at + 1))
        ++groups;
    printf("pairs: %d, groups: %d\n", int(std::count(result.begin(), result.begin() + groupsAt, '\n')) - 1, groups);
    printf("speed-up: %.1fx (process %.1fx, cpu %.1fx); pairs and groups %s\n", first.search / second.search,
           first.process / second.process, first.cpu / second.cpu, same ? "identical" : "DIFFER");
    return same && first.search >= 10 * second.search ? 0 : 1;
}
