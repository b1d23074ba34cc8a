/*
 * Tests the EXIF reader on small blocks built in memory, where each byte can be chosen. A builder
 * makes the TIFF data, a helper wraps it in a JPEG segment, and memoryExif parses the stream and
 * answers the same tag queries as a loaded file. The reader's code is the number of tables on
 * success and a named error otherwise. The tests cover both byte orders, the search for the
 * segment, damaged offsets and counts, and the limits that the segment's length sets.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "support/exifbuilder.h"
#include "vexolib/mediafacts/exifreader.h"
#include "vexolib/mediafacts/texif.h"

using testsupport::tiffBuilder;

namespace {

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

texififdtables parse(const std::string& stream, int* code)
{
    return exif_readIfdTablesFromMemory(bytesOf(stream), int64_t(stream.size()), code);
}

// A texif over a stream in memory, for queries.
class memoryExif : public texif {
public:
    // Fills the base class's tables straight from the stream. The tests pass temporary strings and
    // query later, so the tables must hold their own values and not point into the stream.
    explicit memoryExif(const std::string& stream) { m_tables = parse(stream, &m_code); }
    int code() const { return m_code; }

    std::vector<uint32_t> numbers(uint16_t tag, uint16_t kind)
    {
        // The length comes back in bytes at four per number, so three rationals report 24 and give
        // six numbers. An absent tag gives an empty list.
        int length = -1;
        const uint8_t* value = getTag(tag, &length, kind);
        if (!value)
            return {};
        std::vector<uint32_t> out(size_t(length) / 4);
        memcpy(out.data(), value, out.size() * 4);
        return out;
    }
    std::string text(uint16_t tag, uint16_t kind)
    {
        int length = -1;
        const uint8_t* value = getTag(tag, &length, kind);
        // The length of a text includes its closing zero, which is kept here. "(none)" tells an
        // absent tag from an empty text.
        return value ? std::string(reinterpret_cast<const char*>(value), size_t(length)) : "(none)";
    }

private:
    int m_code { 0 };
};

// The same facts in either byte order.
tiffBuilder cameraBlock(bool bigEndian)
{
    // Twenty entries of mixed types. The byte-order test counts them together with the two IFD
    // pointers, so adding a line here changes its expected 22.
    tiffBuilder b(bigEndian);
    b.add(tiffBuilder::IFD0, 0x0112, EXIF_SHORT, { 6 });
    b.addText(tiffBuilder::IFD0, 0x010F, "Camera Maker");
    b.addText(tiffBuilder::IFD0, 0x0110, "X1");
    b.add(tiffBuilder::IFD0, 0x011A, EXIF_RATIONAL, { 72, 1 });
    b.add(tiffBuilder::IFD0, 0x0213, EXIF_SHORT, { 1 });
    b.addText(tiffBuilder::IFD_EXIF, 0x9003, "2019:05:23 12:34:56");
    b.add(tiffBuilder::IFD_EXIF, 0xA002, EXIF_LONG, { 4032 });
    // The height is a SHORT and the width a LONG, so both widths have to come out as the same kind
    // of 32-bit number.
    b.add(tiffBuilder::IFD_EXIF, 0xA003, EXIF_SHORT, { 3024 });
    b.add(tiffBuilder::IFD_EXIF, 0x9204, EXIF_SRATIONAL, { uint32_t(-1), 3 });
    b.add(tiffBuilder::IFD_EXIF, 0x8827, EXIF_SHORT, { 100, 200, 400 });
    // As a signed short this is -1; the query test expects 0xFFFF back, the raw 16 bits without
    // sign.
    b.add(tiffBuilder::IFD_EXIF, 0x9209, EXIF_SSHORT, { 0xFFFF });
    b.add(tiffBuilder::IFD_EXIF, 0x9214, EXIF_SLONG, { 0xFFFFFFFEu, 7 });
    b.add(tiffBuilder::IFD_EXIF, 0x9101, EXIF_BYTE, { 1, 2, 3, 0 });
    b.add(tiffBuilder::IFD_EXIF, 0xA300, EXIF_BYTE, { 3, 4, 5, 6, 7 });
    b.addText(tiffBuilder::IFD_EXIF, 0x9000, "0231", EXIF_UNDEFINED);
    b.addText(tiffBuilder::IFD_GPS, 0x0001, "N");
    b.add(tiffBuilder::IFD_GPS, 0x0002, EXIF_RATIONAL, { 52, 1, 31, 1, 1234, 100 });
    b.addText(tiffBuilder::IFD_GPS, 0x0003, "E");
    b.add(tiffBuilder::IFD_GPS, 0x0004, EXIF_RATIONAL, { 13, 1, 24, 1, 0, 1 });
    b.add(tiffBuilder::IFD_GPS, 0x0000, EXIF_BYTE, { 2, 3, 0, 0 });
    return b;
}

} // namespace

TEST(ExifReader, ReadsTheTablesAndAnswersQueries)
{
    // One table each for the 0th, Exif and GPS IFDs, which is why the code is 3.
    memoryExif exif(testsupport::jpegWithExif(cameraBlock(false).build()));
    ASSERT_EQ(exif.code(), 3);
    ASSERT_EQ(exif.getTables().size(), 3u);
    EXPECT_EQ(exif.getTables()[0]->kind, EXIF_IFD_0TH);
    EXPECT_EQ(exif.getTables()[1]->kind, EXIF_IFD_EXIF);
    EXPECT_EQ(exif.getTables()[2]->kind, EXIF_IFD_GPS);

    int length = -1;
    const uint8_t* orientation = exif.getTag(0x0112, &length, EXIF_IFD_0TH);
    ASSERT_NE(orientation, nullptr);
    // A SHORT takes two bytes in the file but is answered as a four-byte number.
    EXPECT_EQ(length, 4);
    EXPECT_EQ(exif.numbers(0x0112, EXIF_IFD_0TH), std::vector<uint32_t> { 6 });
    // Twelve characters and the closing zero make 13 bytes; the explicit length keeps that zero in
    // the expected string.
    EXPECT_EQ(exif.text(0x010F, EXIF_IFD_0TH), std::string("Camera Maker\0", 13));
    EXPECT_EQ(exif.text(0x9003, EXIF_IFD_EXIF), std::string("2019:05:23 12:34:56\0", 20));
    EXPECT_EQ(exif.numbers(0xA002, EXIF_IFD_EXIF), std::vector<uint32_t> { 4032 });
    EXPECT_EQ(exif.numbers(0x0002, EXIF_IFD_GPS), (std::vector<uint32_t> { 52, 1, 31, 1, 1234, 100 }));
    exif.getTag(0x0002, &length, EXIF_IFD_GPS);
    EXPECT_EQ(length, 24);
    EXPECT_EQ(exif.numbers(0x9209, EXIF_IFD_EXIF), std::vector<uint32_t> { 0xFFFF }) << "no sign extension";
    EXPECT_EQ(exif.numbers(0xA300, EXIF_IFD_EXIF), (std::vector<uint32_t> { 3, 4, 5, 6, 7 }));

    // The zero byte after the value, and absent tags or IFDs.
    EXPECT_EQ(exif.getTag(0x0110, &length, EXIF_IFD_0TH)[length], 0);
    // The 77 is a marker: a query that finds nothing must leave the length as it was.
    length = 77;
    EXPECT_EQ(exif.getTag(0x0112, &length, EXIF_IFD_EXIF), nullptr);
    EXPECT_EQ(exif.getTag(0x0112, &length, EXIF_IFD_1ST), nullptr);
    EXPECT_EQ(exif.getTag(0x4242, &length, EXIF_IFD_0TH), nullptr);
    EXPECT_EQ(length, 77);
}

TEST(ExifReader, BigAndLittleEndianGiveEqualValues)
{
    memoryExif little(testsupport::jpegWithExif(cameraBlock(false).build()));
    memoryExif big(testsupport::jpegWithExif(cameraBlock(true).build()));
    ASSERT_EQ(little.code(), 3);
    ASSERT_EQ(big.code(), 3);
    int compared = 0;
    for (const auto& table : little.getTables())
        for (const texiftagnode& node : table->nodes) {
            // Nodes are looked up by IFD and tag, so their order in the two tables does not
            // matter.
            auto other = exif_getTagNodeCopy(big.getTables(), table->kind, node.tag);
            ASSERT_NE(other, nullptr) << std::hex << node.tag;
            EXPECT_EQ(other->type, node.type);
            EXPECT_EQ(other->count, node.count);
            EXPECT_EQ(other->error, node.error);
            // These two tags are the pointers to the Exif and GPS IFDs. Their values are offsets
            // inside the block, not facts about the picture, so just type, count and error are
            // compared.
            if (node.tag != 0x8769 && node.tag != 0x8825) {
                EXPECT_EQ(other->numbers, node.numbers) << std::hex << node.tag;
                EXPECT_EQ(other->bytes, node.bytes) << std::hex << node.tag;
            }
            ++compared;
        }
    // Twenty entries from cameraBlock and the two pointers. The exact count also catches nodes
    // missing from the little-endian side, which the loop would not notice.
    EXPECT_EQ(compared, 22);
}

// Other APPn segments before the Exif one are stepped over, but a segment of another kind ends the
// search, as the quantisation table shows. An APPn segment with length 0 must end it as well and
// not hold the reader in place.
TEST(ExifReader, SegmentSearch)
{
    std::string tiff = cameraBlock(false).build();
    // The length 4 counts its own two bytes, so two bytes of content follow.
    std::string quantTable = std::string("\xFF\xDB\x00\x04\x00\x00", 6);
    struct Case {
        const char* what;
        std::string stream;
        int code;
    } cases[] = {
        { "XMP segment first", testsupport::jpegWithExif(tiff, testsupport::xmpSegment()), 3 },
        { "APP0 first", testsupport::jpegWithExif(tiff, std::string("\xFF\xE0\x00\x04\x4A\x46", 6)), 3 },
        { "other segment first", testsupport::jpegWithExif(tiff, quantTable), EXIF_NO_SEGMENT },
        { "not a JPEG", "\x89PNG\r\n\x1a\n" + tiff, EXIF_NOT_JPEG },
        { "start marker only", "\xFF\xD8", EXIF_UNREADABLE },
        { "bad byte order", testsupport::jpegWithExif("XX*\0" + tiff.substr(4)), EXIF_BAD_HEADER },
        { "bad magic", testsupport::jpegWithExif(std::string("II+\0", 4) + tiff.substr(4)), EXIF_BAD_HEADER },
        { "short header", std::string("\xFF\xD8\xFF\xE1\x00\x10" "Exif\0\0II", 14), EXIF_BAD_HEADER },
        { "APP segment of length 0", std::string("\xFF\xD8\xFF\xE2\x00\x00\xFF\xE1", 8) + std::string(40, 'x'),
          EXIF_NO_SEGMENT },
    };
    for (const Case& c : cases) {
        // The 99 shows up in the comparison if the reader returns without setting the code.
        int code = 99;
        texififdtables tables = parse(c.stream, &code);
        EXPECT_EQ(code, c.code) << c.what;
        // In these cases a code is either a table count or an error that comes with no tables. A
        // bad IFD, tested below, can give an error and tables together.
        EXPECT_EQ(tables.empty(), c.code <= 0) << c.what;
    }
    int code = 99;
    EXPECT_TRUE(exif_readIfdTablesFromMemory(nullptr, 0, &code).empty());
    EXPECT_EQ(code, EXIF_UNREADABLE);
}

TEST(ExifReader, ADamagedGpsIfdKeepsTheOtherTables)
{
    tiffBuilder b = cameraBlock(true);
    // The GPS pointer now leads far outside the segment. The code reports the damage, yet the two
    // tables read before it stay usable.
    b.overridePointer(tiffBuilder::IFD_GPS, 60000);
    memoryExif exif(testsupport::jpegWithExif(b.build()));
    EXPECT_EQ(exif.code(), EXIF_BAD_IFD);
    ASSERT_EQ(exif.getTables().size(), 2u);
    EXPECT_EQ(exif.numbers(0x0112, EXIF_IFD_0TH), std::vector<uint32_t> { 6 });
    EXPECT_EQ(exif.numbers(0xA002, EXIF_IFD_EXIF), std::vector<uint32_t> { 4032 });

    tiffBuilder broken0 = cameraBlock(false);
    std::string tiff = broken0.build();
    // Bytes 4 to 7 hold the offset with the low byte first, so 8 becomes 0x7F000008. With no 0th
    // IFD there is no way to the others, and no table is returned.
    tiff[7] = 0x7F;   // the 0th IFD offset points past the segment
    int code = 0;
    EXPECT_TRUE(parse(testsupport::jpegWithExif(tiff), &code).empty());
    EXPECT_EQ(code, EXIF_BAD_IFD);
}

TEST(ExifReader, ValuesOutsideTheSegmentBecomeErrorNodes)
{
    tiffBuilder b(false);
    b.add(tiffBuilder::IFD0, 0x0112, EXIF_SHORT, { 3 });
    // count x size wraps to 4 or 8 in 32 bits: must not be taken as small.
    b.addRaw(tiffBuilder::IFD0, 0x0201, EXIF_LONG, 0x40000001u, 8);
    // At eight bytes a rational, 0x20000001 of them take 0x100000008 bytes, which is 8 once cut to
    // 32 bits.
    b.addRaw(tiffBuilder::IFD0, 0x011A, EXIF_RATIONAL, 0x20000001u, 8);
    // At two bytes a short, 0x80000002 of them take 0x100000004 bytes, which would pass as 4 and
    // seem to fit inside the entry itself.
    b.addRaw(tiffBuilder::IFD0, 0x0213, EXIF_SHORT, 0x80000002u, 8);
    // offset + count wraps in 32 bits.
    b.addRaw(tiffBuilder::IFD0, 0x010F, EXIF_ASCII, 32, 0xFFFFFFF0u);
    // Here the offset is a possible one and the count alone leads out of the segment.
    b.addRaw(tiffBuilder::IFD0, 0x0110, EXIF_UNDEFINED, 0xFFFFFFFFu, 16);
    b.addRaw(tiffBuilder::IFD0, 0x0131, EXIF_ASCII, 0, 0);
    memoryExif exif(testsupport::jpegWithExif(b.build()));
    ASSERT_EQ(exif.code(), 1);
    int length = -1;
    for (uint16_t tag : { 0x0201, 0x011A, 0x0213, 0x010F, 0x0110, 0x0131 }) {
        EXPECT_EQ(exif.getTag(tag, &length, EXIF_IFD_0TH), nullptr) << std::hex << tag;
        auto node = exif_getTagNodeCopy(exif.getTables(), EXIF_IFD_0TH, tag);
        // A value that cannot be read leaves an empty node with its error set, so the tag is known
        // to be there. An entry with count 0 leaves no node. To getTag the two look alike: null.
        if (tag != 0x0131) {
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->error, 1);
            EXPECT_TRUE(node->numbers.empty() && node->bytes.empty());
        } else {
            EXPECT_EQ(node, nullptr) << "count 0";
        }
    }
    // The good entry beside the damaged ones is still read.
    EXPECT_EQ(exif.numbers(0x0112, EXIF_IFD_0TH), std::vector<uint32_t> { 3 });
}

TEST(ExifReader, TheSegmentLengthBoundsValues)
{
    // 10000 bytes of ASCII after the IFD, in a segment declared 8000 bytes long.
    tiffBuilder b(true);
    // The text and its closing zero make the 10000 bytes.
    b.addText(tiffBuilder::IFD0, 0x010E, std::string(9999, 'd'));
    b.add(tiffBuilder::IFD0, 0x0112, EXIF_SHORT, { 8 });
    std::string tiff = b.build();
    // The stream holds the full text, but the declared length must decide: the long value is
    // refused and the short one in the entry itself is read.
    memoryExif bounded(testsupport::jpegWithExif(tiff, "", 8000));
    ASSERT_EQ(bounded.code(), 1);
    EXPECT_EQ(bounded.text(0x010E, EXIF_IFD_0TH), "(none)");
    EXPECT_EQ(bounded.numbers(0x0112, EXIF_IFD_0TH), std::vector<uint32_t> { 8 });

    memoryExif whole(testsupport::jpegWithExif(tiff));
    EXPECT_EQ(whole.text(0x010E, EXIF_IFD_0TH).size(), 10000u);

    // A value that ends exactly at the segment's end is read; one byte less
    // of segment and it is not.
    tiffBuilder edge(false);
    edge.addText(tiffBuilder::IFD0, 0x010F, "abcdefg");
    std::string edgeTiff = edge.build();
    // The segment length covers its own two bytes, the six of "Exif" with two zeros, and the TIFF
    // data, hence the 8. With 7 the last byte of the text, its closing zero, falls outside and the
    // value is refused.
    memoryExif exact(testsupport::jpegWithExif(edgeTiff, "", int(edgeTiff.size() + 8)));
    EXPECT_EQ(exact.text(0x010F, EXIF_IFD_0TH), std::string("abcdefg\0", 8));
    memoryExif shortOne(testsupport::jpegWithExif(edgeTiff, "", int(edgeTiff.size() + 7)));
    EXPECT_EQ(shortOne.text(0x010F, EXIF_IFD_0TH), "(none)");
}

// A declared length of 0 cannot even cover the length field. For a stream in memory the reader
// then takes what is left of it, so the tables are read as usual.
TEST(ExifReader, TinySegmentLengthInMemoryMeansTheRestOfTheStream)
{
    std::string tiff = cameraBlock(false).build();
    memoryExif exif(testsupport::jpegWithExif(tiff, "", 0));
    EXPECT_EQ(exif.code(), 3);
    EXPECT_EQ(exif.numbers(0x0112, EXIF_IFD_0TH), std::vector<uint32_t> { 6 });
}

TEST(ExifReader, FirstIfdFollowsTheNextOffset)
{
    tiffBuilder b(false);
    b.add(tiffBuilder::IFD0, 0x0112, EXIF_SHORT, { 1 });
    b.add(tiffBuilder::IFD_EXIF, 0xA002, EXIF_LONG, { 10 });
    std::string tiff = b.build();
    // Append a 1st IFD and an Interoperability IFD by hand.
    uint32_t ifd1 = uint32_t(tiff.size());
    tiffBuilder writer(false);
    std::string extra;
    // One entry by hand: tag 0x0103, type SHORT, count 1, value 6, and then a next offset of 0
    // that ends the chain. In little-endian order the 6 lands in the first two bytes of the value
    // field, where a SHORT is read.
    writer.put16(extra, 1);
    writer.put16(extra, 0x0103);
    writer.put16(extra, EXIF_SHORT);
    writer.put32(extra, 1);
    writer.put32(extra, 6);
    writer.put32(extra, 0);
    tiff += extra;
    // The 0th IFD starts at 8 with a two-byte count and two 12-byte entries, tag 0x0112 and the
    // Exif pointer, so its next offset is at 34. Two bytes of the new offset are enough, as the
    // block is far below 65536 bytes.
    tiff.replace(8 + 2 + 12 * 2, 4, std::string { char(ifd1), char(ifd1 >> 8), 0, 0 });
    memoryExif exif(testsupport::jpegWithExif(tiff));
    ASSERT_EQ(exif.code(), 3);
    // The 1st IFD comes after the Exif table, although the 0th IFD links to both.
    EXPECT_EQ(exif.getTables()[2]->kind, EXIF_IFD_1ST);
    EXPECT_EQ(exif.numbers(0x0103, EXIF_IFD_1ST), std::vector<uint32_t> { 6 });
}

TEST(ExifReader, FloatEntriesStoreNoNode)
{
    tiffBuilder b(false);
    // Types 11 and 12 are TIFF's float and double. They count as entries of the IFD but leave no
    // node, not even one with an error.
    b.addRaw(tiffBuilder::IFD0, 0x9999, 11, 1, 0x3F800000u);
    b.addRaw(tiffBuilder::IFD0, 0x999A, 12, 1, 8);
    b.add(tiffBuilder::IFD0, 0x0112, EXIF_SHORT, { 2 });
    memoryExif exif(testsupport::jpegWithExif(b.build()));
    ASSERT_EQ(exif.code(), 1);
    EXPECT_EQ(exif.getTables()[0]->entryCount, 3);
    EXPECT_EQ(exif.getTables()[0]->nodes.size(), 1u);
}

// A node that claims values but holds neither numbers nor bytes gets its error set when it is
// added; a filled one keeps error 0.
TEST(ExifReader, AddTagNodeMarksEmptyNodes)
{
    texififdtable table;
    texiftagnode empty;
    empty.tag = 1;
    empty.count = 3;
    exif_addTagNode(table, empty);
    texiftagnode full;
    full.tag = 2;
    full.count = 1;
    full.numbers = { 5 };
    exif_addTagNode(table, full);
    ASSERT_EQ(table.nodes.size(), 2u);
    EXPECT_EQ(table.nodes.front().error, 1);
    EXPECT_EQ(table.nodes.back().error, 0);
}
