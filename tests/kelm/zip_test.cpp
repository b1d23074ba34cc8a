/*
 * Runs tmemzip, which reads zip archives from a block of memory, on fixture archives, on copies
 * patched at fixed header offsets and on one archive built by hand. Tests open through
 * openArchive, and many read through readNamed, which joins lookup and read into one string to
 * compare with the original file from content. The byte string stays alive as long as the tmemzip
 * opened on it. Patches count from a record's signature, so they rely on the standard zip header
 * layout. The last test sweeps over cut and altered archives and accepts a failure or the exact
 * bytes, nothing else.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "kelm/resource/tmemzip.h"
#include "kelmlog.h"
#include "support/testprocess.h"
#include "zarn_common/tansistring.h"

// The archives and the files they hold come from zipfixtures/make_zip_fixtures.py.

namespace {

using kelm::tmemzip;

std::string fixturePath(const std::string& name)
{
    return std::string(ZARN_TEST_SOURCE_DIR) + "/tests/kelm/zipfixtures/" + name;
}

// Uses EXPECT because the ASSERT macros only work in functions that return void. A missing fixture
// marks the test as failed and still returns an empty string.
std::string fixture(const std::string& name)
{
    std::string bytes = testsupport::readFile(fixturePath(name));
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << name;
    return bytes;
}

std::string content(const std::string& name)
{
    // Tests for the file itself and not for empty bytes, since empty.txt is rightly empty.
    EXPECT_EQ(access(fixturePath("content/" + name).c_str(), R_OK), 0) << "missing fixture " << name;
    return testsupport::readFile(fixturePath("content/" + name));
}

const char* const kFiles[] = { "readme.txt", "values/colors.xml", "empty.txt", "noise.bin", "repeat.txt" };

int openArchive(tmemzip& zip, const std::string& bytes)
{
    return zip.open(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Reads an entry by name; the text of the code on failure.
std::string readNamed(tmemzip& zip, const char* name)
{
    int number = -1;
    // Whatever code the lookup gives, a failure reads as "<not found>"; only read failures show
    // their number.
    if (zip.findEntry(name, &number) != 0)
        return "<not found>";
    tdatabuffer buffer;
    int code = zip.readEntry(number, buffer);
    if (code != 0)
        return "<code " + std::to_string(code) + ">";
    // The length comes from the buffer, so zero bytes inside the data are kept.
    return std::string(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.length));
}

// Overwrites two bytes in place, low byte first, as zip headers store them: 60000 (0xEA60) becomes
// 60 EA. The string must already reach past at + 1.
void putUInt16(std::string& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// The same for four bytes: 1000000 (0x000F4240) becomes 40 42 0F 00.
void putUInt32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Searches from the back, because the end record closes the archive and the same four bytes could
// also turn up in earlier data. Gives npos when there is none.
size_t endRecordOf(const std::string& bytes) { return bytes.rfind("PK\x05\x06"); }

} // namespace

TEST(MemZip, ReadsEveryWriterShapeInAnyOrder)
{
    for (const char* archive : { "python_stored.zip", "python_deflated.zip", "infozip.zip", "infozip_stub.zip",
             "cmaketar.zip" }) {
        SCOPED_TRACE(archive);
        std::string bytes = fixture(archive);
        tmemzip zip;
        ASSERT_EQ(openArchive(zip, bytes), 0);
        // The first pass reads from the last name to the first (4 - i), the second forwards, so
        // each entry is read twice from one open archive and no read may depend on the one before.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 5; ++i) {
                const char* name = kFiles[pass == 0 ? 4 - i : i];
                EXPECT_EQ(readNamed(zip, name), content(name)) << name;
            }
        }
        tdatabuffer buffer;
        // Valid numbers run from 0 to entryCount() - 1, so the count itself is the first bad one.
        EXPECT_EQ(zip.readEntry(zip.entryCount(), buffer), tmemzip::ZIP_BAD_INDEX);
        EXPECT_EQ(zip.readEntry(-1, buffer), tmemzip::ZIP_BAD_INDEX);
    }
}

TEST(MemZip, LookupIgnoresCaseAndSeparatorAndTheFirstEntryWins)
{
    std::string bytes = fixture("python_deflated.zip");
    tmemzip zip;
    ASSERT_EQ(openArchive(zip, bytes), 0);
    // The archive holds both DUP.TXT and Dup.txt, and either spelling must give the first one's
    // content. A doubled slash counts as a single separator.
    struct {
        const char* name;
        const char* file;
    } cases[] = {
        { "dup.txt", "readme.txt" },
        { "DUP.TXT", "readme.txt" },
        { "sub\\same.txt", "readme.txt" },
        { "SUB//Same.TXT", "readme.txt" },
        { "VALUES\\colors.XML", "values/colors.xml" },
        { "Empty.txt", "empty.txt" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(readNamed(zip, c.name), content(c.file)) << c.name;
    // Starts at a value that is neither a miss nor expected, to show that a failed lookup writes
    // -1 itself.
    int number = 7;
    EXPECT_EQ(zip.findEntry("missing.txt", &number), tmemzip::ZIP_NO_ENTRY);
    EXPECT_EQ(number, -1);

    std::vector<std::string> listed;
    // The key is the upper-case form with backslashes; the name keeps its case but has backslashes
    // too.
    zip.listEntries([&](const TAnsiString& key, const TAnsiString& name) {
        listed.push_back(std::string(key.c_str()) + "=" + name.c_str());
    });
    // Sorted so that the comparison does not depend on the order of listing.
    std::sort(listed.begin(), listed.end());
    // Every spelling is listed; the package's table decides which one stays.
    std::vector<std::string> expected = { "DUP.TXT=DUP.TXT", "DUP.TXT=Dup.txt", "EMPTY.TXT=empty.txt", "NOISE.BIN=noise.bin",
        "README.TXT=readme.txt", "REPEAT.TXT=repeat.txt", "SUB\\SAME.TXT=sub\\same.txt",
        "VALUES\\COLORS.XML=values\\colors.xml" };
    EXPECT_EQ(listed, expected);
}

TEST(MemZip, UnreadableEntriesFailAndLeaveTheArchiveUsable)
{
    struct {
        const char* archive;
        const char* name;
    } cases[] = { { "bzip2.zip", "readme.txt" }, { "encrypted.zip", "readme.txt" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        std::string bytes = fixture(c.archive);
        tmemzip zip;
        ASSERT_EQ(openArchive(zip, bytes), 0);
        // The archive opens without complaint; the method or encryption it can't handle shows only
        // when the entry is read.
        EXPECT_EQ(readNamed(zip, c.name), "<code " + std::to_string(tmemzip::ZIP_READ_FAILED) + ">");
        // The failed read has not closed the archive, so opening it again is refused.
        EXPECT_EQ(zip.open(bytes.data(), static_cast<uint32_t>(bytes.size())), tmemzip::ZIP_ALREADY_OPEN);
    }
    std::string bytes = fixture("bzip2.zip");
    tmemzip zip;
    ASSERT_EQ(openArchive(zip, bytes), 0);
    EXPECT_EQ(readNamed(zip, "readme.txt"), "<code " + std::to_string(tmemzip::ZIP_READ_FAILED) + ">");
    EXPECT_EQ(readNamed(zip, "repeat.txt"), content("repeat.txt"));
}

TEST(MemZip, BrokenArchivesAnswerTheirCodes)
{
    const std::string good = fixture("python_stored.zip");
    const size_t end = endRecordOf(good);
    ASSERT_NE(end, std::string::npos);
    // Several rows start as copies of the good archive and are damaged below by row index, so
    // moving a row means changing those indexes too.
    struct {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        { "entry counts differ", good, tmemzip::ZIP_MALFORMED },
        { "second disk", good, tmemzip::ZIP_MALFORMED },
        { "directory past the end record", good, tmemzip::ZIP_MALFORMED },
        { "end record cut", good.substr(0, end + 10), tmemzip::ZIP_MALFORMED },
        { "comment out of the window", good, tmemzip::ZIP_NO_END_RECORD },
        { "no signature", std::string(5000, 'x'), tmemzip::ZIP_NO_END_RECORD },
        { "signature at position 0 only", std::string("PK\x05\x06", 4) + std::string(40, '\0'),
            tmemzip::ZIP_NO_END_RECORD },
        { "empty block", std::string(), tmemzip::ZIP_NO_END_RECORD },
    };
    // Offset 8 holds the number of entries on this disk. The total at offset 10 stays as it was,
    // so the two disagree.
    putUInt16(cases[0].bytes, end + 8, 4);
    // Offset 4 is the number of this disk; anything but 0 means an archive in several parts.
    putUInt16(cases[1].bytes, end + 4, 1);
    // Offset 16 is where the central directory starts. Set to the end record's own position, it
    // leaves no room for the directory before that record.
    putUInt32(cases[2].bytes, end + 16, static_cast<uint32_t>(end));
    // The longest comment the record allows puts the record 65,557 bytes from the end.
    putUInt16(cases[4].bytes, end + 20, 65535);
    // Keeps just the 22 fixed bytes of the record, so that the stated comment length matches what
    // is appended: 22 + 65,535 = 65,557.
    cases[4].bytes.resize(end + 22);
    cases[4].bytes.append(65535, 'c');
    for (auto& c : cases) {
        tmemzip zip;
        EXPECT_EQ(openArchive(zip, c.bytes), c.code) << c.what;
        // The last error is static, shared by all archives, so it is read right after the open
        // that set it.
        EXPECT_EQ(tmemzip::lastError(), c.code) << c.what;
        EXPECT_FALSE(zip.isOpen());
        int number = 0;
        EXPECT_EQ(zip.findEntry("readme.txt", &number), tmemzip::ZIP_NO_ENTRY);
        tdatabuffer buffer;
        // With nothing open, index 0 gives the read failure and not ZIP_BAD_INDEX.
        EXPECT_EQ(zip.readEntry(0, buffer), tmemzip::ZIP_READ_FAILED);
    }
}

TEST(MemZip, DamagedEntriesFail)
{
    const std::string good = fixture("python_stored.zip");
    const std::string readme = content("readme.txt");
    // A stored entry holds its bytes unchanged, so the file's text can be found in the archive as
    // it is.
    const size_t data = good.find(readme);
    ASSERT_NE(data, std::string::npos);
    const size_t central = good.find("PK\x01\x02");
    const size_t local = good.find("PK\x03\x04");

    std::string flipped = good;
    // Changes one bit of the fourth data byte. All sizes still fit, so the checksum alone gives
    // the damage away.
    flipped[data + 3] ^= 0x20;
    std::string huge = good;   // a stored entry claiming a megabyte
    // Offset 24 in the central record and offset 22 in the local header hold the uncompressed
    // size. Both are changed, so the refusal is about the size and not about a mismatch.
    putUInt32(huge, central + 24, 1000000);
    putUInt32(huge, local + 22, 1000000);
    std::string methodMismatch = good;
    // Method 8 is deflate, while the central record still says stored.
    putUInt16(methodMismatch, local + 8, 8);
    std::string nameOverrun = good;   // a name reaching past the central directory
    // Offset 28 of a central record is the length of its name.
    putUInt16(nameOverrun, central + 28, 60000);
    struct {
        const char* what;
        const std::string& bytes;
        int code;
    } cases[] = {
        { "CRC-32 mismatch", flipped, tmemzip::ZIP_READ_FAILED },
        { "size above the cap", huge, tmemzip::ZIP_NO_MEMORY },
        { "local method differs", methodMismatch, tmemzip::ZIP_READ_FAILED },
    };
    for (const auto& c : cases) {
        tmemzip zip;
        // Opening succeeds with each of these; the damage comes out when entry 0 is read, and
        // another entry must still read correctly.
        ASSERT_EQ(openArchive(zip, c.bytes), 0) << c.what;
        tdatabuffer buffer;
        EXPECT_EQ(zip.readEntry(0, buffer), c.code) << c.what;
        EXPECT_EQ(readNamed(zip, "repeat.txt"), content("repeat.txt")) << c.what;
    }
    tmemzip zip;
    ASSERT_EQ(openArchive(zip, nameOverrun), 0);
    EXPECT_EQ(readNamed(zip, "readme.txt"), "<not found>");
    // The record is refused as a whole: no entry, not even one by another name.
    std::vector<std::string> listed;
    zip.listEntries([&](const TAnsiString&, const TAnsiString& name) { listed.push_back(name.c_str()); });
    EXPECT_TRUE(listed.empty()) << listed.size() << " listed, the first " << (listed.empty() ? "" : listed[0]);
}

TEST(MemZip, AnEntryWhoseDataRunsPastTheArchiveIsRefusedAtItsHeader)
{
    const std::string good = fixture("python_stored.zip");
    const size_t central = good.find("PK\x01\x02");
    const size_t local = good.find("PK\x03\x04");
    ASSERT_NE(central, std::string::npos);
    // The first entry claims more bytes than follow its header, below the cap;
    // both headers agree.
    const uint32_t claimed = static_cast<uint32_t>(good.size() + 100);
    std::string longer = good;
    // A stored entry has equal compressed and uncompressed sizes, so all four fields get the same
    // value.
    putUInt32(longer, central + 20, claimed);
    putUInt32(longer, central + 24, claimed);
    putUInt32(longer, local + 18, claimed);
    putUInt32(longer, local + 22, claimed);
    // A checksum failure gives the same code, so the log line is what shows that the header was
    // the reason.
    kelmtest::traceCapture log("zip_data_end");
    tmemzip zip;
    ASSERT_EQ(openArchive(zip, longer), 0);
    tdatabuffer buffer;
    EXPECT_EQ(zip.readEntry(0, buffer), tmemzip::ZIP_READ_FAILED);
    EXPECT_TRUE(log.contains("bad local header of entry 0"));
}

TEST(MemZip, LongNamesAreCutAndTerminated)
{
    // Stored archive with one entry whose name is 300 bytes: the index keeps
    // its first 256.
    std::string name(300, 'n');
    std::string entry = "hello";
    std::string bytes;
    // Unlike putUInt16 and putUInt32, these helpers append to the string.
    auto u16 = [](std::string& s, uint16_t v) { s += static_cast<char>(v & 0xFF); s += static_cast<char>(v >> 8); };
    auto u32 = [](std::string& s, uint32_t v) { for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF); };
    const uint32_t crc = 0x3610A686;   // CRC-32 of "hello"
    bytes += "PK\x03\x04";
    u16(bytes, 10); u16(bytes, 0); u16(bytes, 0); u32(bytes, 0); u32(bytes, crc);
    u32(bytes, 5); u32(bytes, 5); u16(bytes, 300); u16(bytes, 0);
    bytes += name + entry;
    // The local header takes 30 bytes, the name 300 and the data 5, so the central directory
    // starts at 335.
    size_t centralOffset = bytes.size();
    bytes += "PK\x01\x02";
    u16(bytes, 20); u16(bytes, 10); u16(bytes, 0); u16(bytes, 0); u32(bytes, 0); u32(bytes, crc);
    u32(bytes, 5); u32(bytes, 5); u16(bytes, 300); u16(bytes, 0); u16(bytes, 0); u16(bytes, 0); u16(bytes, 0);
    u32(bytes, 0); u32(bytes, 0);
    bytes += name;
    // One central record: 46 fixed bytes and the 300 of the name, 346 in all.
    size_t centralSize = bytes.size() - centralOffset;
    bytes += "PK\x05\x06";
    u16(bytes, 0); u16(bytes, 0); u16(bytes, 1); u16(bytes, 1);
    u32(bytes, static_cast<uint32_t>(centralSize)); u32(bytes, static_cast<uint32_t>(centralOffset)); u16(bytes, 0);

    tmemzip zip;
    ASSERT_EQ(openArchive(zip, bytes), 0);
    EXPECT_EQ(readNamed(zip, name.substr(0, 256).c_str()), entry);
    // The name asked for is not cut to match the index, so the full 300 bytes find nothing.
    EXPECT_EQ(readNamed(zip, name.c_str()), "<not found>");
}

// Every prefix of an archive, and the archive with single bytes flipped: a
// read either fails or gives exactly the original entry's bytes (under the
// address and undefined-behaviour sanitizers in the test build).
TEST(MemZip, TruncationAndCorruptionSweep)
{
    struct {
        const char* archive;
        // Step between altered bytes in front of the central directory: 1 tries each byte, 7 tries
        // 0, 7, 14 and so on, which keeps the sweep shorter.
        size_t flipStride;
    } archives[] = { { "bzip2.zip", 1 }, { "python_deflated.zip", 7 }, { "cmaketar.zip", 11 } };
    for (const auto& a : archives) {
        SCOPED_TRACE(a.archive);
        const std::string good = fixture(a.archive);
        // What each entry number gives in the intact archive. An entry that can't be read even
        // there is noted as "<failed>", so if a damaged copy suddenly reads it, the comparison
        // fails.
        std::vector<std::string> oracle;
        {
            tmemzip zip;
            ASSERT_EQ(openArchive(zip, good), 0);
            for (int i = 0; i < zip.entryCount(); ++i) {
                tdatabuffer buffer;
                int code = zip.readEntry(i, buffer);
                oracle.push_back(code == 0 ? std::string(reinterpret_cast<const char*>(buffer.data),
                                                 static_cast<size_t>(buffer.length))
                                           : std::string("<failed>"));
            }
        }
        auto check = [&](const std::string& bytes, const std::string& what) {
            tmemzip zip;
            // Refusing the whole archive is a fair answer to damage.
            if (openArchive(zip, bytes) != 0)
                return;
            // Damage can change the number of entries, so the loop stops at the shorter of the two
            // counts.
            for (int i = 0; i < zip.entryCount() && i < static_cast<int>(oracle.size()); ++i) {
                tdatabuffer buffer;
                if (zip.readEntry(i, buffer) == 0) {
                    ASSERT_EQ(std::string(reinterpret_cast<const char*>(buffer.data),
                                  static_cast<size_t>(buffer.length)),
                        oracle[i])
                        << what << " entry " << i;
                }
            }
            int number = -1;
            // The result does not matter; the call makes the name lookup run over the damaged
            // index as well.
            zip.findEntry("repeat.txt", &number);
        };
        for (size_t n = 0; n < good.size(); ++n)
            check(good.substr(0, n), "prefix " + std::to_string(n));
        const size_t centralStart = good.find("PK\x01\x02");
        for (size_t at = 0; at < good.size(); ++at) {
            // From the central directory on, each byte is altered, because the records there steer
            // all reading.
            if (at < centralStart && at % a.flipStride != 0)
                continue;
            // The lowest bit, the highest bit and all bits. No mask is zero, so the byte always
            // changes.
            for (unsigned char mask : { 0x01, 0x80, 0xFF }) {
                std::string bytes = good;
                bytes[at] = static_cast<char>(bytes[at] ^ mask);
                check(bytes, "flip at " + std::to_string(at));
            }
        }
    }
}
