// Thumbnails per second on real camera JPEGs: the picture loader's reduced
// JPEG decode against a full decode shrunk with INTER_AREA. The pictures come
// from the Debian package mate-backgrounds, fetched once into a cache folder
// of the build tree (never committed).

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include "support/debsamples.h"
#include "vexolib/thumbs/vexopictureloader.h"
#include "zarn_common/twidestring.h"

namespace {

// Walks the folder tree depth first and appends to out, which the recursive calls share. A folder
// that cannot be opened adds nothing.
void findJpegs(const std::string& folder, std::vector<std::string>& out)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // Following these two entries would make the recursion go round for ever.
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "/" + name;
        struct stat st;
        // lstat reports a symbolic link as a link, so it is neither entered nor listed: no loops
        // through links, and no picture counted again through one.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        // The match is case sensitive, and a file named just ".jpg" is left out by the length
        // test.
        if (S_ISDIR(st.st_mode))
            findJpegs(path, out);
        else if (S_ISREG(st.st_mode) && name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0)
            out.push_back(path);
    }
    closedir(dir);
    // readdir gives no fixed order; sorting by path makes the benchmarks go through the pictures
    // in the same order on each run.
    std::sort(out.begin(), out.end());
}

std::vector<std::string> cameraJpegs()
{
    std::string unpacked = testsupport::debianPackageFolder("mate-backgrounds");
    if (unpacked.empty())
        fprintf(stderr, "could not fetch mate-backgrounds\n");
    std::vector<std::string> files;
    findJpegs(unpacked, files);
    return files;
}

// Baseline JPEGs of at least this many pixels count as large.
const int64_t kLargePixels = 4000000;

// large is a subset of baseline, while a progressive file is in neither of them.
struct tjpegsets {
    std::vector<std::string> baseline, large, progressive;
};

tjpegsets sortJpegs(const std::vector<std::string>& files)
{
    tjpegsets sets;
    for (const std::string& file : files) {
        std::vector<uint8_t> bytes;
        int width = 0, height = 0;
        bool progressive = false;
        // A file that cannot be read or whose header does not parse is left out of the three sets.
        if (!readWholeFile(TWideString().fromUtf8(file.c_str()).c_str(), bytes)
            || !readJpegHeaderSize(bytes.data(), bytes.size(), width, height, &progressive))
            continue;
        if (progressive) {
            sets.progressive.push_back(file);
            continue;
        }
        sets.baseline.push_back(file);
        // Widened before multiplying so the product is computed in 64 bits. The limit itself
        // counts: 2500 x 1600 is large.
        if (int64_t(width) * height >= kLargePixels)
            sets.large.push_back(file);
    }
    return sets;
}

// Cycles through the files, one per iteration. The list must not be empty because of the modulo;
// main skips empty groups. Paths are converted before the loop to keep that out of the timing.
void reducedRoad(benchmark::State& state, std::vector<std::string> files, int size)
{
    std::vector<TWideString> paths;
    for (const std::string& file : files)
        paths.push_back(TWideString().fromUtf8(file.c_str()));
    size_t next = 0;
    for (auto _ : state) {
        cv::Mat thumb;
        int width = 0, height = 0;
        loadPictureThumb(paths[next++ % paths.size()].c_str(), size, size, false, thumb, width, height);
        benchmark::DoNotOptimize(thumb.data);
    }
    state.SetItemsProcessed(state.iterations());
}

// Takes the files in the same order as reducedRoad, so both see the same pictures. Reading the
// file is part of the timed work.
void fullDecodeArea(benchmark::State& state, std::vector<std::string> files, int size)
{
    size_t next = 0;
    for (auto _ : state) {
        cv::Mat picture = cv::imread(files[next++ % files.size()], cv::IMREAD_COLOR), thumb;
        // The target is square whatever the picture's shape: 4000 x 3000 becomes 64 x 64 for size
        // 64.
        cv::resize(picture, thumb, cv::Size(size, size), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(thumb.data);
    }
    // One picture per iteration, so items per second reads as thumbnails per second.
    state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> all = cameraJpegs();
    if (all.empty()) {
        fprintf(stderr, "no camera JPEGs: nothing to measure\n");
        return 1;
    }
    tjpegsets sets = sortJpegs(all);
    const std::pair<const char*, const std::vector<std::string>*> groups[] = {
        { "baseline", &sets.baseline }, { "baseline_4mpx", &sets.large }, { "progressive", &sets.progressive } };
    for (int size : { 64, 256 })
        for (const auto& group : groups) {
            if (group.second->empty())
                continue;
            // Gives names such as "reduced/baseline_4mpx/256" and "full_area/baseline_4mpx/256",
            // which pair up the two ways for one group and size.
            std::string suffix = std::string("/") + group.first + "/" + std::to_string(size);
            benchmark::RegisterBenchmark(("reduced" + suffix).c_str(), reducedRoad, *group.second, size);
            benchmark::RegisterBenchmark(("full_area" + suffix).c_str(), fullDecodeArea, *group.second, size);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
