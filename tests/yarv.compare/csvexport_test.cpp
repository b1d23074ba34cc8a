// CSV export: the exact bytes of both files from a fixture model, the
// quoting of awkward names, the checked-only view, the refusals and the
// success count.

#include <ctime>

#include "resultsfixture.h"
#include "support/testprocess.h"
#include "vexolib/search/findimages_thread.h"
#include "yarv.compare/resulttexts.h"

namespace apptest {
namespace {

using resultfixtures::addPair;
using resultfixtures::tside;

// 2021-05-01 12:30:45 UTC as a FILETIME.
constexpr uint64_t kTime = (1619872245ULL + 11644473600ULL) * 10000000ULL;
// 2020-01-02 03:04:05 UTC.
constexpr uint64_t kTime2 = (1577934245ULL + 11644473600ULL) * 10000000ULL;

// Builds one side of a pair. The size 4000 x 3000 is fixed and shows up as "4000x3000" in the
// group rows; a test passes a file size or time only where its expected text depends on it.
tside at(const std::string& path, int64_t size = 2048, uint64_t time = kTime)
{
    tside made { path };
    made.width = 4000;
    made.height = 3000;
    made.size = size;
    made.time = time;
    return made;
}

// gtest makes a new fixture object for each test, so the time zone, the output folder and the list
// of dialog requests checked below belong to one export scenario.
class csvExport : public resultsTest {
protected:
    void SetUp() override
    {
        resultsTest::SetUp();
        // The member zone is constructed before SetUp runs, so TZ already reads UTC here; tzset
        // makes the C library take it up, which the fixed time texts rely on.
        tzset();
    }
    // Exports through the scripted save dialog; the file's bytes.
    std::string exportTo(int mode)
    {
        const std::string path = out.path() + (mode == 0 ? "/pairs.csv" : "/groups.csv");
        // The answer has to be queued before the export, which asks the dialog for its path while
        // it runs.
        kelm::scriptedFileDialogs().pushAnswer(fileNameToWide(path.c_str()));
        window->doExportCSV(mode);
        return testsupport::readFile(path);
    }
    testsupport::scopedEnv zone { "TZ", "UTC" };
    testsupport::tempFolder out;
};

// A space, comma, quote, apostrophe or non-ASCII character puts a field in quotes, and an inner
// quote is doubled: a"b.jpg becomes "a""b.jpg". The header stays unquoted, each row ends in a
// comma, and no line break follows the last row.
TEST_F(csvExport, PairFileBytesWithTheQuotingTable)
{
    addPair(at("/data/p/plain.jpg"), at("/data/q/a b.jpg", 2048, kTime2), 1001);
    addPair(at("/data/p/a,b.jpg"), at("/data/q/a\"b.jpg"), 1000);
    addPair(at("/data/p/a'b.jpg"), at("/data/照片/雪.jpg"), 955);
    const std::string bytes = exportTo(0);
    const std::string expected = "源文件位置,源文件,源文件时间,重复文件位置,重复文件,重复文件时间,相似度\n"
        "/data/p/,plain.jpg,\"2021-05-01 12:30:45\",/data/q/,\"a b.jpg\",\"2020-01-02 03:04:05\",1001,\n"
        "/data/p/,\"a,b.jpg\",\"2021-05-01 12:30:45\",/data/q/,\"a\"\"b.jpg\",\"2021-05-01 12:30:45\",1000,\n"
        "/data/p/,\"a'b.jpg\",\"2021-05-01 12:30:45\",\"/data/照片/\",\"雪.jpg\",\"2021-05-01 12:30:45\",955,";
    EXPECT_EQ(expected, bytes);
    EXPECT_EQ(std::string::npos, bytes.find('\0'));
    EXPECT_EQ("一共导出 3 条数据！", window->statusText());
    // The save dialog offered the product's name, the kind and the time.
    ASSERT_EQ(1u, kelm::scriptedFileDialogs().requests().size());
    // Only the start of the name is compared, because the rest depends on the time of the run.
    const std::string offered = kelm::scriptedFileDialogs().requests()[0].initialName.toUtf8().c_str();
    EXPECT_EQ(0u, offered.rfind("洛卡维诺结果列表-", 0)) << offered;
    EXPECT_EQ(std::string::npos, offered.find("分组")) << offered;
}

// The pairs share no file, so each becomes its own group, titled after its first member. That
// member has 原图 in place of a score, the other the pair's score. Sizes are cut, not rounded: 1536
// bytes give 1KB.
TEST_F(csvExport, GroupFileBytes)
{
    addPair(at("/g/one.jpg", 1536), at("/g/one copy.jpg", 3 * 1048576), 990);
    addPair(at("/h/two.jpg", 100), at("/h/two-b.jpg", 200), 970);
    const std::string bytes = exportTo(1);
    const std::string expected = "分组,大小,宽高,文件位置,文件名,相似度,时间\n"
        "\"分组1:one.jpg\",\n"
        ",1KB,4000x3000,/g/,one.jpg,原图,\"2021-05-01 12:30:45\"\n"
        ",3MB,4000x3000,/g/,\"one copy.jpg\",990,\"2021-05-01 12:30:45\"\n"
        "\"分组2:two.jpg\",\n"
        ",100B,4000x3000,/h/,two.jpg,原图,\"2021-05-01 12:30:45\"\n"
        ",200B,4000x3000,/h/,two-b.jpg,970,\"2021-05-01 12:30:45\"";
    EXPECT_EQ(expected, bytes);
    // Two groups of two members: 6 lines after the header.
    EXPECT_EQ("一共导出 6 条数据！", window->statusText());
    const std::string offered = kelm::scriptedFileDialogs().requests().at(0).initialName.toUtf8().c_str();
    EXPECT_EQ(0u, offered.rfind("洛卡维诺结果列表分组-", 0)) << offered;
}

TEST_F(csvExport, TheCheckedOnlyViewExportsOnlyTheSelectedPairs)
{
    addPair(at("/c/1.jpg"), at("/c/1d.jpg"), 990, false);
    addPair(at("/c/2.jpg"), at("/c/2d.jpg"), 980, true);
    addPair(at("/c/3.jpg"), at("/c/3d.jpg"), 970, false);
    // Set before the export, since the view decides which pairs are written; only the pair added
    // with true remains.
    findimages_thread::result_setShowCheckedOnly(true);
    const std::string bytes = exportTo(0);
    EXPECT_EQ(std::string::npos, bytes.find("1d.jpg"));
    EXPECT_NE(std::string::npos, bytes.find("/c/,2d.jpg,"));
    EXPECT_EQ(std::string::npos, bytes.find("3d.jpg"));
    EXPECT_EQ("一共导出 1 条数据！", window->statusText());
}

TEST_F(csvExport, RefusalsAndACancelledDialogWriteNothing)
{
    // An empty result: the box, and no dialog.
    window->doExportCSV(0);
    window->doExportCSV(1);
    EXPECT_EQ(std::vector<std::string>({ "结果列表为空，没有什么可以导出的！", "结果列表为空，没有什么可以导出的！" }), asked);
    EXPECT_TRUE(kelm::scriptedFileDialogs().requests().empty());
    // A cancelled dialog: no file, no message.
    addPair(at("/r/1.jpg"), at("/r/1d.jpg"), 990);
    // Drops the two refusal texts, so that the next check sees only what the cancelled export
    // adds.
    asked.clear();
    kelm::scriptedFileDialogs().pushCancel();
    window->doExportCSV(0);
    EXPECT_TRUE(asked.empty());
    // Requests add up over the test: exactly one shows that the cancelled export did open the
    // dialog.
    EXPECT_EQ(1u, kelm::scriptedFileDialogs().requests().size());
    // A file that cannot be written: the error box.
    kelm::scriptedFileDialogs().pushAnswer(u"/proc/no-such-folder/x.csv");
    // The folder does not exist and cannot be created under /proc, so opening the file fails even
    // for root.
    window->doExportCSV(0);
    EXPECT_EQ(std::vector<std::string>({ "导出文件失败！" }), asked);
}

TEST(csvTexts, DefaultFileNameAndTimeText)
{
    EXPECT_EQ(std::string("洛卡维诺结果列表-20240305070809.csv"), std::string(defaultCsvFileName(0, 2024, 3, 5, 7, 8, 9).toUtf8().c_str()));
    EXPECT_EQ(std::string("洛卡维诺结果列表分组-20241231235959.csv"), std::string(defaultCsvFileName(1, 2024, 12, 31, 23, 59, 59).toUtf8().c_str()));
    // This test does not use the fixture, so it sets the time zone itself.
    testsupport::scopedEnv zone { "TZ", "UTC" };
    tzset();
    EXPECT_EQ(std::string("2021-05-01 12:30:45"), std::string(fileTimeToText(kTime).c_str()));
    // Before 1970.
    EXPECT_EQ(std::string("1969-12-31 23:59:59"), std::string(fileTimeToText((11644473600ULL - 1) * 10000000ULL).c_str()));
    // Zero is the start of the FILETIME count, 11644473600 seconds before 1970.
    EXPECT_EQ(std::string("1601-01-01 00:00:00"), std::string(fileTimeToText(0).c_str()));
}

} // namespace
} // namespace apptest
