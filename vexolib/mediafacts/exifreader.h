#pragma once
// The plain-function core of the EXIF reader: finds the "Exif" APP1 segment
// of a JPEG stream and reads its IFDs into tables of tag nodes. It only
// reads, logs nothing and never throws; every value it takes from an offset
// must lie inside the segment, otherwise its node is an error node.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class tdatastreamReader;

enum texiftype : uint16_t {
    EXIF_BYTE = 1,
    EXIF_ASCII = 2,
    EXIF_SHORT = 3,
    EXIF_LONG = 4,
    EXIF_RATIONAL = 5,
    EXIF_SBYTE = 6,
    EXIF_UNDEFINED = 7,
    EXIF_SSHORT = 8,
    EXIF_SLONG = 9,
    EXIF_SRATIONAL = 10,
};

enum texififdkind : uint16_t {
    EXIF_IFD_0TH = 1,
    EXIF_IFD_1ST = 2,
    EXIF_IFD_EXIF = 3,
    EXIF_IFD_GPS = 4,
    EXIF_IFD_INTEROPERABILITY = 5,
};

// Result codes of a parse; above 0 the number of tables read.
enum {
    EXIF_NO_SEGMENT = 0,
    EXIF_UNREADABLE = -1,
    EXIF_NOT_JPEG = -3,   // no start-of-image marker, or a failed seek
    EXIF_BAD_HEADER = -4,
    EXIF_BAD_IFD = -5,
};

// One IFD entry.
struct texiftagnode {
    uint16_t tag { 0 };
    uint16_t type { 0 };
    uint32_t count { 0 };
    // Integer types: one slot per value, widened without sign extension;
    // rationals: numerator, denominator per value; in the machine's order.
    std::vector<uint32_t> numbers;
    // ASCII and UNDEFINED: the count bytes as stored.
    std::vector<uint8_t> bytes;
    // 1: unreadable, outside the segment, or count 0. No data then.
    uint16_t error { 0 };
};

struct texififdtable {
    uint16_t kind { 0 };
    uint16_t entryCount { 0 };
    std::list<texiftagnode> nodes;   // file order
    uint32_t nextIfdOffset { 0 };    // 0th IFD only
};

// In the order 0th, Exif, Interoperability, GPS, 1st; only IFDs read whole.
typedef std::vector<std::unique_ptr<texififdtable>> texififdtables;

// The EXIF segment as found in the stream.
struct texifheader {
    int64_t app1Offset { 0 };     // stream offset of FF E1
    int64_t segmentLength { 0 };  // the APP1 length field
    bool bigEndian { false };
    uint32_t ifd0Offset { 0 };    // relative to the TIFF header, 10 bytes after FF E1

    int64_t tiffStart() const { return app1Offset + 10; }
    // Bytes of TIFF data that the segment holds.
    int64_t tiffSize() const { return segmentLength - 8; }
};

// Parses from the start of the stream. `memorySize` is the size of a memory
// stream, -1 for a file. `code` receives the table count, 0 or an error.
texififdtables exif_readIfdTablesFromStream(tdatastreamReader& stream, int64_t memorySize, int* code);
// Opens the file read-only; no tables when it does not open.
texififdtables exif_readIfdTablesFromFile(const char16_t* path, int* code);
texififdtables exif_readIfdTablesFromMemory(const uint8_t* bytes, int64_t length, int* code);

// The steps of a parse.
int exif_findExifSegment(tdatastreamReader& stream, int64_t* app1Offset);
int exif_readHeader(tdatastreamReader& stream, int64_t app1Offset, int64_t memorySize, texifheader* header);
// Null when the IFD cannot be read whole.
std::unique_ptr<texififdtable> exif_readIfd(tdatastreamReader& stream, const texifheader& header, uint32_t offset,
                                            uint16_t kind);

// A copy of the first node with `tag` in the table of `kind`; null when
// absent or its count is 0.
std::unique_ptr<texiftagnode> exif_getTagNodeCopy(const texififdtables& tables, uint16_t kind, uint16_t tag);
// Appends; a node without data is stored as an error node.
void exif_addTagNode(texififdtable& table, texiftagnode node);
