// Which files a search takes: the classification of files, the excluded
// extensions, and the folder walk (links, trash folders, sizes, patterns).

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "support/testprocess.h"
#include "vexolib/search/findimages_impl.h"
#include "vexolib/vexokelmadapter.h"
#include "vexolib/vexolib.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"

namespace {

// The kind comes from what follows the last dot of the last path component, with case ignored. So
// "x.jpg.txt" is no picture, a dot in a folder name does not count, and ".jpg" alone is enough.
TEST(FileKinds, PicturesAndVideos)
{
    struct {
        const char16_t* path;
        bool picture, video;
    } cases[] = {
        { u"/a/x.jp", false, false },       { u"/a/x.JPEG", true, false },   { u"/a/x.jpeg", true, false },
        { u"/a/x.ts", false, true },        { u"/a/x.Mp4", false, true },    { u"/a/x.heic", true, false },
        { u"/a/x.", false, false },         { u"/a.jpg/x", false, false },   { u"/a/x.txt", false, false },
        { u"/a/x.jpg.txt", false, false },  { u"/a/x.txt.png", true, false }, { u"/a/.jpg", true, false },
        // A backslash is a name character here, not a separator.
        { u"/a/b\\c.jpg", true, false },
    };
    for (const auto& c : cases) {
        // Both questions are put to each path, so an extension that slipped into the other kind's
        // list would show up too.
        EXPECT_EQ(isImageFile(c.path), c.picture) << fileNameToBytes(c.path).c_str();
        EXPECT_EQ(isVideoFile(c.path), c.video) << fileNameToBytes(c.path).c_str();
    }
}

// A .dat extension says nothing about the kind, so the content decides. Both files carry the same
// extension, and only their bytes can account for the different answers.
TEST(FileKinds, DatFilesAreSniffed)
{
    vexo_useKelmImageServices();
    std::string dir = testsupport::testDir("filekinds");
    // A plain PNG named .dat, and bytes that are nothing.
    std::string png = "\x89PNG\r\n\x1a\n";
    // The length is given because the literal contains NUL bytes and would otherwise end at the
    // first one. It is 4 bytes of chunk length, 4 of type and 13 of header data. The file stops
    // there, without checksum or pixels, so recognition must work from the header.
    png += std::string("\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0", 21);
    ASSERT_TRUE(testsupport::writeFile(dir + "/p.dat", png));
    ASSERT_TRUE(testsupport::writeFile(dir + "/n.dat", std::string(64, 'x')));
    TWideString p = fileNameToWide((dir + "/p.dat").c_str());
    TWideString n = fileNameToWide((dir + "/n.dat").c_str());
    EXPECT_TRUE(isImageFile(p.c_str()));
    EXPECT_FALSE(isVideoFile(p.c_str()));
    EXPECT_FALSE(isImageFile(n.c_str()));
    EXPECT_FALSE(isVideoFile(n.c_str()));
}

TEST(SearchSettings, HammingLimitFollowsTheMinimumSimilarity)
{
    // The limit falls as the minimum rises: 20 at 85, 13 at 90 and 0 at 100. Downwards it stops at
    // 38, which 71, 70 and 0 all give.
    struct {
        int minsim, limit;
    } cases[] = { { 85, 20 }, { 71, 38 }, { 70, 38 }, { 100, 0 }, { 90, 13 }, { 0, 38 } };
    for (const auto& c : cases)
        EXPECT_EQ(vexo_hammingLimitFor(c.minsim), c.limit) << c.minsim;
}

// The setter returns 1 when the position changes and 0 when it already had that value. The last
// call also leaves the position at 500.
TEST(SearchSettings, VideoGrabPosition)
{
    // From a known position: other tests of the process move it.
    vexo_setVideoGrabFramePosTime(500);
    EXPECT_EQ(vexo_setVideoGrabFramePosTime(500), 0);
    EXPECT_EQ(vexo_setVideoGrabFramePosTime(1000), 1);
    EXPECT_EQ(vexo_setVideoGrabFramePosTime(1000), 0);
    EXPECT_EQ(vexo_setVideoGrabFramePosTime(500), 1);
}

// The setting is a number and not a bool: 2 turns the cache database off and 1 turns it on.
TEST(SearchSettings, CacheDatabaseSwitch)
{
    // Holds only while nothing earlier in the process has switched it off, which is why the test
    // ends with it on again.
    EXPECT_TRUE(vexo_usesCacheDb());
    vexo_setUseCacheDb(2);
    EXPECT_FALSE(vexo_usesCacheDb());
    vexo_setUseCacheDb(1);
    EXPECT_TRUE(vexo_usesCacheDb());
}

TEST(SearchSettings, ExcludedExtensions)
{
    // A reference to the process-wide state: removeExcludedExts receives only the list and finds
    // the exclusions there.
    tsearchstate& state = searchState();
    // List entries stand between spaces, with a dot and in upper case, while exclusions are bare
    // and in either case. A whole entry must match, so "jpg" removes .JPG and leaves .JPEG. Empty
    // parts between semicolons remove nothing, and the outer spaces survive.
    struct {
        const char16_t* excluded;
        const char16_t* list;
        const char16_t* expected;
    } cases[] = {
        { u"gif;Psd", u" .JPG .GIF .HEIC .PSD .TIF ", u" .JPG .HEIC .TIF " },
        { u"", u" .JPG .GIF ", u" .JPG .GIF " },
        { u";;jpg;", u" .JPG .JPEG ", u" .JPEG " },
        { u"mp4", u" .JPG .GIF ", u" .JPG .GIF " },
    };
    for (const auto& c : cases) {
        state.excludedExts = c.excluded;
        TWideString list(c.list);
        removeExcludedExts(list);
        EXPECT_TRUE(list == c.expected) << fileNameToBytes(list).c_str();
    }
    // The last row leaves "mp4" behind, which would otherwise apply to later searches in this
    // process.
    state.excludedExts.clear();
}

// Walks real folder trees. A test creates files with make(), runs walk() on an entry and compares
// the paths relative to the tree.
class FolderWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder per test: CTest runs the tests of this fixture at the same time.
        m_root = testsupport::testDir(std::string("folderwalk.")
                                      + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by an earlier run would turn up in the walk, and symlink or mkfifo would fail
        // on names that exist. The tree itself is created by the first make().
        testsupport::runProcess({ "rm", "-rf", m_root + "/tree" });
        m_tree = m_root + "/tree";
        g_min_file_size_kb = 10;
    }
    // Runs even after a failed assertion, so neither the size limit nor the variable leaks into
    // another test.
    void TearDown() override
    {
        g_min_file_size_kb = 10;
        unsetenv("XDG_DATA_HOME");
    }

    void make(const std::string& relative, size_t size)
    {
        std::string path = m_tree + "/" + relative;
        testsupport::runProcess({ "mkdir", "-p", path.substr(0, path.rfind('/')) });
        // A failed ASSERT in a helper returns from the helper only; the test itself goes on.
        ASSERT_TRUE(testsupport::writeFile(path, std::string(size, 'x')));
    }

    // A folder entry ends in '/' and comes with a pattern. A single file, or a wildcard inside the
    // entry, comes with a null pattern. The set makes the order irrelevant but would also hide a
    // file found twice.
    std::set<std::string> walk(const std::string& entry, const char16_t* pattern,
                               const char16_t* extensions = kPictureExtensions)
    {
        std::vector<tvexoitem*> found;
        findFilesInFolder(found, nullptr, fileNameToWide(entry.c_str()), pattern, TWideString(extensions));
        std::set<std::string> names;
        for (tvexoitem* item : found) {
            std::string path = fileNameToBytes(item->path).c_str();
            names.insert(path.substr(m_tree.size() + 1));
            EXPECT_GT(item->size, 0);
            EXPECT_GT(item->time, 0u);
            // The found items belong to the caller.
            delete item;
        }
        return names;
    }

    std::string m_root;
    std::string m_tree;
};

// The limit of 10 means 10,000 bytes, inclusive: 10000 is taken and 9999 is not.
TEST_F(FolderWalkTest, TakesPicturesOfTheMinimumSize)
{
    make("big.jpg", 20000);
    make("exact.JPG", 10000);
    make("small.jpg", 9999);
    make("empty.jpg", 0);
    make("notes.txt", 20000);
    make("noext", 20000);
    make("sub/deeper/x.png", 12000);
    EXPECT_EQ(walk(m_tree + "/", u"*"), std::set<std::string>({ "big.jpg", "exact.JPG", "sub/deeper/x.png" }));
    // Without a minimum small.jpg comes in, but the empty file still stays out.
    g_min_file_size_kb = 0;
    EXPECT_EQ(walk(m_tree + "/", u"*"),
              std::set<std::string>({ "big.jpg", "exact.JPG", "small.jpg", "sub/deeper/x.png" }));
    EXPECT_TRUE(walk(m_tree + "/", u"*", u"").empty());
}

TEST_F(FolderWalkTest, NeitherLinksNorSpecialFiles)
{
    make("a.jpg", 20000);
    // The link has a picture's name, so only its being a link can exclude it. The next two lead
    // back into the tree, where a walk that followed them would go round in circles.
    ASSERT_EQ(symlink("a.jpg", (m_tree + "/link.jpg").c_str()), 0);
    ASSERT_EQ(symlink(".", (m_tree + "/loop").c_str()), 0);
    ASSERT_EQ(symlink(m_tree.c_str(), (m_tree + "/up").c_str()), 0);
    ASSERT_EQ(mkfifo((m_tree + "/pipe.jpg").c_str(), 0600), 0);
    EXPECT_EQ(walk(m_tree + "/", u"*"), std::set<std::string>({ "a.jpg" }));
    // A link given as the entry itself is not taken either.
    EXPECT_TRUE(walk(m_tree + "/link.jpg", nullptr).empty());
    // The same call on the real file succeeds, so the empty result above is due to the link and
    // not to the null pattern.
    EXPECT_EQ(walk(m_tree + "/a.jpg", nullptr), std::set<std::string>({ "a.jpg" }));
}

TEST_F(FolderWalkTest, OneFileUnderManyPathsIsTakenOnce)
{
    make("real/a.jpg", 20000);
    make("real/sub/b.jpg", 20000);
    ASSERT_EQ(link((m_tree + "/real/a.jpg").c_str(), (m_tree + "/real/hard.jpg").c_str()), 0);
    ASSERT_EQ(symlink("real", (m_tree + "/alias").c_str()), 0);
    // Shared by the four walks, so that a later one recognises the folders and files of an earlier
    // one.
    tscanseen seen;
    std::vector<tvexoitem*> found;
    // Four spellings of one folder. The first one met gives the items their paths.
    for (const std::string& entry : { m_tree + "/real/", m_tree + "/real/./", m_tree + "/alias/", "/" + m_tree + "/real/" })
        findFilesInFolder(found, nullptr, fileNameToWide(entry.c_str()), u"*", TWideString(kPictureExtensions), &seen);
    std::vector<std::string> names;
    for (tvexoitem* item : found) {
        names.push_back(std::string(fileNameToBytes(item->path).c_str()).substr(m_tree.size() + 1));
        delete item;
    }
    // A vector this time, so repeats and order count. Of the two hard-linked names the first one
    // reached is kept, so a.jpg must come before hard.jpg.
    EXPECT_EQ(names, (std::vector<std::string> { "real/a.jpg", "real/sub/b.jpg" }));
    // Only real and real/sub are recorded; the other spellings add no folder.
    EXPECT_EQ(seen.folders.size(), 2u);
}

TEST_F(FolderWalkTest, TrashFoldersAreSkipped)
{
    make("keep.jpg", 20000);
    make("$RECYCLE.BIN/r.jpg", 20000);
    // Trash names are matched with case, so this spelling is an ordinary folder, as is .Trash-x
    // below, whose suffix is not a number.
    make("$Recycle.Bin/walked.jpg", 20000);
    make(".Trash/t.jpg", 20000);
    make(".Trash-1000/files/t.jpg", 20000);
    make(".Trash-x/walked.jpg", 20000);
    make("home/Trash/files/t.jpg", 20000);
    make("home/other/walked.jpg", 20000);
    // This makes home/Trash the user's trash folder. It must be set before the walk, and
    // home/other shows that the rest of that folder is still searched.
    setenv("XDG_DATA_HOME", (m_tree + "/home").c_str(), 1);
    EXPECT_EQ(walk(m_tree + "/", u"*"), std::set<std::string>({ "keep.jpg", "$Recycle.Bin/walked.jpg",
                                                               ".Trash-x/walked.jpg", "home/other/walked.jpg" }));
}

TEST_F(FolderWalkTest, PatternEntriesMatchTheirFolderOnly)
{
    make("a.JPG", 20000);
    make("b.jpg", 20000);
    make("c.png", 20000);
    // A folder whose own name fits *.jpg: it is neither taken as a file nor entered.
    make("x.jpg/inside.jpg", 20000);
    make("sub/d.jpg", 20000);
    EXPECT_EQ(walk(m_tree + "/*.jpg", nullptr), std::set<std::string>({ "a.JPG", "b.jpg" }));
    EXPECT_EQ(walk(m_tree + "/?.png", nullptr), std::set<std::string>());  // '?' is no wildcard without '*'
    EXPECT_EQ(walk(m_tree + "/*", nullptr), std::set<std::string>({ "a.JPG", "b.jpg", "c.png" }));
    EXPECT_TRUE(walk(m_tree + "/missing", nullptr).empty());
    EXPECT_TRUE(walk(m_tree + "/missing/", u"*").empty());
}

} // namespace
