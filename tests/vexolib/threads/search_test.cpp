// Whole searches over real photos and their variants (mate-backgrounds): all
// against all, list mode, sort only, same name; the progress states; stops.

#include <gtest/gtest.h>
#include <algorithm>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>
#include "support/photofixture.h"
#include "vexolib/search/findimages_impl.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/search/tvexogroup.h"
#include "vexolib/search/tvexopair.h"
#include "vexolib/vexokelmadapter.h"
#include "vexolib/vexolib.h"
#include "vexolib/core/vexonotify.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/twidestrings.h"

namespace {

struct treport {
    int state { 0 };
    int64_t current { 0 };
    int64_t total { 0 };
    std::string file;
};

// What the callback saw; the callback runs on the workers.
struct trecorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<treport> reports;
    bool finished { false };
    int stopOnState { -1 };  // the search is stopped at the first report of this state
};

trecorder* g_recorder = nullptr;

void onProgress(tvexostatus* status, tsdatabundle*)
{
    trecorder& recorder = *g_recorder;
    bool stop = false;
    {
        std::lock_guard<std::mutex> guard(recorder.mutex);
        treport report;
        report.state = status->state;
        report.current = status->current;
        report.total = status->total;
        if (status->file)
            report.file = fileNameToBytes(status->file).c_str();
        recorder.reports.push_back(report);
        if (status->state == csFinished)
            recorder.finished = true;
        stop = status->state == recorder.stopOnState;
        if (stop)
            recorder.stopOnState = -1;
    }
    if (stop)
        findimages_thread::reqEnd();
    recorder.changed.notify_all();
}

// A pair with its two paths relative to the fixture root.
struct tfoundpair {
    std::string original, duplicate;
    int similarity;
};

class SearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setlocale(LC_CTYPE, "C.UTF-8");
        s_root = photofixture::searchFixture(&s_why);
        if (s_root.empty())
            return;
        char data[] = "/tmp/search_test.XXXXXX";
        ASSERT_NE(mkdtemp(data), nullptr);
        s_data = data;
        vexo_useKelmImageServices();
        vexo_init(fileNameToWide(data));
    }

    static void TearDownTestSuite()
    {
        if (s_root.empty())
            return;
        findimages_thread::finalized();
        rmdir(s_data.c_str());
    }

    void SetUp() override
    {
        ASSERT_FALSE(s_root.empty()) << "no real photos: " << s_why;
        g_recorder = &m_recorder;
        g_minsim = 85;
        g_hamming_limit = vexo_hammingLimitFor(85);
        g_min_file_size_kb = 10;
        g_use_system_thumb = false;
    }

    void TearDown() override
    {
        if (!s_root.empty())
            waitIdle();
    }

    std::string tree(const std::string& relative = "") const { return s_root + "/tree" + relative; }

    bool search(const std::vector<std::string>& folders, int typeFlags = 3, int compareIndex = -1)
    {
        std::vector<const char*> entries;
        for (const std::string& folder : folders)
            entries.push_back(folder.c_str());
        resetRecorder();
        return vexo_folders(entries.data(), int(entries.size()), "", typeFlags, compareIndex, onProgress, nullptr);
    }

    bool sortOnly(const std::vector<std::string>& folders)
    {
        std::vector<const char*> entries;
        for (const std::string& folder : folders)
            entries.push_back(folder.c_str());
        resetRecorder();
        return vexo_similarList2(entries.data(), int(entries.size()), onProgress, nullptr);
    }

    void stopOn(int state)
    {
        std::lock_guard<std::mutex> guard(m_recorder.mutex);
        m_recorder.stopOnState = state;
    }

    void resetRecorder()
    {
        std::lock_guard<std::mutex> guard(m_recorder.mutex);
        m_recorder.reports.clear();
        m_recorder.finished = false;
    }

    // Until the search has reported its end and every worker has stopped.
    void waitIdle()
    {
        {
            std::unique_lock<std::mutex> lock(m_recorder.mutex);
            ASSERT_TRUE(m_recorder.changed.wait_for(lock, std::chrono::minutes(5), [this] { return m_recorder.finished; }))
                << "the search never finished";
        }
        for (int i = 0; i < 6000 && findimages_thread::isWorking(); ++i)
            usleep(10000);
        ASSERT_FALSE(findimages_thread::isWorking());
    }

    std::string relative(const TWideString& path) const
    {
        std::string text = fileNameToBytes(path).c_str();
        return text.compare(0, s_root.size(), s_root) == 0 ? text.substr(s_root.size() + 1) : text;
    }

    std::vector<tfoundpair> pairs() const
    {
        tautolock guard(findimages_thread::result_lock());
        std::vector<tfoundpair> out;
        for (const tvexopair* pair : *findimages_thread::result_getPairList(0))
            out.push_back({ relative(pair->original.path), relative(pair->duplicate.path), pair->similarity });
        return out;
    }

    // Each pair as its two paths in name order, with its similarity.
    std::map<std::pair<std::string, std::string>, int> unorderedPairs() const
    {
        std::map<std::pair<std::string, std::string>, int> out;
        for (const tfoundpair& pair : pairs())
            out[std::minmax(pair.original, pair.duplicate)] = pair.similarity;
        return out;
    }

    std::set<std::set<std::string>> groups() const
    {
        tautolock guard(findimages_thread::result_lock());
        std::set<std::set<std::string>> out;
        for (int64_t g = 0; tvexogroup* group = findimages_thread::result_getGroupAt(g); ++g) {
            std::set<std::string> members;
            for (const tvexopair* member : group->members)
                members.insert(relative(member->original.path));
            out.insert(members);
        }
        return out;
    }

    std::vector<treport> reports()
    {
        std::lock_guard<std::mutex> guard(m_recorder.mutex);
        return m_recorder.reports;
    }

    static std::string s_root;
    static std::string s_why;
    static std::string s_data;
    trecorder m_recorder;
};

std::string SearchTest::s_root;
std::string SearchTest::s_why;
std::string SearchTest::s_data;

typedef std::pair<std::string, std::string> tnames;

const std::map<tnames, std::pair<int, int>>& expectedAllPairs()
{
    // Similarity ranges of every pair the tree must give, and no other pair.
    static const std::map<tnames, std::pair<int, int>> expected = {
        { { "tree/pictures/dune.jpg", "tree/variants/dune_copy.jpg" }, { 1000, 1000 } },
        { { "tree/pictures/storm.jpg", "tree/variants/storm_meta.jpg" }, { 1001, 1001 } },
        { { "tree/pictures/garden.jpg", "tree/variants/garden_q40.jpg" }, { 850, 999 } },
        { { "tree/pictures/garden.jpg", "tree/variants/garden_rot90.jpg" }, { 850, 999 } },
        { { "tree/variants/garden_q40.jpg", "tree/variants/garden_rot90.jpg" }, { 850, 999 } },
        { { "tree/pictures/wood.jpg", "tree/variants/wood_half.jpg" }, { 850, 999 } },
        { { "tree/pictures/ladybird.jpg", "tree/variants/ladybird_crop.jpg" }, { 850, 999 } },
        { { "tree/videos/wood_clip.mp4", "tree/videos/wood_clip_reencoded.mp4" }, { 850, 999 } },
    };
    return expected;
}

void expectPairs(const std::map<tnames, int>& found, const std::map<tnames, std::pair<int, int>>& expected)
{
    for (const auto& entry : expected) {
        auto at = found.find(entry.first);
        if (at == found.end()) {
            ADD_FAILURE() << "missing pair " << entry.first.first << " <-> " << entry.first.second;
            continue;
        }
        EXPECT_GE(at->second, entry.second.first) << entry.first.first << " <-> " << entry.first.second;
        EXPECT_LE(at->second, entry.second.second) << entry.first.first << " <-> " << entry.first.second;
    }
    for (const auto& entry : found)
        EXPECT_TRUE(expected.count(entry.first)) << "unexpected pair " << entry.first.first << " <-> "
                                                 << entry.first.second << " (" << entry.second << ")";
}

const char* const kVideoSuffix = ".mp4";

bool isVideoName(const std::string& path)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, kVideoSuffix) == 0;
}

TEST_F(SearchTest, AllAgainstAll)
{
    ASSERT_TRUE(search({ tree() }));
    waitIdle();
    expectPairs(unorderedPairs(), expectedAllPairs());
    for (const tfoundpair& pair : pairs()) {
        EXPECT_NE(pair.original, pair.duplicate);
        EXPECT_EQ(isVideoName(pair.original), isVideoName(pair.duplicate)) << "a picture paired with a video";
        // Of two byte-identical files the older one is the original.
        struct stat a, b;
        ASSERT_EQ(stat((s_root + "/" + pair.original).c_str(), &a), 0);
        ASSERT_EQ(stat((s_root + "/" + pair.duplicate).c_str(), &b), 0);
        if (pair.similarity == 1000) {
            EXPECT_LE(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << pair.original;
        }
    }
    std::set<std::set<std::string>> expectedGroups = {
        { "tree/pictures/dune.jpg", "tree/variants/dune_copy.jpg" },
        { "tree/pictures/storm.jpg", "tree/variants/storm_meta.jpg" },
        { "tree/pictures/garden.jpg", "tree/variants/garden_q40.jpg", "tree/variants/garden_rot90.jpg" },
        { "tree/pictures/wood.jpg", "tree/variants/wood_half.jpg" },
        { "tree/pictures/ladybird.jpg", "tree/variants/ladybird_crop.jpg" },
        { "tree/videos/wood_clip.mp4", "tree/videos/wood_clip_reencoded.mp4" },
    };
    EXPECT_EQ(groups(), expectedGroups);
}

// However the workers share out the hashing, the hashed list holds the
// readable files in scan order, each once.
TEST_F(SearchTest, HashedListKeepsTheScanOrder)
{
    ASSERT_TRUE(search({ tree() }));
    waitIdle();
    tsearchstate& state = searchState();
    std::vector<std::string> scanned, hashed;
    for (const tvexoitem* item : state.allFiles)
        if (relative(item->path) != "tree/variants/broken.jpg")
            scanned.push_back(relative(item->path));
    tautolock guard(state.hashedLock);
    for (const tvexohashitem& record : state.hashedAll)
        hashed.push_back(relative(record.item.path));
    EXPECT_EQ(hashed, scanned);
    EXPECT_EQ(hashed.size(), 13u);
}

// The documented order: the scan's first report with all fields zero,
// scanning, hashing, one "comparing begins", comparing, one "finished" last.
TEST_F(SearchTest, ProgressStatesInOrder)
{
    ASSERT_TRUE(search({ tree() }));
    waitIdle();
    std::vector<treport> seen = reports();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().state, csHashProgress);
    EXPECT_EQ(seen.front().current, 0);
    EXPECT_EQ(seen.front().total, 0);
    const treport& last = seen.back();
    EXPECT_EQ(last.state, csFinished);
    EXPECT_EQ(last.total, 14);    // files taken: 13 readable and broken.jpg
    EXPECT_EQ(last.current, 13);  // records paired: the readable ones

    int phase = 0;  // 0 scan, 1 hash, 2 compare, 3 finished
    int willBegin = 0, finished = 0, failed = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
        const treport& r = seen[i];
        switch (r.state) {
        case csScanning:
            EXPECT_EQ(phase, 0) << i;
            EXPECT_FALSE(r.file.empty());
            break;
        case csHashProgress:
            EXPECT_LE(phase, 1) << i;
            phase = 1;
            EXPECT_EQ(r.total, 14);
            break;
        case csLoadFailed:
            EXPECT_LE(phase, 1) << i;
            EXPECT_NE(r.file.find("variants/broken.jpg"), std::string::npos) << r.file;
            ++failed;
            break;
        case csWillBeginProgress:
            EXPECT_LE(phase, 1) << i;
            phase = 2;
            EXPECT_EQ(r.total, 14);  // hashed with progress, the broken file included
            ++willBegin;
            break;
        case csCompareProgress:
            EXPECT_EQ(phase, 2) << i;
            EXPECT_EQ(r.total, 13);  // hashed records
            break;
        case csFinished:
            phase = 3;
            ++finished;
            break;
        default:
            ADD_FAILURE() << "state " << r.state << " in an all-against-all search";
        }
    }
    EXPECT_EQ(willBegin, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(vexo_getHashedCount(0), 13);
}

TEST_F(SearchTest, SameFolderTwiceGivesNoSelfPairs)
{
    ASSERT_TRUE(search({ tree(), tree() + "/" }));
    waitIdle();
    for (const tfoundpair& pair : pairs())
        EXPECT_NE(pair.original, pair.duplicate);
    expectPairs(unorderedPairs(), expectedAllPairs());
}

// The to-compare folder's files are always the originals; the other folders
// are searched for the kinds it holds (pictures), so no video takes part.
TEST_F(SearchTest, ListMode)
{
    ASSERT_TRUE(search({ "-" + tree("/loop"), tree("/variants"), tree("/videos"), tree("/pictures") }, 3, 2));
    waitIdle();
    std::map<tnames, std::pair<int, int>> expected = {
        { { "tree/pictures/dune.jpg", "tree/variants/dune_copy.jpg" }, { 1000, 1000 } },
        { { "tree/pictures/storm.jpg", "tree/variants/storm_meta.jpg" }, { 1001, 1001 } },
        { { "tree/pictures/garden.jpg", "tree/variants/garden_q40.jpg" }, { 850, 999 } },
        { { "tree/pictures/garden.jpg", "tree/variants/garden_rot90.jpg" }, { 850, 999 } },
        { { "tree/pictures/wood.jpg", "tree/variants/wood_half.jpg" }, { 850, 999 } },
        { { "tree/pictures/ladybird.jpg", "tree/variants/ladybird_crop.jpg" }, { 850, 999 } },
    };
    expectPairs(unorderedPairs(), expected);
    for (const tfoundpair& pair : pairs())
        EXPECT_EQ(pair.original.compare(0, 14, "tree/pictures/"), 0) << pair.original;
    std::vector<treport> seen = reports();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().state, csFinished);
    EXPECT_EQ(seen.back().total, 7);  // the all-files list: the variants folder
    EXPECT_EQ(vexo_getHashedCount(1), 5);
    EXPECT_EQ(vexo_getHashedCount(0), 6);
}

// The other folders are searched for the kinds the to-compare list holds:
// videos only here, so the pictures folder adds nothing, and the two alike
// clips of the to-compare list are not paired with each other.
TEST_F(SearchTest, ListModeTakesTheKindsOfTheCompareList)
{
    ASSERT_TRUE(search({ tree("/pictures"), tree("/videos") }, 3, 1));
    waitIdle();
    EXPECT_TRUE(pairs().empty());
    std::vector<treport> seen = reports();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().state, csFinished);
    EXPECT_EQ(seen.back().total, 0);
    EXPECT_EQ(vexo_getHashedCount(1), 2);
}

// A to-compare folder inside a searched folder: its files are only in the
// to-compare list, so they never pair with themselves.
TEST_F(SearchTest, ListModeWithTheCompareFolderInside)
{
    ASSERT_TRUE(search({ tree("/pictures"), tree() }, 1, 0));
    waitIdle();
    std::map<tnames, int> found = unorderedPairs();
    for (const tfoundpair& pair : pairs()) {
        EXPECT_EQ(pair.original.compare(0, 14, "tree/pictures/"), 0) << pair.original;
        EXPECT_NE(pair.duplicate.compare(0, 14, "tree/pictures/"), 0) << pair.duplicate;
    }
    EXPECT_TRUE(found.count({ "tree/pictures/dune.jpg", "tree/variants/dune_copy.jpg" }));
    std::vector<treport> seen = reports();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().total, 7);  // the variants: the pictures folder is left out
}

// A search against given files: a file that does not exist enters the
// to-compare list and is reported unreadable.
TEST_F(SearchTest, AgainstGivenFiles)
{
    TWideStrings files;
    files.add(fileNameToWide(tree("/pictures/dune.jpg").c_str()));
    files.add(fileNameToWide(tree("/pictures/missing.jpg").c_str()));
    std::string variants = tree("/variants");
    const char* folders[] = { variants.c_str() };
    resetRecorder();
    ASSERT_TRUE(findimages_thread::initializeThreadsFindingEx(4, folders, 1, &files, onProgress, "", 3, false, -1,
                                                              nullptr));
    waitIdle();
    std::vector<tfoundpair> found = pairs();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].original, "tree/pictures/dune.jpg");
    EXPECT_EQ(found[0].duplicate, "tree/variants/dune_copy.jpg");
    bool reported = false;
    for (const treport& r : reports())
        reported = reported || (r.state == csLoadFailed && r.file == tree("/pictures/missing.jpg"));
    EXPECT_TRUE(reported);
}

// Sort only: the hashed list in hash order, equal hashes side by side, and
// the previous search's results kept.
TEST_F(SearchTest, SortOnlyKeepsResults)
{
    ASSERT_TRUE(search({ tree() }));
    waitIdle();
    size_t pairCount = pairs().size();
    ASSERT_GT(pairCount, 0u);
    ASSERT_TRUE(sortOnly({ tree() }));
    waitIdle();
    EXPECT_EQ(pairs().size(), pairCount);
    std::vector<treport> seen = reports();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().state, csFinished);
    EXPECT_EQ(seen.back().current, 0);

    tsearchstate& state = searchState();
    tautolock guard(state.hashedLock);
    const std::vector<tvexohashitem>& records = state.hashedAll;
    ASSERT_EQ(records.size(), 13u);
    std::map<std::string, size_t> position;
    for (size_t i = 0; i < records.size(); ++i) {
        position[relative(records[i].item.path)] = i;
        if (i == 0)
            continue;
        const timagehash& a = records[i - 1].hash;
        const timagehash& b = records[i].hash;
        EXPECT_TRUE(a.words[0] < b.words[0] || (a.words[0] == b.words[0] && a.words[1] >= b.words[1])) << i;
    }
    // An exact copy and a file with one more EXIF tag hash like their source.
    EXPECT_EQ(std::max(position["tree/pictures/dune.jpg"], position["tree/variants/dune_copy.jpg"]) -
                  std::min(position["tree/pictures/dune.jpg"], position["tree/variants/dune_copy.jpg"]),
              1u);
    EXPECT_EQ(std::max(position["tree/pictures/storm.jpg"], position["tree/variants/storm_meta.jpg"]) -
                  std::min(position["tree/pictures/storm.jpg"], position["tree/variants/storm_meta.jpg"]),
              1u);
}

// Files marked in the sorted list go to the trash, each once.
TEST_F(SearchTest, DeleteMarkedFiles)
{
    std::string dir = testsupport::testDir("deletemarked");
    testsupport::runProcess({ "rm", "-rf", dir + "/empty", dir + "/pictures", dir + "/xdg" });
    testsupport::runProcess({ "mkdir", "-p", dir + "/empty", dir + "/pictures", dir + "/xdg" });
    setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
    ASSERT_TRUE(sortOnly({ dir + "/empty" }));
    waitIdle();
    int deleted = -1;
    EXPECT_FALSE(vexo_deleteMarkedFiles(&deleted));
    EXPECT_EQ(deleted, 0);

    for (const char* name : { "a.jpg", "b.jpg", "c.jpg" })
        ASSERT_TRUE(photofixture::copyFile(tree("/pictures/dune.jpg"), dir + "/pictures/" + name));
    ASSERT_TRUE(sortOnly({ dir + "/pictures", dir + "/pictures/b.jpg" }));
    waitIdle();
    {
        tsearchstate& state = searchState();
        tautolock guard(state.hashedLock);
        ASSERT_EQ(state.hashedAll.size(), 3u) << "b.jpg listed twice is one file";
        // A second record of b.jpg, as the list would hold if it reached it twice.
        for (size_t i = 0; i < 3; ++i)
            if (std::string(fileNameToBytes(state.hashedAll[i].item.path).c_str()).find("/b.jpg") != std::string::npos)
                state.hashedAll.push_back(state.hashedAll[i]);
        ASSERT_EQ(state.hashedAll.size(), 4u);
        for (tvexohashitem& record : state.hashedAll)
            record.markedForDelete = strcmp16(record.item.path, u"") != 0 &&
                                     std::string(fileNameToBytes(record.item.path).c_str()).find("/b.jpg") !=
                                         std::string::npos;
    }
    EXPECT_TRUE(vexo_deleteMarkedFiles(&deleted));
    EXPECT_EQ(deleted, 1);
    // The first marked record of the path leaves the list; the second record
    // of the same path is not deleted twice and stays.
    EXPECT_EQ(vexo_getHashedCount(0), 3);
    EXPECT_FALSE(photofixture::exists(dir + "/pictures/b.jpg"));
    EXPECT_TRUE(photofixture::exists(dir + "/pictures/a.jpg"));
    EXPECT_TRUE(photofixture::exists(dir + "/xdg/Trash/files/b.jpg"));
    EXPECT_TRUE(photofixture::exists(dir + "/xdg/Trash/info/b.jpg.trashinfo"));
    unsetenv("XDG_DATA_HOME");
}

TEST_F(SearchTest, SameNameOnly)
{
    ASSERT_TRUE(search({ s_root + "/samename" }, 3 | VEXO_SEARCH_SAME_NAME));
    waitIdle();
    std::vector<tfoundpair> found = pairs();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(std::minmax(found[0].original, found[0].duplicate),
              std::minmax(std::string("samename/x/a.jpg"), std::string("samename/y/A.JPG")));
    std::vector<treport> seen = reports();
    EXPECT_EQ(seen.back().total, 2);  // b.jpg is cut before hashing

    // Without the flag all three pair.
    ASSERT_TRUE(search({ s_root + "/samename" }));
    waitIdle();
    EXPECT_EQ(pairs().size(), 3u);
}

TEST_F(SearchTest, StopDuringTheScan)
{
    stopOn(csScanning);
    ASSERT_TRUE(search({ tree() }));
    waitIdle();
    std::vector<treport> seen = reports();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().state, csFinished);
    EXPECT_LT(seen.back().total, 14);
    for (const treport& r : seen)
        EXPECT_NE(r.state, csWillBeginProgress);
    EXPECT_TRUE(pairs().empty());
}

// Stopped while hashing (at the unreadable file) or as the comparison
// begins: the search reports its end and confirms no pair.
TEST_F(SearchTest, StopDuringHashingAndComparing)
{
    for (int state : { int(csLoadFailed), int(csWillBeginProgress) }) {
        SCOPED_TRACE(state);
        stopOn(state);
        ASSERT_TRUE(search({ tree() }));
        waitIdle();
        std::vector<treport> seen = reports();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().state, csFinished);
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [state](const treport& r) { return r.state == state; }));
        for (const treport& r : seen)
            EXPECT_NE(r.state, csCompareProgress);
        EXPECT_TRUE(pairs().empty());
    }
}

// A second run of the same search scores nothing again: every score comes
// from the compare cache.
TEST_F(SearchTest, SecondRunUsesTheCompareCache)
{
    ASSERT_TRUE(search({ tree("/pictures"), tree("/variants") }));
    waitIdle();
    std::map<tnames, int> first = unorderedPairs();
    ASSERT_TRUE(search({ tree("/pictures"), tree("/variants") }));
    waitIdle();
    EXPECT_EQ(vexo_getSearchStats().scored, 0);
    EXPECT_EQ(unorderedPairs(), first);
}

// A start while a search runs stops it first; only the new search's
// results remain.
// What the window shows instead of an empty result: a listed folder that is
// missing or cannot be read, and a compare index outside the folder list.
TEST_F(SearchTest, EntriesThatCannotBeSearchedAreReported)
{
    struct tnotice {
        tloglevel level;
        std::string text, path;
    };
    std::mutex mutex;
    std::vector<tnotice> notices;
    vexo_setLogNotifier(new zarn::tNotifyFunction<void, tloglevel, const TAnsiString&, const TWideString&>(
        [&](tloglevel level, const TAnsiString& text, const TWideString& path) {
            std::lock_guard<std::mutex> guard(mutex);
            notices.push_back({ level, text.c_str(), fileNameToBytes(path).c_str() });
        }));
    std::string missing = s_data + "/missing", loop = s_data + "/loop";
    unlink(loop.c_str());
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    ASSERT_TRUE(search({ tree("/pictures"), missing, loop + "/", s_data + "/nothing/*.jpg" }, 3, 9));
    waitIdle();
    vexo_setLogNotifier(nullptr);
    unlink(loop.c_str());
    std::set<std::string> reported;
    for (const tnotice& notice : notices) {
        EXPECT_EQ(notice.level, llError) << notice.text;
        EXPECT_FALSE(notice.text.empty());
        reported.insert(notice.path);
    }
    EXPECT_EQ(reported, (std::set<std::string> { "", missing, loop + "/", s_data + "/nothing/*.jpg" }));
    EXPECT_EQ(notices.size(), 4u);
}

TEST_F(SearchTest, StartWhileRunning)
{
    ASSERT_TRUE(search({ tree() }));
    ASSERT_TRUE(search({ s_root + "/samename" }));
    waitIdle();
    for (const tfoundpair& pair : pairs())
        EXPECT_EQ(pair.original.compare(0, 9, "samename/"), 0) << pair.original;
    EXPECT_EQ(pairs().size(), 3u);
}

} // namespace
