/*
 * Tests vexo_moveFile by itself on files in a temporary folder. A replaceable rename function lets
 * one machine exercise both ways of moving: the direct rename, and the copy used when rename
 * reports EXDEV or EINVAL. After a move the source must be gone and the target must have the same
 * bytes, write time and permissions; after a refusal or failure the source must be unchanged.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "support/testprocess.h"
#include "vexolib/results/vexomovefile.h"

namespace {

int failWithExdev(const char*, const char*)
{
    errno = EXDEV;
    return -1;
}

// On Linux a rename with flags gives EINVAL when the file system does not support the flag; the
// move must then fall back to copying, as for EXDEV.
int failWithEinval(const char*, const char*)
{
    errno = EINVAL;
    return -1;
}

class MoveFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name into this array, so it cannot be a string constant.
        char pattern[] = "/tmp/vexomoveXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        // The hook is global and would otherwise carry over into the next test.
        vexo_setRenameForTesting(nullptr);
        testsupport::runProcess({ "rm", "-rf", m_dir });
    }

    // A file with the given bytes and a write time far in the past (ns kept).
    std::string make(const std::string& name, const std::string& bytes, mode_t mode = 0640)
    {
        std::string path = m_dir + "/" + name;
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        // Set explicitly, since the mode of a newly created file depends on the umask.
        chmod(path.c_str(), mode);
        // Access time first, then write time. Done after writing, because writing would set the
        // write time to now.
        const struct timespec times[2] = { { 1000000000, 123456789 }, { 1234567890, 987654321 } };
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    }

    static bool exists(const std::string& path)
    {
        struct stat facts;
        return lstat(path.c_str(), &facts) == 0;
    }

    static void expectMovedIntact(const std::string& target, const std::string& bytes, mode_t mode)
    {
        struct stat facts {};
        ASSERT_EQ(stat(target.c_str(), &facts), 0);
        EXPECT_EQ(testsupport::readFile(target), bytes);
        EXPECT_EQ(facts.st_mtim.tv_sec, 1234567890);
        EXPECT_EQ(facts.st_mtim.tv_nsec, 987654321);
        // The mask drops the file type bits and keeps the permissions.
        EXPECT_EQ(facts.st_mode & 07777, mode);
    }

    std::string m_dir;
};

TEST_F(MoveFile, RenamesWithinOneFileSystem)
{
    std::string source = make("a.jpg", "picture bytes");
    std::string target = m_dir + "/b.jpg";
    std::string error;
    EXPECT_EQ(vexo_moveFile(source, target, &error), mrMoved) << error;
    EXPECT_FALSE(exists(source));
    expectMovedIntact(target, "picture bytes", 0640);
}

// Both with the real rename and with the copy of another file system, an
// existing target is never replaced and the source stays.
TEST_F(MoveFile, NeverReplacesAnExistingTarget)
{
    // The null entry means the real rename. It is cast because the list needs one common type for
    // its elements.
    for (trenamenoreplace seam : { trenamenoreplace(nullptr), &failWithExdev, &failWithEinval }) {
        vexo_setRenameForTesting(seam);
        std::string source = make("a.jpg", "source");
        std::string target = make("b.jpg", "target");
        EXPECT_EQ(vexo_moveFile(source, target), mrTargetExists);
        EXPECT_EQ(testsupport::readFile(source), "source");
        EXPECT_EQ(testsupport::readFile(target), "target");
    }
}

TEST_F(MoveFile, AcrossFileSystemsCopiesDataAndWriteTime)
{
    for (trenamenoreplace seam : { &failWithExdev, &failWithEinval }) {
        vexo_setRenameForTesting(seam);
        std::string bytes(300000, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 + i / 251);
        std::string source = make("big.jpg", bytes, 0604);
        std::string target = m_dir + "/moved.jpg";
        std::string error;
        ASSERT_EQ(vexo_moveFile(source, target, &error), mrMoved) << error;
        EXPECT_FALSE(exists(source));
        expectMovedIntact(target, bytes, 0604);
        // Left in place, it would make the next round end in mrTargetExists.
        unlink(target.c_str());
    }
}

// A real second file system when the machine has one (tmpfs on /dev/shm).
TEST_F(MoveFile, OntoATmpfs)
{
    struct stat here {}, shm {};
    // Equal device numbers would mean a plain rename, which proves nothing here.
    if (stat(m_dir.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
        access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable second file system at /dev/shm";
    char pattern[] = "/dev/shm/vexomoveXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string other = pattern;
    std::string source = make("x.jpg", "cross device");
    std::string error;
    EXPECT_EQ(vexo_moveFile(source, other + "/x.jpg", &error), mrMoved) << error;
    EXPECT_FALSE(exists(source));
    expectMovedIntact(other + "/x.jpg", "cross device", 0640);
    // And back onto an existing name: refused.
    make("x.jpg", "new one");
    EXPECT_EQ(vexo_moveFile(other + "/x.jpg", source), mrTargetExists);
    EXPECT_EQ(testsupport::readFile(source), "new one");
    EXPECT_EQ(testsupport::readFile(other + "/x.jpg"), "cross device");
    // This folder lies outside m_dir, so TearDown does not remove it.
    testsupport::runProcess({ "rm", "-rf", other });
}

// A source on another file system that cannot be removed (procfs refuses
// even root): the move is not done, and the copy it made is taken back so
// that the data is not left under two names.
TEST_F(MoveFile, SourceThatCannotBeRemovedKeepsNoCopy)
{
    // procfs is a file system of its own, so the copy path is reached without a hook.
    const std::string source = "/proc/version";
    const std::string before = testsupport::readFile(source);
    ASSERT_FALSE(before.empty());
    const std::string target = m_dir + "/version";
    std::string error;
    EXPECT_EQ(vexo_moveFile(source, target, &error), mrFailed);
    EXPECT_NE(error.find("cannot remove"), std::string::npos) << error;
    EXPECT_FALSE(exists(target));
    EXPECT_EQ(testsupport::readFile(source), before);
}

TEST_F(MoveFile, FailuresLeaveTheSource)
{
    std::string source = make("a.jpg", "kept");
    // A missing folder is tried with the real rename and with the copy, as either may be the step
    // that fails; the empty target has no name to move to.
    const struct {
        trenamenoreplace seam;
        std::string target;
    } cases[] = {
        { nullptr, m_dir + "/no/such/folder/a.jpg" },
        { &failWithExdev, m_dir + "/no/such/folder/a.jpg" },
        { nullptr, "" },
    };
    for (const auto& c : cases) {
        vexo_setRenameForTesting(c.seam);
        std::string error;
        EXPECT_EQ(vexo_moveFile(source, c.target, &error), mrFailed) << c.target;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(testsupport::readFile(source), "kept");
    }
    vexo_setRenameForTesting(nullptr);
    EXPECT_EQ(vexo_moveFile(m_dir + "/missing.jpg", m_dir + "/b.jpg"), mrFailed);
    // A missing source must not leave an empty target behind.
    EXPECT_FALSE(exists(m_dir + "/b.jpg"));
}

} // namespace
