// The media-facts refresh spread over its worker threads.

#include <gtest/gtest.h>
#include <algorithm>
#include "CppSQLite/cppsqlite3db.h"
#include "tests/vexolib/cachefixtures.h"
#include "vexolib/caches/mediainfo_cache_db.h"
#include "vexolib/mediafacts/mediainfocache.h"
#include "vexolib/caches/tmediainfo_refreshthread.h"
#include "zarn_common/tthread.h"

using namespace cachefixtures;

namespace {

class MediaRefreshTest : public CacheTest {};

} // namespace

// Stores facts for 40 files, then makes two of them longer and deletes one before the refresh. The
// other 37 must be neither rewritten nor reported.
TEST_F(MediaRefreshTest, WorkersRewriteChangedFilesAndReportTheirPaths)
{
    if (zarn::getProcessorCount() < 3)
        GTEST_SKIP() << "the refresh runs on the calling thread with fewer than 3 processors";
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        paths.push_back(file("f" + std::to_string(i) + ".jpg"));
        testsupport::writeFile(paths.back(), std::string(100, 'x'));
        tmediainfoitem record;
        record.m_valid = 1;
        record.m_width = 10;
        record.m_height = 10;
        // The lock covers the put alone and is released at the end of each round.
        tautolock lock(mediainfo_cache_lock());
        mediainfo_cache_put(wide(paths.back()).c_str(), record);
    }
    mediainfo_cache_dump(nullptr);
    tmediainfodb::updateloadcacheIfNeeded(true);
    // The new lengths, 200 and 300 bytes instead of 100, make the change visible even if the file
    // times do not differ.
    testsupport::writeFile(paths[3], std::string(200, 'y'));
    testsupport::writeFile(paths[17], std::string(300, 'z'));
    unlink(paths[30].c_str());
    stateRecorder states;
    CppSQLite3DB* db = tmediainfodb::singletonInThread()->connection();
    EXPECT_EQ(tmediainfodb::refreshCacheFilesAndWriteDB(db, 0, 0, (m_base + "/files/").c_str(), 0x80), 1);
    std::vector<std::string> changed;
    const tstatereport* end = nullptr;
    // A copy held until the end of the test, because end points into it.
    std::vector<tstatereport> reports = states.reports();
    for (const tstatereport& report : reports) {
        changed.insert(changed.end(), report.paths.begin(), report.paths.end());
        if (report.state == dsMediaTidyFinished)
            end = &report;
    }
    // The workers finish in no fixed order, so the paths are sorted before comparing. As text,
    // "f17.jpg" comes before "f3.jpg", hence the order of the expected list.
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::string> { paths[17], paths[3] }));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->result.written, 2);
    EXPECT_EQ(end->result.dropped, 1);
    // 40 rows less the deleted file; the two changed files keep one row each.
    EXPECT_EQ(sqlite(exifDb(), "SELECT count(*) FROM mediainfotb;"), "39");
    EXPECT_EQ(mediainfo_cache_getCopy(wide(paths[3]).c_str()).m_hashId, getMediaFileHashId(wide(paths[3]).c_str()));
    EXPECT_FALSE(mediainfo_cache_getCopy(wide(paths[30]).c_str()).m_valid);
}
