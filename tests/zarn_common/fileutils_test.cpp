// Path parts, relative paths, folder creation, file facts, whole files and
// the file manager's command lines.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "files_test_helpers.h"
#include "support/scopedenv.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/twidestring.h"

using namespace filestest;

namespace {

// Gives null a text of its own, so that "no result" and an empty result differ, and lets EXPECT_EQ
// compare contents instead of pointers.
std::string narrow(const char* text) { return text ? std::string(text) : std::string("(null)"); }

std::string narrow(const char16_t* text) { return text ? bytesOf(text) : std::string("(null)"); }

using tenvironment = testsupport::scopedEnv;

} // namespace

// Pins the narrow path functions on one table. In the first row getFileName keeps the slash of
// "/abc", while extractFileName drops it.
TEST(FilePathParts, NarrowNameDirAndExtension)
{
    struct tcase {
        const char* path;
        const char* name;
        const char* extracted;
        const char* dir;
        const char* ext;
    } cases[] = {
        { "/abc", "/abc", "abc", "/", nullptr },
        { "a/b/c.txt", "c.txt", "c.txt", "a/b/", "txt" },
        { "a\\b.jpg", "a\\b.jpg", "a\\b.jpg", "", "jpg" }, // '\' is a name character
        { "c:d.png", "c:d.png", "c:d.png", "", "png" },
        { "x/a.b.", "a.b.", "a.b.", "x/", "b." },          // the final dot is stepped over
        { "dir.x/file", "file", "file", "dir.x/", nullptr },
        { "noext", "noext", "noext", "", nullptr },
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(narrow(tfileutils::getFileName(c.path)), narrow(c.name));
        EXPECT_EQ(narrow(tfileutils::extractFileName(c.path)), narrow(c.extracted));
        EXPECT_EQ(std::string(tfileutils::getFileDir(c.path).c_str()), c.dir);
        EXPECT_EQ(narrow(tfileutils::getFileExt(c.path)), narrow(c.ext));
        // Paths have no drive part here, so even "c:d.png" gives an empty drive.
        EXPECT_TRUE(tfileutils::getFileDrive(c.path).isEmpty());
    }
    // The cast chooses between the narrow and the wide overload; a bare nullptr would fit both.
    EXPECT_EQ(tfileutils::getFileName(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(tfileutils::extractFileName(static_cast<const char*>(nullptr)), nullptr);
}

// The wide functions differ from the narrow ones in two rows: "/abc" gives the name "abc", and
// "x/a.b." has no extension, where the narrow form gives "b.".
TEST(FilePathParts, WideNameDirAndExtension)
{
    struct tcase {
        const char16_t* path;
        const char16_t* name;
        const char16_t* dir;
        const char16_t* ext;
    } cases[] = {
        { u"/abc", u"abc", u"/", nullptr },
        { u"a/b/c.JPG", u"c.JPG", u"a/b/", u"JPG" },
        { u"x/a.b.", u"a.b.", u"x/", nullptr }, // unlike the narrow form
        { u"dir.x/file", u"file", u"dir.x/", nullptr },
        { u"a\\b:c.txt", u"a\\b:c.txt", u"", u"txt" },
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(narrow(c.path));
        EXPECT_EQ(narrow(tfileutils::getFileName(c.path)), narrow(c.name));
        EXPECT_EQ(narrow(tfileutils::getFileDir(c.path).c_str()), narrow(c.dir));
        EXPECT_EQ(narrow(tfileutils::getFileExt(c.path)), narrow(c.ext));
    }
    EXPECT_EQ(tfileutils::getFileName(static_cast<const char16_t*>(nullptr)), nullptr);
    EXPECT_TRUE(tfileutils::getFileDrive(u"C:/x").isEmpty());
}

// The base is a file, so its last part is dropped first. Then the shared leading folders go, and
// each base folder left over becomes one "../". From /a/b/c.xml to /a/d/e.png the folder a is
// shared and b is left, which gives "../d/e.png". A relative target that shares no first folder
// with the base is returned unchanged.
TEST(FilePathParts, RelativePaths)
{
    struct tcase {
        const char* base;
        const char* target;
        const char* expected;
    } cases[] = {
        { "/a/b/c.xml", "/a/b/d.png", "d.png" },
        { "/a/b/c.xml", "/a/d/e.png", "../d/e.png" },
        { "/a/b/c.xml", "/x.png", "../../x.png" },
        { "/a/b/c.xml", "/A/b/d.png", "../../A/b/d.png" }, // path identity is exact
        { "/a//b/c.xml", "/a/b//sub/d.png", "sub/d.png" },
        { "/a/b/c.xml", "rel/x.png", "rel/x.png" },        // different roots
        { "a/b/c.xml", "a/d.png", "../d.png" },
        { "a/b/c.xml", "q/d.png", "q/d.png" },
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " -> " + c.target);
        // The narrow, the TAnsiString and the wide entry points must all agree on every row.
        EXPECT_EQ(std::string(tfileutils::getRelativePath(c.base, c.target).c_str()), c.expected);
        EXPECT_EQ(std::string(tfileutils::makeRelativePath(TAnsiString(c.base), TAnsiString(c.target)).c_str()),
                  c.expected);
        const TWideString wideAnswer = tfileutils::getRelativePath(wide(c.base).c_str(), wide(c.target).c_str());
        EXPECT_EQ(bytesOf(wideAnswer), c.expected);
    }
    // A null on either side gives an empty string.
    EXPECT_TRUE(tfileutils::getRelativePath(static_cast<const char*>(nullptr), "x").isEmpty());
    EXPECT_TRUE(tfileutils::getRelativePath(u"/a/b", static_cast<const char16_t*>(nullptr)).isEmpty());
}

TEST(FileFolders, ForceCreateDirMakesEveryMissingLevel)
{
    ttempfolder tmp;
    ASSERT_EQ(mkdir((tmp / "x").c_str(), 0755), 0);
    // x exists already and must not count as a failure; the doubled slash and the one at the end
    // must not produce empty levels.
    EXPECT_TRUE(tfileutils::forceCreateDir((tmp / "x/y//z/").c_str()));
    struct stat st {};
    EXPECT_EQ(stat((tmp / "x/y/z").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Backslash and colon are ordinary name characters, so this makes a single folder below w.
    EXPECT_TRUE(tfileutils::forceCreateDir(wide(tmp / "w/\xe4\xb8\xad\\:x").c_str()));
    EXPECT_TRUE(exists(tmp / "w/\xe4\xb8\xad\\:x"));

    writeBytes(tmp / "file", "x");
    // A regular file stands where a folder is needed, so the level below it cannot be made.
    EXPECT_FALSE(tfileutils::forceCreateDir((tmp / "file/sub").c_str()));
    EXPECT_FALSE(tfileutils::forceCreateDir(""));
    EXPECT_FALSE(tfileutils::forceCreateDir(static_cast<const char*>(nullptr)));
    // The root gives false although it exists, so false does not always mean that the folder is
    // missing.
    EXPECT_FALSE(tfileutils::forceCreateDir("/"));
}

// A relative path has no leading slash to step over, so the first level could be lost. The working
// folder is process-wide, hence the change into the temporary folder and back.
TEST(FileFolders, ForceCreateDirOfRelativePathCreatesFirstLevel)
{
    ttempfolder tmp;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(chdir(tmp.path().c_str()), 0);
    // The result is kept until the old working folder is restored, so the checks run from there.
    const bool made = tfileutils::forceCreateDir("first/second");
    EXPECT_EQ(chdir(old), 0);
    EXPECT_TRUE(made);
    EXPECT_TRUE(exists(tmp / "first/second"));
}

TEST(FileFacts, GetFileInfoLooksAtTheEntryItself)
{
    ttempfolder tmp;
    writeBytes(tmp / "a.txt", "hello");
    ASSERT_EQ(mkdir((tmp / "dir").c_str(), 0755), 0);
    ASSERT_EQ(symlink("dir", (tmp / "link").c_str()), 0);
    // 2021-05-01 12:30:45.1234567 UTC
    const struct timespec times[2] = { { 1619872245, 123456700 }, { 1619872245, 123456789 } };
    ASSERT_EQ(utimensat(AT_FDCWD, (tmp / "a.txt").c_str(), times, 0), 0);

    tfileinfo info;
    ASSERT_EQ(tfileutils::getFileInfo(wide(tmp / "a.txt").c_str(), info), 1);
    EXPECT_EQ(info.kind, 1);
    EXPECT_EQ(info.size, 5);
    // Times count 100 ns steps from 1601; 11644473600 is the number of seconds from there to 1970.
    // The fraction is cut, not rounded: 123456789 ns gives 1234567 steps, the same as the access
    // time's 123456700 ns.
    EXPECT_EQ(info.lastWriteTime, (1619872245LL + 11644473600LL) * 10000000LL + 1234567);
    EXPECT_EQ(info.lastAccessTime, (1619872245LL + 11644473600LL) * 10000000LL + 1234567);
    EXPECT_GT(info.creationTime, info.lastWriteTime); // birth or change time: now

    ASSERT_EQ(tfileutils::getFileInfo(wide(tmp / "dir").c_str(), info), 1);
    EXPECT_EQ(info.kind, 2);
    ASSERT_EQ(tfileutils::getFileInfo(wide(tmp / "link").c_str(), info), 1);
    EXPECT_EQ(info.kind, 1); // the link, not the folder it names

    // The star is taken literally, and no file has that name, although a.txt would match it as a
    // pattern.
    EXPECT_EQ(tfileutils::getFileInfo(wide(tmp / "*.txt").c_str(), info), 0); // no wildcard expansion
    EXPECT_EQ(tfileutils::getFileInfo(wide(tmp / "missing").c_str(), info), 0);
    EXPECT_EQ(tfileutils::getFileInfo(static_cast<const char16_t*>(nullptr), info), 0);
}

TEST(FileFacts, SizeAndRights)
{
    ttempfolder tmp;
    writeBytes(tmp / "five", "12345");
    writeBytes(tmp / "empty", "");
    ASSERT_EQ(mkdir((tmp / "dir").c_str(), 0755), 0);
    // The flag is what tells a failure from an empty file, since the size is 0 in both cases. A
    // folder counts as a failure too.
    bool ok = false;
    EXPECT_EQ(tfileutils::getFileSize(wide(tmp / "five").c_str(), &ok), 5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(tfileutils::getFileSize(wide(tmp / "missing").c_str(), &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(tfileutils::getFileSize(wide(tmp / "dir").c_str(), &ok), 0);
    EXPECT_FALSE(ok);

    // True does not mean that the file exists: null, an empty name and a missing file all pass,
    // and among these cases only the folder is refused.
    EXPECT_TRUE(tfileutils::checkFileRights(static_cast<const char16_t*>(nullptr)));
    EXPECT_TRUE(tfileutils::checkFileRights(u""));
    EXPECT_TRUE(tfileutils::checkFileRights(wide(tmp / "missing").c_str()));
    EXPECT_TRUE(tfileutils::checkFileRights(wide(tmp / "empty").c_str()));
    EXPECT_TRUE(tfileutils::checkFileRights((tmp / "five").c_str()));
    EXPECT_FALSE(tfileutils::checkFileRights((tmp / "dir").c_str()));
}

TEST(WholeFiles, WriteAndReadBack)
{
    ttempfolder tmp;
    const TWideString path = wide(tmp / "data \xe4\xb8\xad.bin");
    // The explicit length keeps the NUL inside the text; without it the string would end after
    // "a".
    const std::string bytes("a\0b\xff", 4);
    EXPECT_EQ(mwriteFile(path.c_str(), bytes.data(), 4), 4);
    char* data = nullptr;
    ASSERT_EQ(mreadFile(path.c_str(), &data), 4);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, 4), bytes);
    // Two zero bytes follow the data and are not part of the returned length, so the buffer can be
    // read as a narrow or a wide text.
    EXPECT_EQ(data[4], 0);
    EXPECT_EQ(data[5], 0);
    // The caller owns the buffer and releases it with free, not delete.
    free(data);

    // Replacing leaves no temporary file behind and keeps the permission bits.
    ASSERT_EQ(chmod(bytesOf(path).c_str(), 0640), 0);
    EXPECT_EQ(mwriteFile(path.c_str(), "xy", 2), 2);
    EXPECT_EQ(readBytes(bytesOf(path)), "xy");
    struct stat st {};
    ASSERT_EQ(stat(bytesOf(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // -A also lists hidden names, so a leftover temporary file would show up. This has to run
    // before the next file is made in the same folder.
    EXPECT_EQ(runProgram({ "ls", "-A", tmp.path() }).output, "data \xe4\xb8\xad.bin\n");

    // No data and length 0 are a valid write that creates an empty file, not an error.
    EXPECT_EQ(mwriteFile(wide(tmp / "empty").c_str(), nullptr, 0), 0);
    EXPECT_TRUE(exists(tmp / "empty"));
}

TEST(WholeFiles, FailureCodes)
{
    ttempfolder tmp;
    // Starts as a non-null value, so the check below proves that a failed read resets the pointer.
    char* data = reinterpret_cast<char*>(1);
    writeBytes(tmp / "empty", "");
    // An empty file has its own code, -2, apart from -1 for a file that cannot be read and 0 for a
    // null path.
    EXPECT_EQ(mreadFile(wide(tmp / "empty").c_str(), &data), -2);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(mreadFile(wide(tmp / "missing").c_str(), &data), -1);
    EXPECT_EQ(mreadFile(static_cast<const char16_t*>(nullptr), &data), 0);
    ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(mreadFile(wide(tmp / "fifo").c_str(), &data), -1); // never blocks on a FIFO
    EXPECT_EQ(mwriteFile(u"", "x", 1), -1);
    // Missing parent folders are not created here; forceCreateDir has to be called first.
    EXPECT_EQ(mwriteFile(wide(tmp / "no/such/folder/f").c_str(), "x", 1), -2);
}

TEST(SystemFacts, DataFolderAndProcessors)
{
    {
        // The variable is changed for this block only, so the next block starts from the original
        // environment.
        tenvironment data("XDG_DATA_HOME", "/tmp/xdgdata");
        EXPECT_EQ(bytesOf(getCommonDataFolder()), "/tmp/xdgdata/dulkavon/");
    }
    {
        // A relative value is passed over, and the folder is then built from HOME.
        tenvironment data("XDG_DATA_HOME", "relative/ignored");
        tenvironment home("HOME", "/home/someone");
        EXPECT_EQ(bytesOf(getCommonDataFolder()), "/home/someone/.local/share/dulkavon/");
    }
    EXPECT_GE(getProcessorCount(), 1u);
    EXPECT_EQ(getProcessorCount(), getProcessorCount());
    EXPECT_NE(std::string(tfileutils::getFileName(bytesOf(tfileutils::getModuleFileName()).c_str())).find("zarn_common"),
              std::string::npos);
    // The text is made from errno, so it is set directly before the call, where nothing else can
    // change it.
    errno = ENOENT;
    EXPECT_EQ(std::string(getLastErrorText().c_str()), "error 2: No such file or directory");
}

TEST(FilePathParts, UpperExtension)
{
    const std::pair<const char16_t*, const char*> cases[] = {
        { u"a.jpg", "JPG" },           { u"/x/y/photo.JpEg", "JPEG" }, { u"a", "" },
        { u"a.", "" },                 { u"x.y/a", "" },               { u".hidden", "HIDDEN" },
        { u"a.tar.gz", "GZ" },         { u"a.\u00e9x", "\xc3\xa9X" },   { u"w\\x.png", "PNG" },
        { u"", "" },                   { nullptr, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        EXPECT_EQ(bytesOf(tfileutils::upperExtension(c.first)), c.second);
    }
}

TEST(WholeFiles, ReadFullyGathersShortReadsAndStopsAtTheEnd)
{
    // A pipe hands the bytes over in the pieces they were written in.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string text = "0123456789abcdefghij";
    // Writes pieces of 7, 7 and 6 bytes. All 20 fit into the pipe's buffer, so no reader is needed
    // yet.
    for (size_t at = 0; at < text.size(); at += 7)
        ASSERT_EQ(write(fds[1], text.data() + at, std::min<size_t>(7, text.size() - at)),
                  ssize_t(std::min<size_t>(7, text.size() - at)));
    // With the writing end still open, the 64-byte read below would wait for more instead of
    // reaching the end.
    close(fds[1]);
    struct tcase {
        size_t want;
        int64_t got;
    };
    char buffer[64] {};
    EXPECT_EQ(tfileutils::readFully(fds[0], buffer, 15), 15);
    EXPECT_EQ(std::string(buffer, 15), text.substr(0, 15));
    // 20 bytes less the 15 already read leave 5; a count below the request means the end, not an
    // error.
    EXPECT_EQ(tfileutils::readFully(fds[0], buffer, 64), 5); // the end comes first
    EXPECT_EQ(tfileutils::readFully(fds[0], buffer, 64), 0);
    close(fds[0]);
    EXPECT_EQ(tfileutils::readFully(-1, buffer, 4), -1);

    ttempfolder tmp;
    const std::string path = tmp / "f";
    writeBytes(path, text);
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const tcase atCases[] = { { 4, 4 }, { 64, 20 }, { 0, 0 } };
    // Offsets for the rows of atCases: 4 bytes at 10 give "abcd", 64 at 0 give all 20, and 0 at 5
    // give none.
    const int64_t offsets[] = { 10, 0, 5 };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tfileutils::readFullyAt(fd, buffer, atCases[i].want, offsets[i]), atCases[i].got);
        EXPECT_EQ(std::string(buffer, size_t(atCases[i].got)), text.substr(size_t(offsets[i]), size_t(atCases[i].got)));
    }
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0); // the position stays
    // An offset past the end gives 0, as at the end of the file, and not -1.
    EXPECT_EQ(tfileutils::readFullyAt(fd, buffer, 4, 100), 0);
    close(fd);
}
