// The media-facts cache database: what a dump writes (read back with the
// sqlite3 command), the load's newest-row rule and filter, dumps that do not
// stand, and the refresh of changed and deleted files.

#include <gtest/gtest.h>
#include <unistd.h>
#include "CppSQLite/cppsqlite3db.h"
#include "support/logcapture.h"
#include "tests/vexolib/cachefixtures.h"
#include "vexolib/mediafacts/mediafacts.h"
#include "zarn_common/tfileutils.h"
#include "vexolib/caches/mediainfo_cache_db.h"
#include "vexolib/mediafacts/mediainfocache.h"
#include "vexolib/mediafacts/tmediainfoitem.h"
#include "vexolib/mediafacts/tmediainfolist.h"
#include "vexolib/caches/vexocacherequests.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/thumbs/vexothumbseams.h"

using namespace cachefixtures;

namespace {

// Makes a valid record with the image hash bytes 0 to 15, which SQL's hex() shows as 000102...0F.
// Tests call it again with the same arguments to get the JSON they expect in the minfo column.
tmediainfoitem facts(int width, int height, const char* firmware)
{
    tmediainfoitem record;
    record.m_valid = 1;
    record.m_version = 1;
    record.m_width = width;
    record.m_height = height;
    record.m_firmware = firmware;
    for (int i = 0; i < 16; ++i)
        record.m_imageHash[i] = uint8_t(i);
    return record;
}

// Stores the record in the memory cache only; a row appears in the database when a dump runs. The
// cache lock is held for the call.
void put(const std::string& path, const tmediainfoitem& record)
{
    tautolock lock(mediainfo_cache_lock());
    mediainfo_cache_put(wide(path).c_str(), record);
}

// The found record belongs to the cache, so its flag is read while the lock is still held. A path
// that is not cached also gives false.
bool isDirty(const std::string& path)
{
    tautolock lock(mediainfo_cache_lock());
    tmediainfoitem* record = mediainfo_cache_find(wide(path).c_str());
    return record && record->m_dirty;
}

// Hex of the eight bytes, lowest first, as hex(hashid) prints the stored key: 0x0102 gives
// 0201000000000000. Each snprintf writes two digits and a NUL that the next round overwrites; the
// last NUL ends the 17-byte buffer.
std::string leHex(uint64_t value)
{
    char text[17];
    for (int i = 0; i < 8; ++i)
        snprintf(text + 2 * i, 3, "%02X", unsigned(value >> (8 * i)) & 0xff);
    return text;
}

// The suite's own name goes into the data folder that CacheTest::SetUp creates for each test.
class MediaCacheTest : public CacheTest {};

} // namespace

// Follows one record through its life: put makes it dirty, a dump writes it and clears the flag, a
// changed record is appended as a further row, and a load removes the older one.
TEST_F(MediaCacheTest, DumpWritesDirtyRecordsAsNewRows)
{
    const std::string a = file("a b.jpg");
    testsupport::writeFile(a, std::string(5000, 'a'));
    put(a, facts(640, 480, "fw 1"));
    // This path is never created on disk, so the dump finds no file to identify.
    put(file("gone.jpg"), facts(10, 20, ""));
    mediainfo_cache_dump(nullptr);
    EXPECT_EQ(sqlite(exifDb(), "PRAGMA user_version;"), "1");
    EXPECT_EQ(sqlite(exifDb(), ".schema mediainfotb"),
              "CREATE TABLE mediainfotb(IID INTEGER PRIMARY KEY,filename VARCHAR(1024),hashid INTEGER,"
              "width INTEGER,height INTEGER,imagehash BLOB,minfo BLOB);\n"
              "CREATE INDEX mediainfotb_filename_idx on mediainfotb(filename) ;");
    const std::string json = facts(640, 480, "fw 1").toJson().c_str();
    EXPECT_EQ(sqlite(exifDb(), "SELECT hex(hashid),width,height,hex(imagehash),CAST(minfo AS TEXT) FROM mediainfotb "
                               "WHERE filename='" + a + "';"),
              leHex(getMediaFileHashId(wide(a).c_str())) + "|640|480|000102030405060708090A0B0C0D0E0F|" + json);
    // A file deleted before the dump has the identity 0.
    EXPECT_EQ(sqlite(exifDb(), "SELECT hex(hashid) FROM mediainfotb WHERE filename='" + file("gone.jpg") + "';"),
              "0000000000000000");
    EXPECT_FALSE(isDirty(a));

    // Dumped again only when changed; the load keeps the newest row.
    mediainfo_cache_dump(nullptr);
    // Both records are clean after the first dump, so the second adds nothing to the two rows.
    EXPECT_EQ(sqlite(exifDb(), "SELECT count(*) FROM mediainfotb;"), "2");
    put(a, facts(800, 600, "fw 2"));
    mediainfo_cache_dump(nullptr);
    // The changed record gets a third row; the dump leaves the old row of the same file in place.
    EXPECT_EQ(sqlite(exifDb(), "SELECT count(*) FROM mediainfotb;"), "3");
    testsupport::logCapture log("mediaload");
    // The load meets two rows for the first file, keeps the 800 x 600 one and deletes the other
    // from the database, which brings three rows back to two. The log text reports one duplicate
    // record removed.
    tmediainfodb::updateLoadCacheStatic(nullptr, nullptr, false);
    tmediainfoitem loaded = mediainfo_cache_getCopy(wide(a).c_str());
    EXPECT_TRUE(loaded.m_valid);
    EXPECT_EQ(loaded.m_width, 800);
    EXPECT_TRUE(log.contains("移除1条重复文件缓冲记录。"));
    EXPECT_EQ(sqlite(exifDb(), "SELECT count(*) FROM mediainfotb;"), "2");
}

// Which of two rows for one file wins is decided by the higher IID, and the losing row leaves the
// database as well as the memory cache.
TEST_F(MediaCacheTest, LoadKeepsRowNineOfRowsFiveAndNine)
{
    // Opening the database through the library creates the table that the sqlite3 command then
    // fills.
    tmediainfodb::singletonInThread();
    sqlite(exifDb(), "INSERT INTO mediainfotb VALUES(5,'/p/x.jpg',zeroblob(8),1,1,zeroblob(16),NULL);"
                     "INSERT INTO mediainfotb VALUES(9,'/p/x.jpg',zeroblob(8),2,2,zeroblob(16),NULL);");
    tmediainfodb::updateloadcacheIfNeeded(true);
    EXPECT_EQ(mediainfo_cache_getCopy(u"/p/x.jpg").m_iid, 9u);
    EXPECT_EQ(sqlite(exifDb(), "SELECT IID FROM mediainfotb;"), "9");
}

// The filter is plain text to be found in the path, without regard to case. Quotes and the SQL
// wildcards % and _ must have no special meaning in it.
TEST_F(MediaCacheTest, FilterMatchesItsTextLiterally)
{
    tmediainfodb::singletonInThread();
    sqlite(exifDb(), "INSERT INTO mediainfotb VALUES(NULL,'/p/it''s.jpg',zeroblob(8),1,1,zeroblob(16),NULL);"
                     "INSERT INTO mediainfotb VALUES(NULL,'/p/100%.jpg',zeroblob(8),1,1,zeroblob(16),NULL);"
                     "INSERT INTO mediainfotb VALUES(NULL,'/p/1000.jpg',zeroblob(8),1,1,zeroblob(16),NULL);"
                     "INSERT INTO mediainfotb VALUES(NULL,'/p/A_B.jpg',zeroblob(8),1,1,zeroblob(16),NULL);"
                     "INSERT INTO mediainfotb VALUES(NULL,'/p/AxB.jpg',zeroblob(8),1,1,zeroblob(16),NULL);");
    // As a wildcard, 100% would also find 1000.jpg and a_b would also find AxB.jpg, giving 2
    // instead of 1. The filter a_b finding A_B.jpg, and /P/ finding all five rows, show that case
    // is ignored.
    struct tcase {
        const char* filter;
        size_t expected;
    } cases[] = { { "it's", 1 }, { "100%", 1 }, { "a_b", 1 }, { "/P/", 5 } };
    for (const tcase& c : cases) {
        // A new list per filter, so that the counts of earlier cases cannot add up.
        tmediainfolist tasks;
        tmediainfodb::updateLoadCacheStatic(&tasks, c.filter, true);
        EXPECT_EQ(tasks.count(), int(c.expected)) << c.filter;
    }
}

// A record may lose its dirty flag only when its row is really in the database; otherwise a failed
// dump would lose the facts for good.
TEST_F(MediaCacheTest, DumpThatDoesNotStandKeepsTheRecordsDirty)
{
    const std::string a = file("a.jpg");
    put(a, facts(1, 2, "x"));
    tmediainfodb::singletonInThread();
    // The trigger makes each insert into the table fail, while the database itself stays open and
    // readable. It needs the table to exist, hence the singleton call before it.
    sqlite(exifDb(), "CREATE TRIGGER refuse BEFORE INSERT ON mediainfotb BEGIN SELECT RAISE(ABORT,'refused'); END;");
    mediainfo_cache_dump(nullptr);
    EXPECT_TRUE(isDirty(a));
    EXPECT_EQ(sqlite(exifDb(), "SELECT count(*) FROM mediainfotb;"), "0");
    sqlite(exifDb(), "DROP TRIGGER refuse;");
    // With the trigger gone the same record is written without another put, because it stayed
    // dirty.
    mediainfo_cache_dump(nullptr);
    EXPECT_FALSE(isDirty(a));
    EXPECT_EQ(sqlite(exifDb(), "SELECT count(*) FROM mediainfotb;"), "1");
}

// The thumbnail dump copies the media facts into its own database too. That must not count as
// saving them: if it cleared the flag, the media dump would skip the record and exif.db would
// never get it.
TEST_F(MediaCacheTest, HashCacheDumpLeavesMediaRecordsDirty)
{
    const std::string picture = makeNoisePicture(file("p.png"), 1);
    put(picture, facts(300, 300, "cam"));
    {
        // The entry is placed in the cache by hand, so no decoding takes part. The lock covers
        // both the insertion and the dump, and is released before the media dump below.
        tautolock lock(g_mat_cache_lock);
        g_mat_cache.emplace(wide(picture), std::unique_ptr<tmatcacheitem>(new tmatcacheitem {
                                               wide(picture), cv::Mat(64, 64, CV_8UC3, cv::Scalar(9, 9, 9)), 300, 300, 1 }));
        dumpCacheToImgdb();
    }
    const std::string json = facts(300, 300, "cam").toJson().c_str();
    EXPECT_EQ(sqlite(imghashDb(), "SELECT CAST(minfo AS TEXT) FROM imghash;"), json);
    EXPECT_TRUE(isDirty(picture));
    mediainfo_cache_dump(nullptr);
    EXPECT_EQ(sqlite(exifDb(), "SELECT CAST(minfo AS TEXT) FROM mediainfotb;"), json);
}

// Three files cover the three outcomes of a refresh: an untouched row stays as it is, a changed
// file gets its row rewritten, and a deleted file loses its row and its cached record.
TEST_F(MediaCacheTest, RefreshRewritesChangedFilesAndDropsDeletedOnes)
{
    const std::string kept = file("kept.jpg"), changed = file("changed.jpg"), deleted = file("deleted.jpg");
    for (const std::string& path : { kept, changed, deleted }) {
        testsupport::writeFile(path, std::string(3000, 'x'));
        put(path, facts(64, 48, "cam"));
    }
    mediainfo_cache_dump(nullptr);
    // Loads the dumped rows back, so the refresh starts from records that match the database.
    tmediainfodb::updateloadcacheIfNeeded(true);
    // 4000 bytes instead of 3000: the size alone gives the file another identity.
    testsupport::writeFile(changed, std::string(4000, 'y'));
    unlink(deleted.c_str());
    // Installed only now, so that the reports counted below come from the refresh alone.
    stateRecorder states;
    tmediainfodb* media = tmediainfodb::singletonInThread();
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(tmediainfodb::refreshCacheFilesAndWriteDB(media->connection(), 0, 500, (m_base + "/files").c_str(), 0),
              1);
    // The changed file has its new identity and an image hash of zeros, since the old hash
    // described the earlier content. The kept file still has its 00 to 0F hash.
    EXPECT_EQ(sqlite(exifDb(), "SELECT filename,hex(hashid),hex(imagehash) FROM mediainfotb ORDER BY filename;"),
              changed + "|" + leHex(getMediaFileHashId(wide(changed).c_str())) + "|00000000000000000000000000000000\n"
                  + kept + "|" + leHex(getMediaFileHashId(wide(kept).c_str())) + "|000102030405060708090A0B0C0D0E0F");
    EXPECT_FALSE(mediainfo_cache_getCopy(wide(deleted).c_str()).m_valid);
    EXPECT_EQ(mediainfo_cache_getCopy(wide(changed).c_str()).m_hashId, getMediaFileHashId(wide(changed).c_str()));
    std::vector<tstatereport> reports = states.reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].state, dsMediaTidyBegin);
    EXPECT_EQ(reports[1].state, dsMediaTidyFinished);
    // Three files were looked at; one was written and one dropped, and the kept one counts as
    // neither.
    EXPECT_EQ(reports[1].p2, 3);
    EXPECT_EQ(reports[1].result.written, 1);
    EXPECT_EQ(reports[1].result.dropped, 1);
    EXPECT_EQ(reports[2].state, dsDone);
}

// A file without a cached record gives no progress report, yet the begin, finished and done states
// still come in order, so a listener waiting for the end is not left hanging.
TEST_F(MediaCacheTest, RefreshOfAFileNotCachedSendsItsStatesOnly)
{
    testsupport::writeFile(file("new.jpg"), "x");
    tmediainfodb* media = tmediainfodb::singletonInThread();
    stateRecorder states;
    EXPECT_EQ(tmediainfodb::refreshCacheFilesAndWriteDB(media->connection(), 0, 0, file("new.jpg").c_str(), 0xC0), 1);
    EXPECT_EQ(states.states(), (std::vector<int> { dsMediaTidyBegin, dsMediaTidyFinished, dsDone }));
}

namespace {

// Stands in for the file decoder: one flat colour at the requested size, with a claimed source of
// 300 x 300, the default side of makeNoisePicture.
bool flatDecode(const char16_t*, bool, cv::Mat& mat, int& srcWidth, int& srcHeight, bool, int width, int height, int,
                bool, bool)
{
    mat = cv::Mat(height, width, CV_8UC3, cv::Scalar(40, 80, 120));
    srcWidth = srcHeight = 300;
    return true;
}

} // namespace

// A file edited after its thumbnail and its facts were read, before the
// dumps: the rows carry the key of the file as it was read, so the next run
// finds them stale instead of taking the old thumbnail for the new file.
TEST_F(MediaCacheTest, DumpsStampTheKeySeenWhenTheFileWasRead)
{
    // The noise keeps the PNG above the 153600-byte threshold; a smaller file's thumbnail would
    // not be marked for the database, and the imghash query below would find no row.
    const std::string picture = makeNoisePicture(file("edited.png"), 5);
    struct stat st;
    ASSERT_EQ(stat(picture.c_str(), &st), 0);
    tvexoitem item(int64_t(st.st_size), uint64_t(tfileutils::fileTimeFromTimespec(st.st_mtim)),
                   wide(picture).c_str(), 0);
    // Both keys are taken before the edit; they are what the rows must carry at the end.
    const uint64_t readKey = getFileHashIdFromFacts(item.size, item.time, false, g_use_system_thumb);
    const uint64_t readIdentity = getMediaFileHashId(wide(picture).c_str());
    {
        // An empty cache makes the read below go to the decoder.
        tautolock lock(g_mat_cache_lock);
        clearImageMatCache();
    }
    vexo_setReadMatFromFileStep(flatDecode);
    int width = 0, height = 0;
    EXPECT_FALSE(readImageMatFromCacheOrFile(item, tthumbrequest(), width, height).empty());
    vexo_setReadMatFromFileStep(nullptr);
    EXPECT_TRUE(checkGetMediaInfo(wide(picture).c_str()).m_valid);

    testsupport::writeFile(picture, testsupport::readFile(picture) + std::string(5000, 'x'));
    // Two seconds later in units of 100 ns, so the write time differs as well as the size.
    setFileTime(picture, item.time + 20000000);
    // Makes sure the edit really changed the key; otherwise the comparisons below would prove
    // nothing.
    ASSERT_NE(getFileHashId(wide(picture).c_str(), g_use_system_thumb), readKey);
    {
        tautolock lock(g_mat_cache_lock);
        dumpCacheToImgdb();
        clearImageMatCache();
    }
    mediainfo_cache_dump(nullptr);
    EXPECT_EQ(sqlite(imghashDb(), "SELECT hex(hashid) FROM imghash;"), leHex(readKey));
    EXPECT_EQ(sqlite(exifDb(), "SELECT hex(hashid) FROM mediainfotb;"), leHex(readIdentity));
}
