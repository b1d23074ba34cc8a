#pragma once
// Fixtures of the cache tests: a fresh data folder per test (the library's
// data root), the sqlite3 command as the oracle of what the databases hold,
// pictures big enough to be cached, and a recorder of the cache-state reports.

#include <gtest/gtest.h>
#include <clocale>
#include <cstdlib>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <tuple>
#include <vector>
#include "support/testprocess.h"
#include "vexolib/caches/tmediainfodb.h"
#include "vexolib/caches/tvexodb.h"
#include "vexolib/caches/vexocacherequests.h"
#include "vexolib/vexolib.h"
#include "vexolib/core/vexonotify.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/twidestring.h"

namespace cachefixtures {

// A new, empty folder under the test tree, ending without "/".
inline std::string freshFolder(const std::string& name)
{
    std::string folder = testsupport::testDir("caches") + "/" + name;
    testsupport::runProcess({ "rm", "-rf", folder });
    testsupport::runProcess({ "mkdir", "-p", folder });
    return folder;
}

// Output of the sqlite3 command for one statement list, lines as printed.
inline std::string sqlite(const std::string& database, const std::string& statements)
{
    std::string out;
    testsupport::runProcess({ "sqlite3", "-batch", database, statements }, &out);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// A picture of random pixels: incompressible, so its PNG is well above the
// cache's 153600-byte threshold at the default size.
inline std::string makeNoisePicture(const std::string& path, unsigned seed, int side = 300)
{
    cv::Mat picture(side, side, CV_8UC3);
    std::mt19937 random(seed);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side * 3; ++x)
            picture.ptr(y)[x] = uint8_t(random() >> 7);
    // Large blocks give the thumbnail structure, so edits change its hash.
    for (int block = 0; block < 6; ++block) {
        cv::Rect area(int(random() % unsigned(side - 60)), int(random() % unsigned(side - 60)), 60, 60);
        picture(area).setTo(cv::Scalar(random() % 256, random() % 256, random() % 256));
    }
    cv::imwrite(path, picture);
    return path;
}

// A made-up scene: a gradient, a few filled shapes and fine grain, different
// for every seed. It survives scaling like a photo does (the grain keeps its
// PNG above the cache threshold), and needs no network.
inline cv::Mat makeScene(unsigned seed, int width = 800, int height = 600)
{
    std::mt19937 random(seed);
    auto channel = [&random] { return double(random() % 256); };
    cv::Mat scene(height, width, CV_8UC3);
    const cv::Scalar from(channel(), channel(), channel()), to(channel(), channel(), channel());
    for (int y = 0; y < height; ++y) {
        const double t = double(y) / height;
        scene.row(y).setTo(from * (1 - t) + to * t);
    }
    for (int shape = 0; shape < 7; ++shape) {
        const cv::Point centre(int(random() % unsigned(width)), int(random() % unsigned(height)));
        const int size = int(random() % unsigned(height / 3)) + height / 10;
        const cv::Scalar colour(channel(), channel(), channel());
        if (shape % 2)
            cv::circle(scene, centre, size, colour, cv::FILLED);
        else
            cv::rectangle(scene, centre, centre + cv::Point(size, size * 2 / 3), colour, cv::FILLED);
    }
    cv::Mat grain(height, width, CV_8UC3);
    cv::randu(grain, cv::Scalar::all(0), cv::Scalar::all(12));
    scene += grain;
    return scene;
}

inline int64_t fileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

inline bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Sets the file's write time to the given FILETIME value.
inline void setFileTime(const std::string& path, uint64_t fileTime)
{
    const uint64_t seconds = fileTime / 10000000 - 11644473600ULL;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(seconds);
    times[0].tv_nsec = times[1].tv_nsec = long(fileTime % 10000000) * 100;
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline TWideString wide(const std::string& path) { return fileNameToWide(path.c_str()); }

// One cache-state report; `paths` and the result are copied out of the payload.
struct tstatereport {
    int state { 0 };
    int p1 { 0 };
    int p2 { 0 };
    std::vector<std::string> paths;
    bool hasResult { false };
    ttidyresult result;
};

// Installs itself as the cache-state notifier; frees every payload it gets.
class stateRecorder {
public:
    stateRecorder()
    {
        vexo_setStateNotifier(new zarn::tNotifyFunction<void, tvexostate, int, int, void*>(
            [this](tvexostate state, int p1, int p2, void* data) { record(state, p1, p2, data); }));
    }
    ~stateRecorder() { vexo_setStateNotifier(nullptr); }

    std::vector<tstatereport> reports()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_reports;
    }
    std::vector<int> states()
    {
        std::vector<int> list;
        for (const tstatereport& report : reports())
            list.push_back(report.state);
        return list;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_reports.clear();
    }

private:
    void record(tvexostate state, int p1, int p2, void* data)
    {
        tstatereport report;
        report.state = state;
        report.p1 = p1;
        report.p2 = p2;
        if (data && (state == dsTidyProgress || state == dsMediaTidyProgress)) {
            auto* paths = static_cast<std::vector<TWideString>*>(data);
            for (const TWideString& path : *paths)
                report.paths.push_back(fileNameToBytes(path).c_str());
            delete paths;
        } else if (data && (state == dsTidyFinished || state == dsMediaTidyFinished)) {
            report.hasResult = true;
            report.result = *static_cast<ttidyresult*>(data);
            delete static_cast<ttidyresult*>(data);
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        m_reports.push_back(report);
    }

    std::mutex m_mutex;
    std::vector<tstatereport> m_reports;
};

// Each test (its own process under CTest) gets its own data root, and its
// own trash: deleting to the trash must stay inside the test tree.
class CacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setlocale(LC_CTYPE, "C.UTF-8");
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_base = freshFolder(std::string(info->test_suite_name()) + "." + info->name());
        m_root = m_base + "/data/";
        testsupport::runProcess({ "mkdir", "-p", m_root, m_base + "/files", m_base + "/xdg" });
        setenv("XDG_DATA_HOME", (m_base + "/xdg").c_str(), 1);
        // What an earlier test of this process loaded, cleared or stopped is
        // gone, its connections too (they name its data folder): every test
        // starts as in a new process.
        tvexodb::releaseInstanceInThread();
        tmediainfodb::releaseInstanceInThread();
        vexo_resetCachesForTesting();
        vexo_init(wide(m_root));
    }

    void TearDown() override
    {
        tvexodb::releaseInstanceInThread();
        tmediainfodb::releaseInstanceInThread();
    }

    std::string imghashDb() const { return m_root + "vaxi/imghash.db"; }
    std::string exifDb() const { return m_root + "mediacom/exif.db"; }
    std::string thumbFolder() const { return m_root + "vaxi/cachedatas/"; }
    std::string file(const std::string& name) const { return m_base + "/files/" + name; }
    std::string trashFiles() const { return m_base + "/xdg/Trash/files"; }

    std::string m_base;
    std::string m_root;
};

} // namespace cachefixtures
