// Deleting to the freedesktop.org trash, checked with trash-cli, and for good.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <set>

#include "files_test_helpers.h"
#include "zarn_common/tfiledelete.h"
#include "zarn_common/ttrash.h"
#include "zarn_common/twidestring.h"
#include "zarn_common/twidestrings.h"

using namespace filestest;

namespace {

// Returns the names in a folder without "." and "..", sorted because readdir promises no order. A
// folder that cannot be opened gives an empty result, the same as an empty folder.
std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (struct dirent* e = readdir(dir))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Original paths of the trash entries under `prefix`, as trash-list prints them.
std::set<std::string> trashListed(const std::string& prefix)
{
    // Its exit code is not looked at: it also scans the volume trashes, which
    // another test may be making or removing at the same time.
    const tprogramresult result = runProgram({ "trash-list" });
    std::set<std::string> out;
    size_t start = 0;
    while (start < result.output.size()) {
        const size_t end = result.output.find('\n', start);
        // Date and time take 10 + 1 + 8 + 1 = 20 characters, so the path starts at index 20. Lines
        // that are not longer than that hold no path and are ignored.
        const std::string line = result.output.substr(start, end - start);
        start = end + 1;
        // "YYYY-MM-DD hh:mm:ss /original/path"
        if (line.size() > 20 && line.compare(20, prefix.size(), prefix) == 0) out.insert(line.substr(20));
    }
    return out;
}

// The Path= of every .trashinfo in the folder, decoded to bytes by Python.
std::set<std::string> infoPaths(const std::string& infoFolder)
{
    // Printing the path as hex keeps one path per line even if it holds bytes that are not valid
    // text. Interpolation is off so that the percent escapes in Path= reach unquote_to_bytes
    // unchanged. The assertion makes Python exit with an error on a malformed date, which the exit
    // code check below reports.
    const char* script = R"PY(
import configparser, os, sys, urllib.parse
for name in sorted(os.listdir(sys.argv[1])):
    info = configparser.RawConfigParser(interpolation=None)
    info.read(os.path.join(sys.argv[1], name), encoding='utf-8')
    date = info['Trash Info']['DeletionDate']
    assert len(date) == 19 and date[10] == 'T', date
    print(urllib.parse.unquote_to_bytes(info['Trash Info']['Path']).hex())
)PY";
    const tprogramresult result = runProgram({ "python3", "-c", script, infoFolder });
    EXPECT_EQ(result.exitCode, 0);
    std::set<std::string> out;
    size_t start = 0;
    while (start < result.output.size()) {
        const size_t end = result.output.find('\n', start);
        out.insert(fromHex(result.output.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

// Gives each test its own home trash by pointing XDG_DATA_HOME into a temporary folder, so the
// trash of the user running the tests is not touched. The "data" folder itself is not created
// here: the code under test has to make it, and some tests check that it was not made at all.
class Trash : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", (m_tmp / "data").c_str(), 1);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // work folder.
        ASSERT_EQ(mkdir((m_tmp / "work").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((m_tmp / "work/other").c_str(), 0755), 0);
    }
    std::string work(const std::string& name) const { return m_tmp / ("work/" + name); }

    ttempfolder m_tmp;
};

} // namespace

TEST_F(Trash, DeleteFileListMovesFilesIntoTheHomeTrash)
{
    // The names cover what Path= must escape (space, percent sign, non-ASCII bytes), two files
    // with the same base name from different folders, and characters that are ordinary in Linux
    // file names but separators elsewhere.
    const std::vector<std::string> names { "a.txt", "sp ace%=.txt", "\xe4\xb8\xad\xe6\x96\x87.jpg", "dup.txt",
                                           "other/dup.txt", "back\\slash:colon.txt" };
    TWideStrings list;
    for (const std::string& name : names) {
        // Each file contains its own name, so the content shows later which file ended up under a
        // name in the trash.
        writeBytes(work(name), name);
        list.add(wide(work(name)));
    }
    list.add(wide(work("a.txt"))); // listed twice, trashed once
    // A path that does not exist counts as already deleted: the call still returns true and the
    // failed list stays empty.
    list.add(wide(work("missing.txt")));
    // The target is relative and names the a.txt beside the link, which goes to the trash in the
    // same call. The link has to be moved as an entry of its own.
    ASSERT_EQ(symlink("a.txt", work("link").c_str()), 0);
    list.add(wide(work("link")));

    TWideStrings failed;
    EXPECT_TRUE(list.deleteFileList(true, &failed));
    EXPECT_EQ(failed.count(), 0);
    for (const std::string& name : names) EXPECT_FALSE(exists(work(name))) << name;
    EXPECT_FALSE(exists(work("link")));

    std::set<std::string> expected;
    for (const std::string& name : names) expected.insert(work(name));
    expected.insert(work("link"));
    EXPECT_EQ(trashListed(m_tmp.path() + "/"), expected);
    EXPECT_EQ(infoPaths(m_tmp / "data/Trash/info"), expected);
    const auto files = folderEntries(m_tmp / "data/Trash/files");
    // The sets above would hide a path that was trashed twice, so the number of stored files is
    // compared too: 6 names and the link make 7.
    EXPECT_EQ(files.size(), expected.size());
    // Both dup.txt files want the same name in the trash. The later one gets its number before the
    // extension, so the file type stays recognisable.
    EXPECT_EQ(std::count(files.begin(), files.end(), "dup.2.txt"), 1);
    EXPECT_EQ(readBytes(m_tmp / "data/Trash/files/a.txt"), "a.txt");
    // The link itself went, not the file it named.
    struct stat st {};
    // This needs lstat: a.txt lies beside the link in the trash as well, so stat would follow the
    // link and report a regular file.
    ASSERT_EQ(lstat((m_tmp / "data/Trash/files/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(Trash, NamesThatAreNotUtf8)
{
    // The bytes FF and FE never occur in UTF-8, so the name survives only if the wide form can
    // carry undecodable bytes and give them back unchanged.
    const std::string name = "bad\xff\xfe name.jpg";
    writeBytes(work(name), "x");
    TWideStrings list;
    list.add(wide(work(name)));
    EXPECT_TRUE(list.deleteFileList(true));
    EXPECT_FALSE(exists(work(name)));
    EXPECT_EQ(infoPaths(m_tmp / "data/Trash/info"), std::set<std::string> { work(name) });
    EXPECT_EQ(readBytes(m_tmp / ("data/Trash/files/" + name)), "x");
}

TEST_F(Trash, LongestNamesStillFit)
{
    // 251 + 4 = 255 bytes is the longest name allowed. Adding ".trashinfo" would make 265, so the
    // name used inside the trash has to be shorter, while Path= must still give the full original.
    const std::string name = std::string(251, 'x') + ".jpg"; // NAME_MAX bytes
    writeBytes(work(name), "long");
    TWideStrings list;
    list.add(wide(work(name)));
    EXPECT_TRUE(list.deleteFileList(true));
    EXPECT_FALSE(exists(work(name)));
    EXPECT_EQ(infoPaths(m_tmp / "data/Trash/info"), std::set<std::string> { work(name) });
    // Only the number of entries is checked, because the stored name need not equal the original
    // here.
    EXPECT_EQ(folderEntries(m_tmp / "data/Trash/files").size(), 1u);
}

TEST_F(Trash, UnusableTrashLeavesEveryFileInPlace)
{
    // SetUp leaves "data" out, so it is made here to hold a regular file named Trash. No folder
    // can then be created below that path, and trashing must fail.
    ASSERT_EQ(mkdir((m_tmp / "data").c_str(), 0755), 0);
    writeBytes(m_tmp / "data/Trash", "a file where the trash should be");
    TWideStrings list;
    for (const char* name : { "one.txt", "two.txt" }) {
        writeBytes(work(name), name);
        list.add(wide(work(name)));
    }
    TWideStrings failed;
    EXPECT_FALSE(list.deleteFileList(true, &failed));
    // This is an ASSERT because failed[0] is read next and must exist. The failed paths come in
    // the order of the list.
    ASSERT_EQ(failed.count(), 2);
    EXPECT_EQ(bytesOf(failed[0]), work("one.txt"));
    EXPECT_EQ(readBytes(work("one.txt")), "one.txt");
    EXPECT_EQ(readBytes(work("two.txt")), "two.txt");

    std::string error;
    // The single-file call fails in the same way, and its message has to name the path that caused
    // the trouble.
    EXPECT_FALSE(ttrash::trashFile(work("one.txt"), &error));
    EXPECT_NE(error.find("Trash"), std::string::npos) << error;
    EXPECT_TRUE(exists(work("one.txt")));
}

// A name taken in files/ without its .trashinfo (left by a crash): the info
// written for that name is taken back, and the next name is used.
TEST_F(Trash, NameTakenInFilesLeavesNoStaleInfo)
{
    // The trash folders are made by hand so that the left-over file is there before the first
    // trashing.
    ASSERT_EQ(runProgram({ "mkdir", "-p", m_tmp / "data/Trash/files", m_tmp / "data/Trash/info" }).exitCode, 0);
    writeBytes(m_tmp / "data/Trash/files/x.txt", "left over");
    writeBytes(work("x.txt"), "new");
    EXPECT_TRUE(ttrash::trashFile(work("x.txt")));
    EXPECT_EQ(folderEntries(m_tmp / "data/Trash/info"), std::vector<std::string> { "x.2.txt.trashinfo" });
    EXPECT_EQ(readBytes(m_tmp / "data/Trash/files/x.2.txt"), "new");
    EXPECT_EQ(readBytes(m_tmp / "data/Trash/files/x.txt"), "left over");
}

TEST_F(Trash, WhatIsInTheTrashIsNotTrashedAgain)
{
    writeBytes(work("a.txt"), "a");
    ASSERT_TRUE(ttrash::trashFile(work("a.txt")));
    const std::string inside = m_tmp / "data/Trash/files/a.txt";
    // Three levels are refused: a trashed file, the folder holding such files, and the trash
    // folder itself, which would otherwise have to move into itself.
    for (const std::string& path : { inside, m_tmp / "data/Trash/files", m_tmp / "data/Trash" }) {
        std::string error;
        EXPECT_FALSE(ttrash::trashFile(path, &error)) << path;
        EXPECT_NE(error.find("already in the trash"), std::string::npos) << error;
    }
    // The refused calls must leave the stored file and its single info entry as they were.
    EXPECT_EQ(readBytes(inside), "a");
    EXPECT_EQ(folderEntries(m_tmp / "data/Trash/info"), std::vector<std::string> { "a.txt.trashinfo" });
}

TEST_F(Trash, NothingToDeleteIsSuccess)
{
    TWideStrings list;
    EXPECT_TRUE(list.deleteFileList(true));
    list.add(wide(work("gone.txt")));
    // An empty entry is passed over like a missing file and does not make the call fail.
    list.add(u"");
    EXPECT_TRUE(list.deleteFileList(true));
    // With nothing to move, the trash folder is not even created.
    EXPECT_FALSE(exists(m_tmp / "data/Trash"));
}

TEST_F(Trash, ManyFilesGoInBatches)
{
    TWideStrings list;
    // The names f0 to f1199 are all different, so no entry needs a number, and both trash folders
    // must hold exactly 1200 entries.
    for (int i = 0; i < 1200; ++i) {
        const std::string name = "f" + std::to_string(i);
        writeBytes(work(name), "");
        list.add(wide(work(name)));
    }
    EXPECT_TRUE(list.deleteFileList(true));
    EXPECT_EQ(folderEntries(m_tmp / "data/Trash/files").size(), 1200u);
    EXPECT_EQ(folderEntries(m_tmp / "data/Trash/info").size(), 1200u);
    EXPECT_EQ(folderEntries(m_tmp / "work").size(), 1u); // "other"
}

TEST_F(Trash, DeleteForGood)
{
    writeBytes(work("a.txt"), "a");
    ASSERT_EQ(mkdir(work("tree").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(work("tree/sub").c_str(), 0755), 0);
    writeBytes(work("tree/sub/b.txt"), "b");
    writeBytes(work("outside.txt"), "kept");
    // The target is an absolute path outside the tree, so a recursive delete that followed links
    // would destroy outside.txt.
    ASSERT_EQ(symlink(work("outside.txt").c_str(), work("tree/sub/link").c_str()), 0);
    TWideStrings list;
    list.add(wide(work("a.txt")));
    list.add(wide(work("tree")));
    EXPECT_TRUE(deleteFileList(list, false));
    EXPECT_FALSE(exists(work("a.txt")));
    EXPECT_FALSE(exists(work("tree")));
    EXPECT_EQ(readBytes(work("outside.txt")), "kept"); // links are removed, not followed
    // Passing false bypasses the trash entirely, so no trash folder appears.
    EXPECT_FALSE(exists(m_tmp / "data/Trash"));
}

TEST_F(Trash, DeleteFilesLineTakesTheGivenUnits)
{
    writeBytes(work("x"), "x");
    writeBytes(work("y"), "y");
    const TWideString x = wide(work("x")), y = wide(work("y"));
    // The line holds both paths one after the other, each ended by a NUL. The count passed on
    // decides how far it is read: 0 stops at the first NUL, the full size reaches both paths.
    std::u16string line(x.c_str(), static_cast<size_t>(x.length()));
    line += u'\0';
    line.append(y.c_str(), static_cast<size_t>(y.length()));
    line += u'\0';
    EXPECT_TRUE(deleteFilesLine(line.c_str(), 0, true)); // the first path only
    EXPECT_FALSE(exists(work("x")));
    EXPECT_TRUE(exists(work("y")));
    EXPECT_FALSE(deleteFilesLine(nullptr, 0, true));
    EXPECT_FALSE(deleteFilesLine(u"", 0, true));
    // The first call moved x to the trash, so it is written again to have two files for the
    // counted call.
    writeBytes(work("x"), "x");
    EXPECT_TRUE(deleteFilesLine(line.c_str(), static_cast<int>(line.size()), false));
    EXPECT_FALSE(exists(work("x")));
    EXPECT_FALSE(exists(work("y")));
    // Unlike deleteFileList, which reports success for missing files, this call returns false when
    // none of its paths exists.
    EXPECT_FALSE(deleteFilesLine(line.c_str(), static_cast<int>(line.size()), false)); // both gone now
}

// A file on another file system goes to $topdir/.Trash-$uid of its mount, and
// when that trash cannot be made the file stays: it is never copied over.
TEST_F(Trash, FilesOnAnotherFileSystem)
{
    struct stat tmpStat {}, shmStat {};
    // Different st_dev values mean different file systems. If they were equal, the file could
    // simply be renamed into the home trash and nothing here would be tested.
    if (stat("/dev/shm", &shmStat) != 0 || stat(m_tmp.path().c_str(), &tmpStat) != 0
        || shmStat.st_dev == tmpStat.st_dev || access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system at /dev/shm";
    std::string top = "/dev/shm";
    // Climbs from /dev/shm as long as the parent is on the same device, which finds the top of the
    // mount. If /dev is another device, the loop stops at once and top stays "/dev/shm". For a
    // path directly below the root, slash is 0 and the parent has to be written as "/".
    for (;;) {
        const size_t slash = top.rfind('/');
        const std::string parent = slash == 0 ? "/" : top.substr(0, slash);
        struct stat up {};
        if (top == "/" || stat(parent.c_str(), &up) != 0 || up.st_dev != shmStat.st_dev) break;
        top = parent;
    }
    const std::string volumeTrash = top + "/.Trash-" + std::to_string(getuid());
    // An existing volume trash may hold real files, and the clean-up at the end deletes the whole
    // folder, so the test does not run then.
    if (exists(volumeTrash)) GTEST_SKIP() << volumeTrash << " exists already";

    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/dev/shm/zarntrash.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string file = folder + "/on shm.txt";

    // First a regular file where the volume trash would go, then a link to a
    // folder of ours: a trash that is a link could send files anywhere.
    writeBytes(volumeTrash, "blocks the trash");
    writeBytes(file, "shm");
    TWideStrings list;
    list.add(wide(file));
    EXPECT_FALSE(list.deleteFileList(true));
    EXPECT_EQ(readBytes(file), "shm");
    unlink(volumeTrash.c_str());
    const std::string elsewhere = folder + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), volumeTrash.c_str()), 0);
    EXPECT_FALSE(list.deleteFileList(true));
    EXPECT_EQ(readBytes(file), "shm");
    // Nothing may have been written through the link, not even the files and info folders.
    EXPECT_TRUE(folderEntries(elsewhere).empty());
    unlink(volumeTrash.c_str());

    EXPECT_TRUE(list.deleteFileList(true));
    EXPECT_FALSE(exists(file));
    struct stat st {};
    EXPECT_EQ(lstat(volumeTrash.c_str(), &st), 0);
    // The new volume trash is open to its owner only, since others may be able to reach the top of
    // the mount.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(readBytes(volumeTrash + "/files/on shm.txt"), "shm");
    EXPECT_EQ(infoPaths(volumeTrash + "/info"), std::set<std::string> { file });
    EXPECT_FALSE(exists(m_tmp / "data/Trash/files/on shm.txt"));

    // Both paths lie outside m_tmp, so they are removed here.
    runProgram({ "rm", "-rf", "--", volumeTrash, folder });
}
