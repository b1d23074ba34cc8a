// The trash, the settings store and the CSV field buffer used from several
// threads at once.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../files_test_helpers.h"
#include "zarn_common/tcsvfilereader.h"
#include "zarn_common/ttrash.h"
#include "zarn_common/utils/zarn_regkey.h"

using namespace filestest;

namespace {

// Together these give 6 * 15 = 90 files or settings in the tests below.
constexpr int kThreads = 6;
constexpr int kEach = 15;

// A folder that cannot be opened counts as 0 entries, so a missing folder shows up as a wrong
// count in the caller's check. The two entries "." and ".." are left out.
size_t countEntries(const std::string& folder)
{
    size_t n = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (struct dirent* e = readdir(dir))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) ++n;
        closedir(dir);
    }
    return n;
}

} // namespace

TEST(FilesThreads, SameNamesTrashedAtOnceGetTheirOwnEntries)
{
    ttempfolder tmp;
    // The environment is changed before any thread starts, because setenv is not safe while other
    // threads may read the environment.
    setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
    std::vector<std::string> files;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            const std::string folder = tmp / ("w" + std::to_string(t) + "_" + std::to_string(i));
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
            // All 90 files are called same.txt and differ only in folder and content, so every one
            // competes for the same name in the trash.
            writeBytes(folder + "/same.txt", folder);
            files.push_back(folder + "/same.txt");
        }
    }
    // Each thread writes only its own slot, so plain ints are enough; they are read after the
    // joins.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Every thread takes its own run of 15 files: thread 2 with i = 3 takes index 2 * 15 +
            // 3 = 33. No file is trashed twice.
            for (int i = 0; i < kEach; ++i)
                if (!ttrash::trashFile(files[static_cast<size_t>(t * kEach + i)])) ++failures[static_cast<size_t>(t)];
        });
    }
    for (std::thread& t : threads) t.join();
    for (int f : failures) EXPECT_EQ(f, 0);
    // Two threads settling on the same entry name would leave fewer than 90 entries here or in the
    // info folder.
    EXPECT_EQ(countEntries(tmp / "data/Trash/files"), files.size());
    EXPECT_EQ(countEntries(tmp / "data/Trash/info"), files.size());
}

TEST(FilesThreads, SettingsWrittenFromSeveralThreadsAreAllKept)
{
    ttempfolder tmp;
    setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
    tregkey key;
    // The product key is created once up front, so the threads only have to open it.
    ASSERT_EQ(key.createProductKey(), 0u);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Each thread opens its own key object; what they share is the store behind it.
            tregkey mine;
            mine.openProductKey();
            for (int i = 0; i < kEach; ++i) {
                const std::string name = "v" + std::to_string(t) + "_" + std::to_string(i);
                const std::u16string wideName(name.begin(), name.end());
                // As i stays below 100, each value names its writer: thread 2 with i = 3 stores
                // 203. A value that ended up under another name would therefore be noticed.
                mine.setValue(wideName.c_str(), *tregvalue::fromDword(t * 100 + i));
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            const std::string name = "v" + std::to_string(t) + "_" + std::to_string(i);
            const std::u16string wideName(name.begin(), name.end());
            // No thread writes -1, so this default cannot be mistaken for a stored value.
            EXPECT_EQ(tregvalueref(key, wideName.c_str()).read()->toDword(-1), t * 100 + i) << name;
        }
    }
}

TEST(FilesThreads, CsvFieldsStayWithTheirThread)
{
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Texts differ in letter and in length, from ten times "a" for thread 0 to sixty times
            // "f" for thread 5, so a field overwritten by another thread cannot compare equal.
            const std::string text = "field " + std::string(static_cast<size_t>(t + 1) * 10, static_cast<char>('a' + t));
            for (int i = 0; i < 500; ++i) {
                const char* quoted = csvQuoteField(text.c_str());
                const char* field = nullptr;
                csvParseField(quoted, &field);
                // The field is compared before this thread quotes its next one, so only
                // interference from other threads could change it in between.
                if (!field || text != field) ++mismatches[static_cast<size_t>(t)];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}
