// The tidy of the hash cache on its worker threads, and the refresh and
// rebuild requests that run it: changed, shrunk, deleted and orphaned
// entries, damaged thumb files, the break flag, and deletions that never
// leave the thumb-file folder.

#include <gtest/gtest.h>
#include <algorithm>
#include <unistd.h>
#include "CppSQLite/cppsqlite3db.h"
#include "tests/vexolib/cachefixtures.h"
#include "vexolib/caches/tvexodb_freshthead.h"
#include "vexolib/caches/tvexodbstate.h"
#include "vexolib/caches/vexocacherequests.h"
#include "vexolib/caches/vexothumbcache.h"
#include "zarn_common/tansistrings.h"

using namespace cachefixtures;

namespace {

// Runs the tidy on real pictures in a fixture folder and compares the database, the thumb files,
// the in-memory cache and the reported states with what should be left. Tests add rows through the
// fixture, change files on disk, then either call the tidy directly, which returns when it is
// over, or send a request that works in the background and is awaited by counting dsDone reports.
// Validity keys tie the parts together: the key stands in the row and in the name of the thumb
// file, so a changed picture leaves both out of date.
const uint8_t kOldHash[16] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
// A write time in 2022, later than any file the test makes.
const uint64_t kLaterFileTime = uint64_t(13300000000) * 10000000;

// Gives the text that SQLite's hex() shows for a key stored with its lowest byte first: 12345 is
// 0x3039 and becomes 3930000000000000. The size of 3 leaves room for the NUL, which the next round
// overwrites; the last one lands in text[16].
std::string leHex(uint64_t value)
{
    char text[17];
    for (int i = 0; i < 8; ++i)
        snprintf(text + 2 * i, 3, "%02X", unsigned(value >> (8 * i)) & 0xff);
    return text;
}

cv::Mat plainThumb(int value)
{
    return cv::Mat(64, 64, CV_8UC3, cv::Scalar(value, value, value));
}

// The recorder is a member, so it exists before SetUp and its list covers the whole test unless it
// is cleared. System thumbnails are switched off first because the setting is an input of
// getFileHashId, and the keys computed here must agree with those of the tidy.
class TidyTest : public CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        g_use_system_thumb = false;
        m_handle = tvexodb::singletonInThread();
        ASSERT_NE(m_handle, nullptr);
    }

    // A row as the dump writes it: the file's current validity key.
    void addRow(const std::string& path, uint64_t validityKey = 0, int srcWidth = 300, int srcHeight = 300)
    {
        // Zero means the file's present key. A test that wants a stale row passes a number such as
        // 1 or 12345 instead.
        if (validityKey == 0)
            validityKey = getFileHashId(wide(path).c_str(), g_use_system_thumb);
        m_handle->connection()->beginTransaction();
        // The three hashes are filled with 01 bytes, so a row whose imagehash differs later has
        // been computed anew from the picture.
        tvexodb::insertFileThumb(m_handle, wide(path).c_str(), plainThumb(40), validityKey, 64, 64, srcWidth, srcHeight,
                                 kOldHash, kOldHash, kOldHash, nullptr);
        m_handle->connection()->commitTransaction();
    }

    // The name depends on the key, so the thumb file of an earlier state of a picture can be found
    // only with the earlier key. The overload without a key asks the file as it is now; call it
    // before changing the file to get the old name.
    std::string thumbOf(const std::string& path, uint64_t validityKey)
    {
        return fileNameToBytes(tvexodb::getThumbFilePath(wide(path + "|64.64"), validityKey, false)).c_str();
    }
    std::string thumbOf(const std::string& path)
    {
        return thumbOf(path, getFileHashId(wide(path).c_str(), g_use_system_thumb));
    }

    std::string rows() { return sqlite(imghashDb(), "SELECT filename FROM imghash ORDER BY filename;"); }

    // The pointer leads into m_reports, which the next call replaces, so use it before calling
    // again. Null means that no tidy has reported its end.
    const tstatereport* finished()
    {
        m_reports = m_states.reports();
        for (const tstatereport& report : m_reports)
            if (report.state == dsTidyFinished)
                return &report;
        return nullptr;
    }

    // Joins the paths of the progress reports in the order they came, without sorting, so an exact
    // comparison suits a single remade file best.
    std::vector<std::string> remadePaths()
    {
        std::vector<std::string> paths;
        for (const tstatereport& report : m_states.reports())
            if (report.state == dsTidyProgress)
                paths.insert(paths.end(), report.paths.begin(), report.paths.end());
        return paths;
    }

    // Counts the dsDone reports since the recorder was made or cleared, looking every 50 ms up to
    // 1200 times, which is about 60 seconds. Running out of time records a failure but lets the
    // test go on to its other checks.
    void waitForDone(int count)
    {
        for (int i = 0; i < 1200; ++i) {
            std::vector<int> states = m_states.states();
            if (std::count(states.begin(), states.end(), int(dsDone)) >= count)
                return;
            usleep(50000);
        }
        ADD_FAILURE() << "the request did not end";
    }

    // Progress reports are left out so that the remaining order can be compared exactly.
    std::vector<int> statesWithoutProgress()
    {
        std::vector<int> list = m_states.states();
        list.erase(std::remove(list.begin(), list.end(), int(dsTidyProgress)), list.end());
        return list;
    }

    tvexodb* m_handle { nullptr };
    stateRecorder m_states;
    std::vector<tstatereport> m_reports;
};

// Sets the length to exactly size: a shorter file is filled up with NUL bytes, a longer one is
// cut.
void padTo(const std::string& path, int64_t size)
{
    std::string bytes = testsupport::readFile(path);
    bytes.resize(size_t(size), '\0');
    testsupport::writeFile(path, bytes);
}

} // namespace

TEST_F(TidyTest, ChangedShrunkDeletedAndOrphanedEntries)
{
    const std::string touched = makeNoisePicture(file("touched.png"), 1);
    const std::string same = makeNoisePicture(file("same.png"), 2);
    const std::string shrunk = makeNoisePicture(file("shrunk.png"), 3);
    const std::string edge = makeNoisePicture(file("edge.png"), 4, 200);
    // One byte above the limit. Its row must stay, while shrunk.png, set to exactly the limit
    // below, must lose its row: the limit itself still counts as too small.
    padTo(edge, kThumbCacheMinFileSize + 1);
    const std::string deleted = makeNoisePicture(file("deleted.png"), 5);
    for (const std::string& path : { touched, same, shrunk, edge, deleted })
        addRow(path);
    // These names have to be taken before the files change, since thumbOf reads the key from the
    // file on disk and deleted.png will have none to read.
    const std::string touchedOldThumb = thumbOf(touched);
    const std::string shrunkThumb = thumbOf(shrunk), deletedThumb = thumbOf(deleted), sameThumb = thumbOf(same);
    const std::string orphan = thumbFolder() + "ab/orphan.png-64.64.0000000000000000.dat";
    testsupport::runProcess({ "mkdir", "-p", thumbFolder() + "ab" });
    // The orphan is a copy of a good thumb file, so it cannot be deleted for damage; it has to go
    // because no row belongs to it.
    testsupport::writeFile(orphan, testsupport::readFile(sameThumb));
    ASSERT_TRUE(exists(orphan));

    makeNoisePicture(touched, 11);
    setFileTime(touched, kLaterFileTime);
    padTo(shrunk, kThumbCacheMinFileSize);
    unlink(deleted.c_str());

    tvexodb::updateLoadCacheStatic(&g_thumbdb_cache, true, nullptr);
    // Drops the reports of the load just made, which would otherwise stand before the tidy's own
    // in the list compared at the end.
    m_states.clear();
    EXPECT_TRUE(tvexodb::refreshCacheFilesAndWriteDB(m_handle, 1, 0, 0, nullptr, 2, TIDY_PICTURES | TIDY_THUMB_WALK));

    EXPECT_EQ(rows(), edge + "|64.64\n" + same + "|64.64\n" + touched + "|64.64");
    // The touched file: a new thumbnail under its new validity key, new hashes.
    const uint64_t touchedKey = getFileHashId(wide(touched).c_str(), false);
    EXPECT_EQ(sqlite(imghashDb(), "SELECT hex(hashid),hex(imagehash)!='01010101010101010101010101010101' FROM "
                                  "imghash WHERE filename='" + touched + "|64.64';"),
              leHex(touchedKey) + "|1");
    // The cache in memory was loaded with the old key, so finding the new one shows that the tidy
    // updates the cache along with the database.
    uint64_t cachedKey = 0;
    ASSERT_TRUE(tvexodb::findCachedRecord(wide(touched).c_str(), 64, 64, nullptr, nullptr, nullptr, &cachedKey));
    EXPECT_EQ(cachedKey, touchedKey);
    EXPECT_EQ(fileSize(thumbOf(touched)), kThumbFileSize);
    EXPECT_FALSE(exists(touchedOldThumb));
    EXPECT_FALSE(exists(shrunkThumb));
    EXPECT_FALSE(exists(deletedThumb));
    EXPECT_FALSE(exists(orphan));
    EXPECT_TRUE(exists(sameThumb));
    EXPECT_TRUE(exists(thumbOf(edge)));
    EXPECT_FALSE(tvexodb::findCachedRecord(wide(deleted).c_str(), 64, 64, nullptr, nullptr, nullptr, nullptr));

    EXPECT_EQ(remadePaths(), std::vector<std::string> { touched });
    const tstatereport* end = finished();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->p1, 5);
    EXPECT_EQ(end->p2, 5);
    // One row written is touched.png, and the two dropped are shrunk.png and deleted.png.
    EXPECT_EQ(end->result.written, 1);
    EXPECT_EQ(end->result.dropped, 2);
    // The four are the old thumb file of touched.png, those of shrunk.png and deleted.png, and the
    // orphan.
    EXPECT_EQ(end->result.filesQueued, 4);
    EXPECT_EQ(statesWithoutProgress(),
              (std::vector<int> { dsLoading, dsDone, dsTidyBegin, dsTidyThumbFiles, dsTidyFinished, dsDone }));
    EXPECT_EQ(g_imgcache_refresh_state.load(), REFRESH_STATE_NONE);
}

// A small file of a large picture (a wallpaper of flat colours) keeps its row:
// decoding it again would cost as much as a large file.
TEST_F(TidyTest, SmallFilesOfLargePicturesKeepTheirRows)
{
    const std::string flat = file("flat.png"), small = file("small.png");
    ASSERT_TRUE(cv::imwrite(flat, cv::Mat(1000, 2000, CV_8UC3, cv::Scalar(30, 90, 150))));
    ASSERT_TRUE(cv::imwrite(small, cv::Mat(300, 300, CV_8UC3, cv::Scalar(30, 90, 150))));
    ASSERT_LE(fileSize(flat), kThumbCacheMinFileSize);
    // The source size stored in the row is what sets the two files apart: both are small on disk,
    // but this row says 2000 by 1000 and the other keeps the default of 300 by 300.
    addRow(flat, 0, 2000, 1000);
    addRow(small);
    tvexodb::updateLoadCacheStatic(&g_thumbdb_cache, true, nullptr);
    EXPECT_TRUE(tvexodb::refreshCacheFilesAndWriteDB(m_handle, 1, 0, 0, nullptr, 2, TIDY_PICTURES));
    EXPECT_EQ(rows(), flat + "|64.64");
}

TEST_F(TidyTest, DamagedThumbFilesAreDeleted)
{
    // One file is a byte too short; one has the right length but gives 191 instead of 192 in its
    // third byte; the last has both values right and must survive, which shows that rewriting a
    // thumb file does not condemn it.
    struct tcase {
        const char* name;
        int64_t size;
        uint8_t rowValues;
    } cases[] = { { "short.png", kThumbFileSize - 1, 192 }, { "narrow.png", kThumbFileSize, 191 },
                  { "fine.png", kThumbFileSize, 192 } };
    std::vector<std::string> thumbs;
    for (const tcase& c : cases) {
        std::string path = makeNoisePicture(file(c.name), 7);
        addRow(path);
        std::string thumb = thumbOf(path);
        std::string bytes = testsupport::readFile(thumb);
        bytes.resize(size_t(c.size));
        bytes[2] = char(c.rowValues);
        testsupport::writeFile(thumb, bytes);
        thumbs.push_back(thumb);
    }
    EXPECT_TRUE(tvexodb::refreshCacheFilesAndWriteDB(m_handle, 1, 0, 0, nullptr, 1, TIDY_PICTURES | TIDY_THUMB_WALK));
    EXPECT_FALSE(exists(thumbs[0]));
    EXPECT_FALSE(exists(thumbs[1]));
    EXPECT_TRUE(exists(thumbs[2]));
    const tstatereport* end = finished();
    ASSERT_NE(end, nullptr);
    // The two damaged files, and not the good one.
    EXPECT_EQ(end->result.filesQueued, 2);
}

TEST_F(TidyTest, CheckFlagsChooseTheRowsExaminedFully)
{
    // A "video" whose row is stale: examined fully, its old thumb goes.
    const std::string clip = file("clip.mp4");
    testsupport::writeFile(clip, std::string(200000, 'v'));
    // The key 12345 does not come from the file, so the row is stale from the start, and the thumb
    // file carries the same number in its name.
    addRow(clip, 12345);
    const std::string thumb = thumbOf(clip, 12345);
    // With TIDY_PICTURES the stale clip is not examined, and the folder walk keeps its thumb file
    // too, as the row still refers to it.
    EXPECT_TRUE(tvexodb::refreshCacheFilesAndWriteDB(m_handle, 1, 0, 0, nullptr, 1, TIDY_PICTURES | TIDY_THUMB_WALK));
    EXPECT_TRUE(exists(thumb));
    notifyStopAndWaitRefreshDBOperation();
    // TIDY_OTHERS takes in the clip, and now the stale thumb file goes.
    EXPECT_TRUE(tvexodb::refreshCacheFilesAndWriteDB(m_handle, 1, 0, 0, nullptr, 1, TIDY_OTHERS));
    EXPECT_FALSE(exists(thumb));
    // The clip cannot be decoded: its row stays as it was.
    EXPECT_EQ(sqlite(imghashDb(), "SELECT hex(hashid) FROM imghash;"), "3930000000000000");
}

TEST_F(TidyTest, BreakFlagStopsTheTidyAndTheNextOnes)
{
    // A key of 1 makes the rows stale and is stored as 0100000000000000, so counting rows with
    // another hashid counts those the tidy has remade.
    for (int i = 0; i < 40; ++i)
        addRow(makeNoisePicture(file("p" + std::to_string(i) + ".png"), unsigned(i)), 1);
    // Broken off as soon as it begins: the workers stop at their first row.
    vexo_setStateNotifier(new zarn::tNotifyFunction<void, tvexostate, int, int, void*>(
        [](tvexostate state, int, int, void* data) {
            // Reports are delivered while the tidy is under way, so the flag is already up when
            // the workers come to their first row.
            if (state == dsTidyBegin)
                tvexodb::notifyToBreakRefresh();
            // The notifier owns the result that comes with dsTidyFinished and must delete it. This
            // one takes the recorder's place for the first tidy.
            if (state == dsTidyFinished)
                delete static_cast<ttidyresult*>(data);
        }));
    EXPECT_FALSE(tvexodb::refreshCacheFilesAndWriteDB(m_handle, 2, 1, 0, nullptr, 2, 0xff & ~TIDY_RELOAD));
    EXPECT_EQ(g_imgcache_refresh_state.load(), REFRESH_STATE_NONE);
    EXPECT_EQ(sqlite(imghashDb(), "SELECT count(*) FROM imghash WHERE hex(hashid)!='0100000000000000';"), "0");

    stateRecorder states;
    // The flag outlives the tidy it stopped: this call is refused at once and sends no report, not
    // even dsTidyBegin.
    EXPECT_FALSE(tvexodb::refreshCacheFilesAndWriteDB(m_handle, 1, 0, 0, nullptr, 2, 0xff));
    EXPECT_TRUE(states.states().empty());
    // Lowers the flag again. Without this step the next tidy would be refused like the one before.
    notifyStopAndWaitRefreshDBOperation();
    EXPECT_TRUE(tvexodb::refreshCacheFilesAndWriteDB(m_handle, 1, 0, 0, nullptr, 2, TIDY_PICTURES));
    EXPECT_EQ(sqlite(imghashDb(), "SELECT count(*) FROM imghash WHERE hex(hashid)!='0100000000000000';"), "40");
    std::vector<int> ends;
    for (const tstatereport& report : states.reports())
        if (report.state == dsTidyFinished || report.state == dsDone)
            ends.push_back(report.state);
    // The first dsDone belongs to the tidy's row list, the second to the tidy itself. The refused
    // call adds nothing.
    EXPECT_EQ(ends, (std::vector<int> { dsDone, dsTidyFinished, dsDone }));
}

TEST_F(TidyTest, StartIndexBeyondTheRowsStartsAtTheFirst)
{
    for (int i = 0; i < 3; ++i)
        addRow(makeNoisePicture(file("s" + std::to_string(i) + ".png"), unsigned(20 + i)), 1);
    // Three rows have the indexes 0 to 2, so a start at 3 is just past the last one. All three are
    // still examined and written.
    EXPECT_TRUE(tvexodb::refreshCacheFilesAndWriteDB(m_handle, 1, 0, 3, nullptr, 1, TIDY_PICTURES));
    const tstatereport* end = finished();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->p1, 3);
    EXPECT_EQ(end->result.written, 3);
}

TEST_F(TidyTest, DeletionsNeverLeaveTheThumbFolder)
{
    const std::string outside = m_base + "/outside";
    testsupport::runProcess({ "mkdir", "-p", outside, thumbFolder() });
    testsupport::writeFile(outside + "/victim.dat", std::string(12294, 'x'));
    // The link gives the outside file a path that begins with the thumb-file folder, so comparing
    // the text of the paths would not be enough to keep it out.
    ASSERT_EQ(symlink(outside.c_str(), (thumbFolder() + "zz").c_str()), 0);
    EXPECT_FALSE(isThumbFileInsideCacheFolder(wide(thumbFolder() + "zz/victim.dat")));
    EXPECT_FALSE(isThumbFileInsideCacheFolder(wide(thumbFolder() + "../x.dat")));
    EXPECT_FALSE(isThumbFileInsideCacheFolder(wide(outside + "/victim.dat")));
    testsupport::runProcess({ "mkdir", "-p", thumbFolder() + "ab" });
    EXPECT_TRUE(isThumbFileInsideCacheFolder(wide(thumbFolder() + "ab/x.dat")));

    // The walk does not follow the link, so the file behind it stays.
    EXPECT_TRUE(tvexodb::refreshCacheFilesAndWriteDB(m_handle, 1, 0, 0, nullptr, 1, TIDY_THUMB_WALK));
    EXPECT_TRUE(exists(outside + "/victim.dat"));
    // Removing the folder for good removes the link, not what it points to.
    EXPECT_TRUE(removeThumbCacheFolderForGood());
    EXPECT_FALSE(exists(thumbFolder()));
    EXPECT_TRUE(exists(outside + "/victim.dat"));
    // A thumb-file folder that is itself a link: only the link goes.
    ASSERT_EQ(symlink(outside.c_str(), (m_root + "vaxi/cachedatas").c_str()), 0);
    // The earlier removal freed the name cachedatas, which is now a link to the outside folder;
    // following it would delete victim.dat.
    EXPECT_TRUE(removeThumbCacheFolderForGood());
    EXPECT_FALSE(exists(m_root + "vaxi/cachedatas"));
    EXPECT_TRUE(exists(outside + "/victim.dat"));
}

TEST_F(TidyTest, RefreshRequestRemakesTouchedFilesOfItsFolder)
{
    const std::string touched = makeNoisePicture(file("touched.png"), 30);
    addRow(touched);
    const std::string oldThumb = thumbOf(touched);
    // A cached file of another folder: the refresh of one folder leaves it be.
    testsupport::runProcess({ "mkdir", "-p", m_base + "/other" });
    const std::string elsewhere = makeNoisePicture(m_base + "/other/kept.png", 32);
    addRow(elsewhere);
    ASSERT_TRUE(exists(thumbOf(elsewhere)));
    makeNoisePicture(touched, 31);
    setFileTime(touched, kLaterFileTime);
    TAnsiStrings folders;
    // The folder is the prefix of touched.png only; the picture under /other lies beside it.
    folders.add((m_base + "/files/").c_str());
    vexo_refreshdb(0, 0, &folders);
    // The request has returned and its work goes on in the background, but the state already tells
    // a refresh from a rebuild.
    EXPECT_TRUE(vexo_isRefreshingDb());
    EXPECT_FALSE(vexo_isRebuildingDb());
    // Done from the media refresh, the tidy's row list, the tidy, the request.
    waitForDone(4);
    EXPECT_FALSE(vexo_isRefreshingDb());
    EXPECT_FALSE(exists(oldThumb));
    EXPECT_EQ(fileSize(thumbOf(touched)), kThumbFileSize);
    EXPECT_EQ(remadePaths(), std::vector<std::string> { touched });
    EXPECT_EQ(fileSize(thumbOf(elsewhere)), kThumbFileSize) << "the thumb file of another folder was deleted";
}

TEST_F(TidyTest, RebuildRequestRemakesEveryThumbFile)
{
    std::vector<std::string> pictures;
    for (int i = 0; i < 3; ++i) {
        pictures.push_back(makeNoisePicture(file("r" + std::to_string(i) + ".png"), unsigned(40 + i)));
        addRow(pictures.back());
    }
    const std::string stray = thumbFolder() + "ff/stray.dat";
    testsupport::writeFile(stray, "x");
    vexo_rebuilddb(0, 0, nullptr, 2, 0x0b);
    EXPECT_TRUE(vexo_isRebuildingDb());
    // Done from the tidy's row list, the tidy, the reload, the request.
    waitForDone(4);
    EXPECT_FALSE(exists(stray));
    // The pictures have not changed, so their keys and thumb file names are the same as before;
    // the hash count below shows that the rows were really computed again.
    for (const std::string& picture : pictures)
        EXPECT_EQ(fileSize(thumbOf(picture)), kThumbFileSize);
    EXPECT_EQ(sqlite(imghashDb(), "SELECT count(*) FROM imghash WHERE hex(imagehash)!='01010101010101010101010101010101';"),
              "3");
}
