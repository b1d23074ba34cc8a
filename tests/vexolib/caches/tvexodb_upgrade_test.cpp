// Upgrades of hash-cache databases written by older versions: version 3
// (ANSI keys and minfo, thumb files under their old names), version 2 (no
// minfo column) and version 0 (keys without the "|" before the size). The old
// files are made with the sqlite3 command; the thumb-file names are worked
// out by an independent implementation of both name schemes (Python).

#include <gtest/gtest.h>
#include <sstream>
#include "tests/vexolib/cachefixtures.h"
#include "vexolib/caches/tvexodbstate.h"
#include "zarn_common/tcharset.h"

using namespace cachefixtures;

namespace {

// Prints the two-digit subfolder of a thumb file: "v3 HEXBYTES" hashes the
// key's bytes (signed chars), "v4 TEXT" the UTF-16 units of the UTF-8 text.
const char* const kNameOracle = R"PY(
import sys
M = 0xffffffff
def v4(units):
    n = len(units)
    if n == 0: return 0
    h = n; i = 0
    while i + 1 < n:
        h = (h + units[i]) & M
        t = ((units[i + 1] << 11) ^ h) & M
        h = ((h << 16) ^ t) & M
        h = (h + (h >> 11)) & M
        i += 2
    if n & 1:
        h = (h + units[-1]) & M; h ^= (h << 10) & M; h = (h + (h >> 1)) & M
    return h
def v3(b):
    sc = lambda x: x - 256 if x > 127 else x
    n = len(b)
    if n == 0: return 0
    word = lambda i: (sc(b[i]) + 256 * sc(b[i + 1])) & M
    h = n; p = 0
    for _ in range(n >> 2):
        h = (h + word(p)) & M
        h ^= ((h << 16) & M) ^ ((word(p + 2) << 11) & M)
        h = (h + (h >> 11)) & M
        p += 4
    r = n & 3
    if r == 3:
        h = (h + word(p)) & M; h ^= (h << 16) & M; h ^= ((sc(b[p + 2]) & M) << 18) & M; h = (h + (h >> 11)) & M
    elif r == 2:
        h = (h + word(p)) & M; h ^= (h << 11) & M; h = (h + (h >> 17)) & M
    elif r == 1:
        h = (h + (sc(b[p]) & M)) & M; h ^= (h << 10) & M; h = (h + (h >> 1)) & M
    return h
def finish(h):
    h ^= (h << 3) & M; h = (h + (h >> 5)) & M
    h ^= (h << 4) & M; h = (h + (h >> 17)) & M
    h ^= (h << 25) & M; h = (h + (h >> 6)) & M
    return h
if sys.argv[1] == "v3":
    h = v3(bytes.fromhex(sys.argv[2]))
else:
    b = sys.argv[2].encode("utf-8").decode("utf-8").encode("utf-16-le")
    h = v4([b[i] | (b[i + 1] << 8) for i in range(0, len(b), 2)])
print("%02x" % (finish(h) >> 24), end="")
)PY";

// The script prints the two hex digits with no newline after them, so the result can be put
// straight into a path. For "v3" the argument is hex, which carries the bytes of a GBK key through
// the command line unchanged.
std::string oracleFolder(const std::string& scheme, const std::string& argument)
{
    std::string out;
    testsupport::runProcess({ "python3", "-c", kNameOracle, scheme, argument }, &out);
    return out;
}

// The loop variable has to be unsigned: a byte such as 0xd5 then gives the indexes 13 and 5, while
// a signed char would shift to a negative index.
std::string hexOf(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Python writes to stdout.buffer, the raw byte stream, so the GBK bytes come back as they are and
// are not encoded again as text. ASCII characters keep their single byte.
std::string gbk(const std::string& utf8)
{
    std::string out;
    testsupport::runProcess({ "python3", "-c", "import sys;sys.stdout.buffer.write(sys.argv[1].encode('gbk'))", utf8 },
                            &out);
    return out;
}

const char* const kTableV3 =
    "CREATE TABLE imghash(IID INTEGER PRIMARY KEY,filename VARCHAR(1024),hashid INTEGER,frameindex INTEGER,"
    "width INTEGER,height INTEGER,imagehash BLOB,imagehash2 BLOB,imagehash3 BLOB,minfo BLOB);"
    "CREATE INDEX imghash_filename_idx on imghash(filename);";
// The same columns without minfo. The version 0 test uses this table too, because there only the
// form of the keys and the version number differ.
const char* const kTableV2 =
    "CREATE TABLE imghash(IID INTEGER PRIMARY KEY,filename VARCHAR(1024),hashid INTEGER,frameindex INTEGER,"
    "width INTEGER,height INTEGER,imagehash BLOB,imagehash2 BLOB,imagehash3 BLOB);"
    "CREATE INDEX imghash_filename_idx on imghash(filename);";

// Each test writes an old database file first and only then asks for the singleton. Opening it
// runs the upgrade, so everything a test wants to see upgraded must be on disk before that call.
class TvexodbUpgradeTest : public CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        testsupport::runProcess({ "mkdir", "-p", m_root + "vaxi" });
    }
    void TearDown() override
    {
        CacheTest::TearDown();
        // Ends the GBK setting made by the version 3 test, so that it does not carry over into the
        // next test of the same process.
        setAnsiCharsetForTesting(nullptr);
    }

    // Only the states and their numbers; the tidy's progress is left out
    // (its timing decides whether one comes).
    std::vector<std::tuple<int, int, int>> sequence()
    {
        // The result field of a report is not part of the tuple. A test that cares about the
        // counts of a tidy has to read the reports themselves, as the version 0 test does.
        std::vector<std::tuple<int, int, int>> list;
        for (const tstatereport& report : m_states.reports())
            if (report.state != dsTidyProgress)
                list.emplace_back(report.state, report.p1, report.p2);
        return list;
    }

    // Being a member, the recorder exists before the test body runs and so before
    // singletonInThread() starts the upgrade.
    stateRecorder m_states;
};

} // namespace

// Row 1 has a key and facts in GBK, row 2 an ASCII key whose new thumb name is already in use, and
// the remaining rows only bring the count up for the progress reports.
TEST_F(TvexodbUpgradeTest, Version3KeysAndFactsBecomeUtf8AndThumbFilesMove)
{
    // Must come before the database is opened, as the upgrade needs the code page to turn the old
    // bytes into UTF-8.
    setAnsiCharsetForTesting("GBK");
    const std::string keyUtf8 = file("照片 1.png") + "|64.64";
    const std::string keyGbk = gbk(keyUtf8);
    const std::string minfoUtf8 = "{\"fw\":\"佳能\",\"v\":1}";
    const std::string takenUtf8 = file("taken.png") + "|64.64";
    std::ostringstream script;
    // CAST(x'...' AS TEXT) stores the GBK bytes as text although they are not valid UTF-8, and
    // keeps the script itself plain ASCII at that place. The hashid blob x'0807060504030201'
    // returns in the thumb file's name with its bytes in the same order.
    script << kTableV3 << "INSERT INTO imghash VALUES(1,CAST(x'" << hexOf(keyGbk)
           << "' AS TEXT),x'0807060504030201',0,640,480,zeroblob(16),zeroblob(16),zeroblob(16),x'"
           << hexOf(gbk(minfoUtf8)) << "');"
           << "INSERT INTO imghash VALUES(2,'" << takenUtf8
           << "',x'0200000000000000',0,640,480,zeroblob(16),zeroblob(16),zeroblob(16),NULL);"
           // 8000 more rows without thumb files, for the progress steps of 4000.
           << "WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i+1 FROM n WHERE i<8002) "
           << "INSERT INTO imghash SELECT i,'/gone/'||i||'.png|64.64',zeroblob(8),0,1,1,zeroblob(16),NULL,NULL,NULL "
           << "FROM n;PRAGMA user_version=3;";
    sqlite(imghashDb(), script.str());

    // Version-3 thumb files: subfolder from the key's bytes, name part made
    // safe in UTF-16 and stored in the ANSI code page.
    const std::string old1 = thumbFolder() + oracleFolder("v3", hexOf(keyGbk)) + "/" + gbk("照片-1.png-64.64")
                           + ".0807060504030201.dat";
    // The "|" before the size becomes "-" in the file name, as does the space in the first key.
    // The folder is still hashed from the whole unchanged key, path and size included.
    const std::string old2 = thumbFolder() + oracleFolder("v3", hexOf(takenUtf8)) + "/taken.png-64.64.0200000000000000.dat";
    const std::string new1 = thumbFolder() + oracleFolder("v4", keyUtf8) + "/照片-1.png-64.64.0807060504030201.dat";
    // This key is plain ASCII, so its text is the same in both versions; the folder is worked out
    // anew because version 4 hashes UTF-16 units and not bytes.
    const std::string new2 = thumbFolder() + oracleFolder("v4", takenUtf8) + "/taken.png-64.64.0200000000000000.dat";
    // Each old file contains its own path, which later shows that the file under the new name is
    // the moved one and not one made afresh.
    for (const std::string& old : { old1, old2 }) {
        testsupport::runProcess({ "mkdir", "-p", old.substr(0, old.rfind('/')) });
        testsupport::writeFile(old, "thumb of " + old);
    }
    // The second file's new name is taken: it is never overwritten, and the
    // old file goes to the trash.
    testsupport::runProcess({ "mkdir", "-p", new2.substr(0, new2.rfind('/')) });
    testsupport::writeFile(new2, "already there");

    // The whole upgrade, thumb files included, has to be over when this call returns, because the
    // checks below read the results at once.
    ASSERT_NE(tvexodb::singletonInThread(), nullptr);
    EXPECT_EQ(sqlite(imghashDb(), "PRAGMA user_version;"), "4");
    // The sqlite3 command separates columns with "|", the character that also stands inside the
    // key. A NULL prints as nothing, so row 2 ends with the bare separator, which shows that
    // missing facts stay missing.
    EXPECT_EQ(sqlite(imghashDb(), "SELECT filename,CAST(minfo AS TEXT) FROM imghash WHERE IID<=2 ORDER BY IID;"),
              keyUtf8 + "|" + minfoUtf8 + "\n" + takenUtf8 + "|");
    EXPECT_FALSE(exists(old1));
    EXPECT_EQ(testsupport::readFile(new1), "thumb of " + old1);
    EXPECT_FALSE(exists(old2));
    EXPECT_EQ(testsupport::readFile(new2), "already there");
    std::string trashed;
    // The listing has exactly one name, so the first thumb file was moved without leaving a copy
    // in the trash.
    testsupport::runProcess({ "ls", trashFiles() }, &trashed);
    EXPECT_EQ(trashed, "taken.png-64.64.0200000000000000.dat\n");

    // Two rows written by hand and the 8000 with IID 3 to 8002.
    const int n = 8002;
    // Progress comes at rows 1, 4001 and 8001, then once with n + 1 = 8003, and at last with n of
    // n. A receiver must therefore cope with a position one past the total.
    std::vector<std::tuple<int, int, int>> expected = {
        { dsUpgradeBegin, 0, 0 }, { dsUpgradeProgress, 1, n },        { dsUpgradeProgress, 4001, n },
        { dsUpgradeProgress, 8001, n }, { dsUpgradeProgress, n + 1, n }, { dsUpgradeProgress, n, n },
        { dsDone, 0, 0 },
    };
    EXPECT_EQ(sequence(), expected);
}

TEST_F(TvexodbUpgradeTest, Version2TableIsRebuiltWithTheMinfoColumn)
{
    // The values differ from column to column (7, 25, 10, 20 and two distinct blobs), so a rebuild
    // that copied a column into the wrong place would show.
    sqlite(imghashDb(), std::string(kTableV2)
                            + "INSERT INTO imghash VALUES(7,'/a/b.png|64.64',x'0100000000000000',25,10,20,"
                              "x'000102030405060708090a0b0c0d0e0f',zeroblob(16),zeroblob(16));"
                              "PRAGMA user_version=2;");
    ASSERT_NE(tvexodb::singletonInThread(), nullptr);
    EXPECT_EQ(sqlite(imghashDb(), "PRAGMA user_version;"), "4");
    // typeof() tells a NULL from an empty blob: the new column exists and holds nothing. hex()
    // prints capitals, hence 0A0B in the expected text where the script has 0a0b.
    EXPECT_EQ(sqlite(imghashDb(), "SELECT IID,filename,hex(hashid),frameindex,width,height,hex(imagehash),"
                                  "typeof(minfo) FROM imghash;"),
              "7|/a/b.png|64.64|0100000000000000|25|10|20|000102030405060708090A0B0C0D0E0F|null");
    // The full list of names also proves that the rebuild leaves no helper table behind and that
    // the index exists again.
    EXPECT_EQ(sqlite(imghashDb(), "SELECT name FROM sqlite_master ORDER BY name;"),
              "imghash\nimghash_filename_idx\nvideoframe\nvideoframe_filename_idx");
    // From this version dsUpgradeBegin arrives twice before the single dsDone, while version 3
    // sends it once. With one row, the first and the closing progress report are both 1 of 1.
    std::vector<std::tuple<int, int, int>> expected = {
        { dsUpgradeBegin, 0, 0 },       { dsUpgradeBegin, 0, 0 }, { dsUpgradeProgress, 1, 1 },
        { dsUpgradeProgress, 1, 1 }, { dsDone, 0, 0 },
    };
    EXPECT_EQ(sequence(), expected);
}

TEST_F(TvexodbUpgradeTest, Version0KeysGetTheSeparatorAndTheRowsAreTidied)
{
    std::string kept = makeNoisePicture(file("kept.png"), 7);
    // 1000 bytes of filler: the file exists, so this row can only be dropped for its size, unlike
    // row 3, whose file is missing.
    testsupport::writeFile(file("small.png"), std::string(1000, 'x'));
    // In these keys the size follows the path directly, as in "/gone/x.png80.80". The upgrade must
    // turn that into "/gone/x.png|80.80" before the path can be looked up on disk.
    sqlite(imghashDb(), std::string(kTableV2) + "INSERT INTO imghash VALUES(1,'" + kept
                            + "80.80',zeroblob(8),0,1,1,zeroblob(16),zeroblob(16),zeroblob(16));"
                              "INSERT INTO imghash VALUES(2,'"
                            + file("small.png")
                            + "80.80',zeroblob(8),0,1,1,zeroblob(16),zeroblob(16),zeroblob(16));"
                              "INSERT INTO imghash VALUES(3,'/gone/x.png80.80',zeroblob(8),0,1,1,zeroblob(16),"
                              "zeroblob(16),zeroblob(16));PRAGMA user_version=0;");
    ASSERT_NE(tvexodb::singletonInThread(), nullptr);
    EXPECT_EQ(sqlite(imghashDb(), "PRAGMA user_version;"), "4");
    // The file that is still there and big enough stays, re-made at 80 x 80;
    // the small and the missing one are dropped.
    EXPECT_EQ(sqlite(imghashDb(), "SELECT IID,filename,width,height,hex(hashid)!='0000000000000000' FROM imghash;"),
              "1|" + kept + "|80.80|300|300|1");
    // The tidy runs inside the upgrade, ahead of the progress reports. It ends with 3 of 3 rows,
    // and the progress after it counts only the one row that is left.
    std::vector<std::tuple<int, int, int>> expected = {
        { dsUpgradeBegin, 0, 0 }, { dsUpgradeBegin, 0, 0 },
        // The tidy: its row list, begin, thumb files, end, reload.
        { dsLoading, 0, 0 }, { dsDone, 0, 0 }, { dsTidyBegin, 0, 0 }, { dsTidyThumbFiles, 0, 0 },
        { dsTidyFinished, 3, 3 }, { dsDone, 0, 0 }, { dsLoading, 0, 0 }, { dsDone, 0, 0 },
        // The reload after it.
        { dsLoading, 0, 0 }, { dsDone, 0, 0 },
        { dsUpgradeProgress, 1, 1 }, { dsUpgradeProgress, 1, 1 }, { dsDone, 0, 0 },
    };
    EXPECT_EQ(sequence(), expected);
    // The sequence check above already proves that one dsTidyFinished report exists, so the loop
    // cannot pass by finding none. One row written and two dropped make up the three.
    std::vector<tstatereport> reports = m_states.reports();
    for (const tstatereport& report : reports)
        if (report.state == dsTidyFinished) {
            EXPECT_EQ(report.result.written, 1);
            EXPECT_EQ(report.result.dropped, 2);
        }
}
