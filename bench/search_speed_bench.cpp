// How fast the search runs against what its work allows, on two libraries.
// The floor: every picture OpenCV reads of the folder read and decoded once
// (JPEG at 1/8 scale, as the picture loader decodes them for a 64x64
// thumbnail) and shrunk to 64x64, on as many threads as the search has
// workers. Then the search driver (yarv_search, in this program's folder)
// runs twice with one data folder, with system thumbnails on (the
// application's default) and off: the first search decodes every file and
// writes the caches, the second takes thumbnails, hashes, video second frames
// and media facts from them. Prints each search's time as the driver measures
// it (scan, hash and compare), its ratio to the floor, the driver's whole run,
// its memory before and after the search and its peak, and whether the pairs
// (with their similarities) and groups of the two searches are the same.
// First of all: the driver's start and end with nothing to search.
//
//   search_speed_bench [FOLDER]
//
// Without a folder, two sets made once under the build tree:
// - photos: the pictures of the Debian package mate-backgrounds, each also
//   saved again at full size and at quality 80, turned by 90 degrees, cropped
//   by 1 %, at half size, brighter (the duplicates to find), mirrored, upside
//   down, turned by 180 degrees, and cut into halves and quarters (pictures
//   of their own). Only files above the cache's 153600 bytes are kept.
// - mixed (about 300 files): the wallpapers of sway-backgrounds,
//   ukui-wallpapers and lomiri-wallpapers-20.04 (large PNG and JPEG files),
//   each also as the other format, at half size, turned, mirrored, cropped, at
//   quality 80, with a soft alpha edge at full size and as a small PNG, and as
//   HEIC; 20 camera photos of mate-backgrounds and their quality-80 copies; 18
//   clips of 4 s panning over wallpapers (MP4 at two sizes, AVI); broken files
//   (cut short, empty, noise, text under a picture's or a video's name).
//   Small files are in it as a library has them: they are never cached and
//   are decoded by every search.
// Exits 1 when the driver fails or the two searches of a setting differ.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <sched.h>
#include <string>
#include <thread>
#include <opencv2/core/utility.hpp>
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
    double memoryBefore { -1 }, memoryAfter { -1 }, memoryPeak { -1 };  // MB
};

ttimes runSearch(const std::string& driver, const std::string& data, const std::string& json,
                 const std::string& folder, const char* systemThumbs)
{
    const std::string report = json + ".stderr";
    struct rusage before;
    getrusage(RUSAGE_CHILDREN, &before);
    auto start = std::chrono::steady_clock::now();
    int status = testsupport::runProcess(
        { "sh", "-c", "exec \"$@\" 2>\"$0\"", report, driver, "--data", data, "--json", json, "--system-thumbs",
          systemThumbs, "--quiet", folder });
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
    at = text.find("memory: ");
    if (at != std::string::npos)
        sscanf(text.c_str() + at, "memory: before %lf MB, after %lf MB, peak %lf MB", &times.memoryBefore,
               &times.memoryAfter, &times.memoryPeak);
    return times;
}

bool isPicture(const std::string& path)
{
    std::string extension = path.substr(path.rfind('.') + 1);
    for (char& c : extension)
        c = char(tolower(static_cast<unsigned char>(c)));
    return extension == "jpg" || extension == "jpeg" || extension == "png" || extension == "bmp" ||
           extension == "webp" || extension == "tif" || extension == "tiff";
}

std::vector<std::string> picturesUnder(const std::string& folder)
{
    std::string listing;
    testsupport::runProcess({ "find", folder, "-type", "f" }, &listing);
    std::vector<std::string> pictures;
    size_t start = 0;
    for (size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string path = listing.substr(start, end - start);
        if (isPicture(path))
            pictures.push_back(path);
    }
    return pictures;
}

int processorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(CPU_COUNT(&set), 1) : 1;
}

// Every picture read, decoded and shrunk to 64x64 once, the files handed out
// one at a time to `threads` threads. Seconds.
double decodeFloor(const std::vector<std::string>& pictures, int threads)
{
    // OpenCV's own pool would only add threads to the ones counted here.
    cv::setNumThreads(0);
    std::atomic<size_t> next { 0 };
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < pictures.size();) {
                const std::string& path = pictures[i];
                std::string bytes = testsupport::readFile(path);
                if (bytes.empty())
                    continue;
                cv::Mat data(1, int(bytes.size()), CV_8U, bytes.data());
                const std::string lower = path.substr(path.size() - 4);
                bool jpeg = lower == ".jpg" || lower == ".JPG" || lower == "jpeg" || lower == "JPEG";
                cv::Mat picture = cv::imdecode(data, jpeg ? cv::IMREAD_REDUCED_COLOR_8 : cv::IMREAD_COLOR);
                if (picture.empty())
                    continue;
                cv::Mat thumb;
                cv::resize(picture, thumb, cv::Size(64, 64), 0, 0, cv::INTER_AREA);
            }
        });
    for (std::thread& thread : pool)
        thread.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct tsetting {
    ttimes first, second;
    bool same { false };
};

tsetting searchTwice(const std::string& driver, const std::string& work, const std::string& folder,
                     const char* systemThumbs)
{
    const std::string data = work + "/data";
    testsupport::runProcess({ "rm", "-rf", data });
    testsupport::runProcess({ "mkdir", "-p", data });
    tsetting setting;
    const std::string json = work + "/" + systemThumbs;
    setting.first = runSearch(driver, data, json + ".first.json", folder, systemThumbs);
    setting.second = runSearch(driver, data, json + ".second.json", folder, systemThumbs);
    using testsupport::normalizedSearchResult;
    setting.same = normalizedSearchResult(testsupport::readFile(json + ".first.json")) ==
                   normalizedSearchResult(testsupport::readFile(json + ".second.json"));
    return setting;
}

void printSearch(const char* name, const ttimes& times, double floor)
{
    printf("  %-7s search %7.3f s = %5.2f x floor (process %.3f s, cpu %.3f s); memory before %4.0f MB, "
           "after %4.0f MB (%.2f x), peak %4.0f MB\n",
           name, times.search, times.search / floor, times.process, times.cpu, times.memoryBefore,
           times.memoryAfter, times.memoryAfter / times.memoryBefore, times.memoryPeak);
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
    const std::string tree = testsupport::testDir("search_speed_bench") + "/photos";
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

void writeBroken(const std::string& path, const std::string& bytes) { testsupport::writeFile(path, bytes); }

// The first `keep` bytes of a file, under another name.
void writeTruncated(const std::string& source, const std::string& target, double keep)
{
    std::string bytes = testsupport::readFile(source);
    testsupport::writeFile(target, bytes.substr(0, size_t(double(bytes.size()) * keep)));
}

// A copy with a soft alpha edge: opaque in the middle, clear at the border,
// so that the decoders compose it over white.
cv::Mat withAlphaEdge(const cv::Mat& picture)
{
    cv::Mat bgra;
    cv::cvtColor(picture, bgra, cv::COLOR_BGR2BGRA);
    const int border = std::max(1, std::min(picture.cols, picture.rows) / 6);
    for (int y = 0; y < bgra.rows; ++y) {
        cv::Vec4b* row = bgra.ptr<cv::Vec4b>(y);
        for (int x = 0; x < bgra.cols; ++x) {
            int edge = std::min(std::min(x, bgra.cols - 1 - x), std::min(y, bgra.rows - 1 - y));
            row[x][3] = uchar(edge >= border ? 255 : 64 + 191 * edge / border);
        }
    }
    return bgra;
}

cv::Mat scaledTo(const cv::Mat& picture, int width)
{
    cv::Mat scaled;
    cv::resize(picture, scaled, cv::Size(width, std::max(1, picture.rows * width / picture.cols)), 0, 0,
               cv::INTER_AREA);
    return scaled;
}

// A 4 s clip panning over a picture with film grain, as MP4 (H.264) or AVI
// (MPEG-4 part 2).
void writeClip(const cv::Mat& picture, const std::string& target, int width, const char* codec)
{
    const std::string still = target + ".still.jpg";
    cv::imwrite(still, scaledTo(picture, width * 3 / 2));
    const std::string filter = "crop=" + std::to_string(width) + ":" + std::to_string(width * 9 / 16) + ":t*" +
                               std::to_string(width / 10) + ":t*" + std::to_string(width / 20) +
                               ",noise=alls=12:allf=t";
    testsupport::runProcess({ "ffmpeg", "-v", "error", "-y", "-framerate", "15", "-loop", "1", "-i", still, "-vf",
                              filter, "-t", "4", "-pix_fmt", "yuv420p", "-c:v", codec, "-q:v", "4", target });
    unlink(still.c_str());
}

// The mixed library: wallpapers (large PNG and JPEG files) with their copies
// as the other format, at half size, turned, mirrored, cropped, with a soft
// alpha edge at full and at a small size, as HEIC; camera photos and their
// quality-80 copies; clips made from wallpapers as MP4 and AVI at two sizes;
// broken files (cut short, empty, not what their extension says).
std::string mixedTree()
{
    const std::string tree = testsupport::testDir("search_speed_bench") + "/mixed";
    if (testsupport::pathExists(tree + "/.ready"))
        return tree;
    std::vector<std::string> sources;
    const std::pair<const char*, const char*> packages[] = {
        { "sway-backgrounds", "/usr/share/backgrounds/sway" },
        { "ukui-wallpapers", "/usr/share/backgrounds" },
        { "lomiri-wallpapers-20.04", "/usr/share/backgrounds" },
    };
    for (const auto& package : packages) {
        std::string folder = testsupport::debianPackageFolder(package.first);
        if (folder.empty())
            return std::string();
        for (const char* suffix : { ".png", ".jpg" })
            for (const std::string& file : testsupport::filesIn(folder + package.second, suffix))
                sources.push_back(file);
    }
    std::sort(sources.begin(), sources.end());
    std::string mate = testsupport::debianPackageFolder("mate-backgrounds");
    if (mate.empty())
        return std::string();
    std::vector<std::string> photos = testsupport::filesIn(mate + "/usr/share/backgrounds/mate/nature", ".jpg");
    for (const std::string& file : testsupport::filesIn(mate + "/usr/share/backgrounds/mate/desktop", ".jpg"))
        photos.push_back(file);
    std::sort(photos.begin(), photos.end());
    // Each folder is made once; a run stopped half-way makes that folder again.
    auto fresh = [&tree](const char* folder) {
        const std::string path = tree + "/" + folder;
        if (testsupport::pathExists(path + "/.ready"))
            return false;
        testsupport::runProcess({ "rm", "-rf", path });
        testsupport::runProcess({ "mkdir", "-p", path });
        return true;
    };
    const std::vector<int> quality { cv::IMWRITE_JPEG_QUALITY, 92 };
    if (fresh("wallpapers")) {
        for (const std::string& source : sources) {
            cv::Mat picture = cv::imread(source);
            if (picture.empty())
                continue;
            std::string name = source.substr(source.rfind('/') + 1);
            const bool png = name.substr(name.size() - 4) == ".png";
            std::string base = tree + "/wallpapers/" + name.substr(0, name.rfind('.'));
            testsupport::runProcess({ "cp", source, tree + "/wallpapers/" + name });
            if (png)
                cv::imwrite(base + "_again.jpg", picture, quality);
            else
                cv::imwrite(base + "_again.png", picture);
            cv::imwrite(base + "_half.png", scaledTo(picture, picture.cols / 2));
            cv::imwrite(base + "_alpha.png", withAlphaEdge(picture));
            cv::imwrite(base + "_alpha_small.png", withAlphaEdge(scaledTo(picture, 320)));
            cv::Mat turned, mirrored;
            cv::rotate(picture, turned, cv::ROTATE_90_CLOCKWISE);
            cv::flip(picture, mirrored, 1);
            cv::imwrite(base + "_turned.jpg", turned, quality);
            cv::imwrite(base + "_mirrored.jpg", mirrored, quality);
            int dx = picture.cols / 50, dy = picture.rows / 50;
            cv::imwrite(base + "_crop.jpg", picture(cv::Rect(dx, dy, picture.cols - 2 * dx, picture.rows - 2 * dy)),
                        quality);
            cv::imwrite(base + "_q80.jpg", picture, { cv::IMWRITE_JPEG_QUALITY, 80 });
            const std::string forHeic = base + "_heic_source.png";
            cv::imwrite(forHeic, scaledTo(picture, std::min(picture.cols, 1600)));
            testsupport::runProcess({ "heif-enc", "-q", "80", forHeic, "-o", base + ".heic" });
            unlink(forHeic.c_str());
        }
        testsupport::writeFile(tree + "/wallpapers/.ready", "");
    }
    if (fresh("photos")) {
        for (size_t i = 0; i < photos.size() && i < 20; ++i) {
            std::string name = photos[i].substr(photos[i].rfind('/') + 1);
            testsupport::runProcess({ "cp", photos[i], tree + "/photos/" + name });
            cv::Mat picture = cv::imread(photos[i]);
            if (!picture.empty())
                cv::imwrite(tree + "/photos/" + name.substr(0, name.rfind('.')) + "_q80.jpg", picture,
                            { cv::IMWRITE_JPEG_QUALITY, 80 });
        }
        testsupport::writeFile(tree + "/photos/.ready", "");
    }
    if (fresh("videos")) {
        for (size_t i = 0; i < sources.size() && i < 6; ++i) {
            cv::Mat picture = cv::imread(sources[i * sources.size() / 6]);
            const std::string base = tree + "/videos/clip" + std::to_string(i + 1);
            writeClip(picture, base + ".mp4", 1280, "libx264");
            writeClip(picture, base + "_small.mp4", 640, "libx264");
            writeClip(picture, base + ".avi", 1280, "mpeg4");
        }
        testsupport::writeFile(tree + "/videos/.ready", "");
    }
    if (fresh("broken")) {
        const std::string broken = tree + "/broken/";
        writeTruncated(sources.front(), broken + "cut.png", 0.4);
        writeTruncated(sources.back(), broken + "cut.jpg", 0.5);
        if (!photos.empty())
            writeTruncated(photos[0], broken + "cut_photo.jpg", 0.02);
        writeTruncated(tree + "/videos/clip1.mp4", broken + "cut.mp4", 0.3);
        writeBroken(broken + "empty.png", "");
        writeBroken(broken + "text.jpg", "not a picture\n");
        writeBroken(broken + "text.heic", std::string(4096, 'x'));
        writeBroken(broken + "text.avi", "RIFF....AVI LIST");
        std::string noise(300000, '\0');
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 2654435761u) >> 13);
        writeBroken(broken + "noise.png", "\x89PNG\r\n\x1a\n" + noise);
        writeBroken(broken + "noise.jpg", "\xff\xd8\xff\xe0" + noise);
        testsupport::writeFile(tree + "/broken/.ready", "");
    }
    testsupport::writeFile(tree + "/.ready", "");
    return tree;
}

// The search driver's start and end with nothing to search (an empty
// folder, a fresh data folder): loading its libraries, the library's start
// and end. The fastest of five runs, seconds.
double programStart(const std::string& driver, const std::string& work)
{
    const std::string empty = work + "/empty", data = work + "/startdata";
    testsupport::runProcess({ "mkdir", "-p", empty });
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        testsupport::runProcess({ "rm", "-rf", data });
        testsupport::runProcess({ "mkdir", "-p", data });
        auto start = std::chrono::steady_clock::now();
        testsupport::runProcess({ driver, "--data", data, "--json", work + "/start.json", "--quiet", empty });
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Both searches of both settings over one folder; false when a setting's two
// searches differ or the driver failed.
bool measureSet(const char* title, const std::string& driver, const std::string& work, const std::string& folder)
{
    const std::vector<std::string> pictures = picturesUnder(folder);
    const int threads = processorCount();
    const double floor = decodeFloor(pictures, threads);
    std::string listing;
    testsupport::runProcess({ "find", folder, "-type", "f", "!", "-name", ".ready" }, &listing);
    printf("%s: %d files (%zu pictures OpenCV reads), threads: %d\n", title,
           int(std::count(listing.begin(), listing.end(), '\n')), pictures.size(), threads);
    printf("decode floor (read, decode, 64x64): %.3f s\n", floor);
    bool ok = true;
    for (const char* systemThumbs : { "on", "off" }) {
        tsetting setting = searchTwice(driver, work, folder, systemThumbs);
        if (setting.first.search < 0 || setting.second.search < 0) {
            fprintf(stderr, "the search driver failed (%s)\n", driver.c_str());
            return false;
        }
        printf("system thumbnails %s:\n", systemThumbs);
        printSearch("first", setting.first, floor);
        printSearch("second", setting.second, floor);
        printf("  second %.1fx faster than first (process %.1fx); pairs and groups %s\n",
               setting.first.search / setting.second.search, setting.first.process / setting.second.process,
               setting.same ? "identical" : "DIFFER");
        ok = ok && setting.same;
    }
    const std::string on = testsupport::normalizedSearchResult(testsupport::readFile(work + "/on.first.json"));
    const size_t groupsAt = on.find("groups:");
    int groups = 0;
    for (size_t at = on.find("\n--\n", groupsAt); at != std::string::npos; at = on.find("\n--\n", at + 1))
        ++groups;
    printf("pairs: %d, groups: %d (system thumbnails on)\n\n",
           int(std::count(on.begin(), on.begin() + long(groupsAt), '\n')) - 1, groups);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string driver = programFolder() + "/yarv_search";
    const std::string work = testsupport::testDir("search_speed_bench");
    printf("program start and end, nothing to search: %.3f s\n\n", programStart(driver, work));
    if (argc > 1)
        return measureSet(argv[1], driver, work, argv[1]) ? 0 : 1;
    const std::string photos = photoTree(), mixed = mixedTree();
    if (photos.empty() || mixed.empty()) {
        fprintf(stderr, "a picture package cannot be had (apt-get download failed)\n");
        return 1;
    }
    bool ok = measureSet("photo set", driver, work, photos);
    return measureSet("mixed set", driver, work, mixed) && ok ? 0 : 1;
}
