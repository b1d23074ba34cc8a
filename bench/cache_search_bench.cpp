// A search served from the caches: the search driver (yarv_search, in this
// program's folder) runs twice over the real photos of the Debian package
// mate-backgrounds with one data folder. The first run decodes every picture
// and writes the caches; the second takes thumbnails, hashes and media facts
// from them. Prints both times and whether the pairs and groups are the same.
//
//   cache_search_bench [FOLDER]   (default: the package's pictures)

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include "support/debsamples.h"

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

// Wall-clock seconds of one driver run; -1 when it failed.
double runSearch(const std::string& driver, const std::string& data, const std::string& json,
                 const std::string& folder)
{
    auto start = std::chrono::steady_clock::now();
    int status = testsupport::runProcess({ driver, "--data", data, "--json", json, "--quiet", folder });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return status == 0 ? seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
    } else {
        std::string package = testsupport::debianPackageFolder("mate-backgrounds");
        if (package.empty()) {
            fprintf(stderr, "mate-backgrounds cannot be had (apt-get download failed)\n");
            return 1;
        }
        folder = package + "/usr/share/backgrounds";
    }
    const std::string driver = programFolder() + "/yarv_search";
    const std::string work = testsupport::testDir("cache_search_bench");
    const std::string data = work + "/data";
    testsupport::runProcess({ "rm", "-rf", data });
    testsupport::runProcess({ "mkdir", "-p", data });

    double first = runSearch(driver, data, work + "/first.json", folder);
    double second = runSearch(driver, data, work + "/second.json", folder);
    if (first < 0 || second < 0) {
        fprintf(stderr, "the search driver failed (%s)\n", driver.c_str());
        return 1;
    }
    bool same = testsupport::readFile(work + "/first.json") == testsupport::readFile(work + "/second.json");
    std::string counts;
    testsupport::runProcess({ "sh", "-c", "ls -R \"$0\" | grep -ciE '\\.(jpe?g|png)$'", folder }, &counts);
    printf("pictures: %s", counts.c_str());
    printf("first search (decodes, writes the caches): %.3f s\n", first);
    printf("second search (from the caches):           %.3f s\n", second);
    printf("speed-up: %.1fx; pairs and groups %s\n", first / second, same ? "identical" : "DIFFER");
    return same && first >= 10 * second ? 0 : 1;
}
