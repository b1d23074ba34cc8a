// The folder walk against Python's os.walk and fnmatch.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "files_test_helpers.h"
#include "zarn_common/tfileutils.h"

using namespace filestest;

namespace {

// Regular files under the root whose upper-cased name matches an upper-cased
// pattern; no link followed, none reported. Paths come out as hex lines.
const char* kOracle = R"PY(
import fnmatch, os, stat, sys
root = os.fsencode(sys.argv[1])
patterns = [p.upper() for p in os.fsencode(sys.argv[2]).split(b';')] if sys.argv[2] else [b'*']
for folder, dirs, files in os.walk(root, followlinks=False):
    for name in files:
        path = os.path.join(folder, name)
        if not stat.S_ISREG(os.lstat(path).st_mode):
            continue
        if any(fnmatch.fnmatchcase(name.upper(), p) for p in patterns):
            print(path.hex())
)PY";

// Runs the script on the same root and patterns and returns one hex string per file. Hex keeps
// names with odd or invalid UTF-8 bytes in one piece on their line, and a multiset keeps
// duplicates, so a file reported twice would not go unnoticed.
std::multiset<std::string> oracle(const std::string& root, const std::string& patterns)
{
    const tprogramresult result = runProgram({ "python3", "-c", kOracle, root, patterns });
    EXPECT_EQ(result.exitCode, 0);
    std::multiset<std::string> out;
    size_t start = 0;
    while (start < result.output.size()) {
        // Relies on print ending each path with LF, so end is a real position and start moves past
        // it.
        const size_t end = result.output.find('\n', start);
        out.insert(result.output.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Runs one search to its end and returns the paths as bytes, in the order the callback received
// them.
std::vector<std::string> walk(const std::string& start, const char* patterns)
{
    std::vector<std::string> out;
    tfileutils::searchFiles(
        [&out](const char16_t* path, const tfileinfo& info) {
            out.push_back(bytesOf(path));
            // 1 asks for the next file; CallbackAnswersSteerTheWalk covers the answers 0 and 2.
            return 1;
        },
        wide(start).c_str(), patterns);
    return out;
}

// Brings found paths into the form oracle() returns. toHex must give the same lower-case digits as
// Python's bytes.hex(), or nothing would compare equal.
std::multiset<std::string> hexSet(const std::vector<std::string>& paths)
{
    std::multiset<std::string> out;
    for (const std::string& p : paths) out.insert(toHex(p));
    return out;
}

// Builds a small tree anew for each test: plain files, awkward names, and entries that have a
// matching name but are not regular files. Tests may therefore add entries of their own, as the
// hard link test does.
class FileSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string r = m_tmp / "root";
        // The empty string makes the root itself and has to come first, since mkdir creates one
        // level only; parents precede their children for the same reason. Sub2.JPG is a folder
        // whose name looks like a picture, to catch a search that applies file patterns to
        // folders.
        for (const char* folder : { "", "/sub1", "/sub1/deep", "/empty", "/Sub2.JPG" })
            ASSERT_EQ(mkdir((r + folder).c_str(), 0755), 0);
        // Each file holds its own relative path as content, so its size is the length of that
        // path. FileInfoOfReportedFiles depends on this.
        for (const char* file : { "/a.jpg", "/B.Png", "/c.txt", "/noext", "/dot.", "/sub1/d.JPG", "/sub1/e.png",
                                  "/sub1/f.gif", "/sub1/deep/g.jpg", "/Sub2.JPG/h.jpeg",
                                  "/we\\ird:name*?.jpg", "/space name.jpg", "/\xe4\xb8\xad\xe6\x96\x87.jpg",
                                  "/bad\xff\xfe.jpg" })
            writeBytes(r + file, file);
        // The links give a walk that follows them three ways to go wrong: sub1 seen twice, and two
        // cycles back to the root through loop and sub1/back. linkfile.jpg and fifo.jpg match
        // *.jpg but must stay out because of their type.
        ASSERT_EQ(symlink("sub1", (r + "/link_to_sub1").c_str()), 0);
        ASSERT_EQ(symlink(".", (r + "/loop").c_str()), 0);
        ASSERT_EQ(symlink("..", (r + "/sub1/back").c_str()), 0);
        ASSERT_EQ(symlink("a.jpg", (r + "/linkfile.jpg").c_str()), 0);
        ASSERT_EQ(mkfifo((r + "/fifo.jpg").c_str(), 0600), 0);
        m_root = r;
    }

    ttempfolder m_tmp;
    // Has no slash at the end; the tests append paths that begin with one.
    std::string m_root;
};

} // namespace

// The pattern lists cover the empty list (every file), letter case, several patterns, an empty
// pattern between two semicolons, a one-character stem and non-ASCII bytes. The comparison ignores
// order.
TEST_F(FileSearch, SameFilesAsPythonWalk)
{
    for (const char* patterns : { "", "*.jpg", "*.JPG;*.PNG", "*.jpg;;*.txt", "?.*", "*\xe4\xb8\xad*" }) {
        SCOPED_TRACE(patterns);
        const std::vector<std::string> found = walk(m_root, patterns);
        EXPECT_EQ(hexSet(found), oracle(m_root, patterns));
        for (const std::string& path : found) {
            // lstat looks at the entry itself, so a reported link would fail the check below
            // instead of passing as its target.
            struct stat st {};
            EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
        }
    }
}

TEST_F(FileSearch, ReportsOnlyRegularFilesAndRoundTripsNames)
{
    // The slash at the end of the start path must not be doubled: the names below are expected
    // with a single one after the root.
    const std::vector<std::string> found = walk(m_root + "/", "");
    const std::set<std::string> names(found.begin(), found.end());
    EXPECT_EQ(names.size(), found.size()); // no file twice through a link
    for (const char* expected : { "/we\\ird:name*?.jpg", "/space name.jpg", "/\xe4\xb8\xad\xe6\x96\x87.jpg",
                                  "/bad\xff\xfe.jpg", "/sub1/deep/g.jpg" })
        EXPECT_EQ(names.count(m_root + expected), 1u) << expected;
    // The first two have the wrong type; the last two could only appear if a folder link had been
    // entered.
    for (const char* absent : { "/linkfile.jpg", "/fifo.jpg", "/link_to_sub1/d.JPG", "/loop/a.jpg" })
        EXPECT_EQ(names.count(m_root + absent), 0u) << absent;
}

TEST_F(FileSearch, FileInfoOfReportedFiles)
{
    int calls = 0;
    tfileutils::searchFiles(
        [&](const char16_t* path, const tfileinfo& info) {
            // Counted because the expectations in here would pass unnoticed if the callback never
            // ran.
            ++calls;
            EXPECT_EQ(info.kind, 1);
            // The fixture wrote the path itself into the file, so 16 bytes are expected.
            EXPECT_EQ(info.size, static_cast<int64_t>(strlen("/sub1/deep/g.jpg")));
            EXPECT_GT(info.lastWriteTime, 0);
            return 1;
        },
        wide(m_root + "/sub1/deep").c_str(), "g.jpg");
    EXPECT_EQ(calls, 1);
}

TEST_F(FileSearch, NamesWithoutExtension)
{
    // "*." selects names without an extension: "noext", which has no dot at all, and "dot.", with
    // nothing after it. Python's fnmatch would demand the dot, so the expected list is written out
    // here.
    std::vector<std::string> found = walk(m_root, "*.");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string> { m_root + "/dot.", m_root + "/noext" }));
}

TEST_F(FileSearch, CallbackAnswersSteerTheWalk)
{
    std::vector<std::string> seen;
    const int stopped = tfileutils::searchFiles(
        [&](const char16_t* path, const tfileinfo&) {
            seen.push_back(bytesOf(path));
            // 0 ends the whole search, and searchFiles then returns 1; a search that runs to its
            // end returns 0.
            return 0;
        },
        wide(m_root).c_str(), "");
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(seen.size(), 1u);

    // 2 on the first file of sub1 skips the rest of sub1 (deep included), not the parent.
    seen.clear();
    const int finished = tfileutils::searchFiles(
        [&](const char16_t* path, const tfileinfo&) {
            seen.push_back(bytesOf(path));
            // This works only if sub1's own files come before those of deep. Were g.jpg first, its
            // 2 would apply to deep and the count below would be wrong.
            return seen.back().find("/sub1/") != std::string::npos ? 2 : 1;
        },
        wide(m_root).c_str(), "");
    EXPECT_EQ(finished, 0);
    const auto inSub1 = std::count_if(seen.begin(), seen.end(),
                                      [](const std::string& p) { return p.find("/sub1/") != std::string::npos; });
    EXPECT_EQ(inSub1, 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), m_root + "/sub1/deep/g.jpg"), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), m_root + "/space name.jpg"), 1);
}

TEST_F(FileSearch, StartPatternsAndListFiles)
{
    // A wildcard in the last part filters the start folder's entries; a folder
    // that matches is walked whole.
    std::vector<std::string> found = walk(m_root + "/*.JPG", "");
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected { m_root + "/Sub2.JPG/h.jpeg",
                                        m_root + "/a.jpg",
                                        m_root + "/bad\xff\xfe.jpg",
                                        m_root + "/space name.jpg",
                                        m_root + "/we\\ird:name*?.jpg",
                                        m_root + "/\xe4\xb8\xad\xe6\x96\x87.jpg" };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(walk(m_root + "/a.jpg", ""), (std::vector<std::string> { m_root + "/a.jpg" }));
    EXPECT_TRUE(walk(m_root + "/missing", "").empty());
    EXPECT_TRUE(walk(m_root + "/empty", "").empty());

    // The old entry must be gone afterwards: listFiles replaces the content of the vector.
    std::vector<TWideString> listed { TWideString(u"stale") };
    tfileutils::listFiles(listed, wide(m_root + "//sub1").c_str(), "*.png;*.gif");
    // The result is not sorted here, so the order e.png, f.gif is part of what is checked, as is
    // the reduction of "//" to one slash.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(bytesOf(listed[0]), m_root + "/sub1/e.png");
    EXPECT_EQ(bytesOf(listed[1]), m_root + "/sub1/f.gif");
}

TEST_F(FileSearch, FolderPredicateDecidesWhichFoldersAreWalked)
{
    struct tcase {
        const char* name;
        // Asked for each folder before it is walked, the start folder included; false leaves out
        // the folder with everything below it.
        std::function<bool(const tfolderentry&)> enter;
        std::vector<std::string> expected; // relative to the root, sorted
    };
    const std::vector<std::string> top { "/B.Png", "/a.jpg", "/bad\xff\xfe.jpg", "/c.txt", "/dot.", "/noext",
                                         "/space name.jpg", "/we\\ird:name*?.jpg", "/\xe4\xb8\xad\xe6\x96\x87.jpg" };
    // Adds the root's own files, which are reported whenever the start folder is entered, and
    // sorts the whole list as the found paths are sorted.
    auto plus = [&top](std::vector<std::string> more) {
        more.insert(more.end(), top.begin(), top.end());
        std::sort(more.begin(), more.end());
        return more;
    };
    const std::vector<tcase> cases {
        { "every folder", [](const tfolderentry&) { return true; },
          plus({ "/Sub2.JPG/h.jpeg", "/sub1/d.JPG", "/sub1/deep/g.jpg", "/sub1/e.png", "/sub1/f.gif" }) },
        { "start folder only", [](const tfolderentry& f) { return f.depth == 0; }, plus({}) },
        { "not by name", [](const tfolderentry& f) { return std::string(f.name) != "deep"; },
          plus({ "/Sub2.JPG/h.jpeg", "/sub1/d.JPG", "/sub1/e.png", "/sub1/f.gif" }) },
        { "not the start folder", [](const tfolderentry&) { return false; }, {} },
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> found;
        tfileutils::searchFiles(
            [&](const char16_t* path, const tfileinfo&) {
                found.push_back(bytesOf(path).substr(m_root.size()));
                return 1;
            },
            wide(m_root).c_str(), "", c.enter);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.expected);
    }
}

TEST_F(FileSearch, FolderPredicateSeesPathNameDepthAndIdentity)
{
    std::vector<std::string> folders;
    tfileutils::searchFiles([](const char16_t*, const tfileinfo&) { return 1; }, wide(m_root + "/sub1").c_str(), "",
                            [&](const tfolderentry& f) {
                                struct stat st {};
                                EXPECT_EQ(stat(bytesOf(f.path).c_str(), &st), 0);
                                EXPECT_EQ(f.device, static_cast<uint64_t>(st.st_dev));
                                EXPECT_EQ(f.inode, static_cast<uint64_t>(st.st_ino));
                                // Joined into one string, so a single comparison checks path,
                                // name, depth and the order of the calls.
                                folders.push_back(bytesOf(f.path) + "|" + f.name + "|" + std::to_string(f.depth));
                                return true;
                            });
    // The start folder comes first with an empty name and depth 0, paths end in a slash, and the
    // link sub1/back is not offered.
    EXPECT_EQ(folders, (std::vector<std::string> { m_root + "/sub1/||0", m_root + "/sub1/deep/|deep|1" }));
}

TEST_F(FileSearch, ReportedFilesCarryTheirIdentity)
{
    // A hard link is a second name for the same inode, so both names are reported as regular files
    // and only device and inode show that they are one file.
    ASSERT_EQ(link((m_root + "/a.jpg").c_str(), (m_root + "/sub1/hard.jpg").c_str()), 0);
    std::map<std::string, std::pair<uint64_t, uint64_t>> ids;
    tfileutils::searchFiles(
        [&](const char16_t* path, const tfileinfo& info) {
            ids[bytesOf(path).substr(m_root.size())] = { info.device, info.inode };
            return 1;
        },
        wide(m_root).c_str(), "");
    struct stat st {};
    ASSERT_EQ(stat((m_root + "/a.jpg").c_str(), &st), 0);
    // Compared with stat first: two entries missing from the map would both read as zeros and be
    // equal in the next check.
    EXPECT_EQ(ids["/a.jpg"], std::make_pair(uint64_t(st.st_dev), uint64_t(st.st_ino)));
    EXPECT_EQ(ids["/sub1/hard.jpg"], ids["/a.jpg"]);
    EXPECT_NE(ids["/c.txt"], ids["/a.jpg"]);
}
