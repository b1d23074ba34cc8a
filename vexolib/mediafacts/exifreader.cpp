/*
 * Walks the leading segments of a JPEG stream to the EXIF one and decodes the TIFF directories
 * inside it into tables of tags. exif_readIfdTablesFromStream drives the steps in order:
 * exif_findExifSegment gives the segment's offset, exif_readHeader fills in the byte order and the
 * bounds, and exif_readIfd reads one directory at a time through tiffReader. Those later reads
 * depend on the header for decoding and for their limits, so it has to be filled first.
 */
#include "vexolib/mediafacts/exifreader.h"

#include <cstring>
#include "zarn_common/mdatastream.h"

namespace {

const uint16_t TAG_EXIF_IFD_POINTER = 0x8769;
const uint16_t TAG_GPS_IFD_POINTER = 0x8825;
const uint16_t TAG_INTEROPERABILITY_IFD_POINTER = 0xA005;
// FF E1 and the length field (4 bytes), "Exif" with two zero bytes (6), then the TIFF header (8):
// byte order, the number 42 and the offset of the 0th IFD. The raw indexes in exif_readHeader
// follow this layout.
const int64_t HEADER_BYTES = 18;
const int64_t ENTRY_BYTES = 12;

// Reads exactly n bytes at an absolute stream position.
bool readExactly(tdatastreamReader& stream, int64_t position, int64_t n, uint8_t* out)
{
    if (position < 0 || !stream.seek(position))
        return false;
    const tdatastreamView& view = stream.read(n);
    if (view.length != n)
        return false;
    memcpy(out, view.data, size_t(n));
    return true;
}

uint16_t bigEndian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// Values of the TIFF part, in the data's byte order whatever the machine's is.
class tiffReader {
public:
    tiffReader(tdatastreamReader& stream, const texifheader& header) : m_stream(stream), m_header(header) {}

    uint16_t u16(const uint8_t* p) const
    {
        return m_header.bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    uint32_t u32(const uint8_t* p) const
    {
        return m_header.bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                                  : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

    // n bytes at a TIFF offset; false unless they lie wholly inside the
    // segment (sizes and offsets in 64 bits, so nothing wraps).
    bool readAt(int64_t offset, int64_t n, uint8_t* out) const
    {
        // The offset is checked before it is subtracted, so the remainder is never negative. With
        // 100 bytes of TIFF data, 4 bytes at offset 96 pass and 5 do not. A segment length below 8
        // makes tiffSize() negative, and then every read fails.
        if (offset < 0 || n < 0 || offset > m_header.tiffSize() || n > m_header.tiffSize() - offset)
            return false;
        return n == 0 || readExactly(m_stream, m_header.tiffStart() + offset, n, out);
    }

    texiftagnode readEntry(const uint8_t entry[ENTRY_BYTES], bool& stored) const;

private:
    bool readBytes(texiftagnode& node, const uint8_t* field) const;
    bool readRationals(texiftagnode& node, const uint8_t* field) const;
    bool readIntegers(texiftagnode& node, const uint8_t* field, int elementSize) const;

    tdatastreamReader& m_stream;
    const texifheader& m_header;
};

int elementSizeOf(uint16_t type)
{
    switch (type) {
    case EXIF_BYTE:
    case EXIF_SBYTE: return 1;
    case EXIF_SHORT:
    case EXIF_SSHORT: return 2;
    case EXIF_LONG:
    case EXIF_SLONG: return 4;
    default: return 0;
    }
}

bool tiffReader::readBytes(texiftagnode& node, const uint8_t* field) const
{
    // Up to 4 bytes sit in the entry itself, from the field's first byte on in either byte order;
    // longer data lies at the offset that the field holds.
    if (node.count <= 4) {
        node.bytes.assign(field, field + node.count);
        return true;
    }
    // Checked before the resize, so that a corrupt count near 4 billion fails here instead of
    // allocating that much.
    if (node.count > m_header.tiffSize())
        return false;
    node.bytes.resize(node.count);
    return readAt(u32(field), node.count, node.bytes.data());
}

bool tiffReader::readRationals(texiftagnode& node, const uint8_t* field) const
{
    // A rational takes 8 bytes and cannot fit the 4-byte field, so the field is always an offset
    // here. Three values, as in a GPS latitude, take 24 bytes and give 6 numbers.
    int64_t size = int64_t(node.count) * 8;
    if (size > m_header.tiffSize())
        return false;
    std::vector<uint8_t> raw(static_cast<size_t>(size));
    if (!readAt(u32(field), size, raw.data()))
        return false;
    node.numbers.resize(size_t(node.count) * 2);
    for (size_t i = 0; i < node.numbers.size(); ++i)
        node.numbers[i] = u32(&raw[i * 4]);
    return true;
}

bool tiffReader::readIntegers(texiftagnode& node, const uint8_t* field, int elementSize) const
{
    // Values of up to 4 bytes in all are packed from the start of the field: two SHORTs fit, three
    // (6 bytes) do not. Each is decoded at its own width: a big-endian SHORT 6 is stored as 00 06
    // 00 00 and would come out as 393216 if the field were read as a LONG.
    int64_t size = int64_t(node.count) * elementSize;
    std::vector<uint8_t> raw;
    const uint8_t* values = field;
    if (size > 4) {
        if (size > m_header.tiffSize())
            return false;
        raw.resize(size_t(size));
        if (!readAt(u32(field), size, raw.data()))
            return false;
        values = raw.data();
    }
    node.numbers.resize(node.count);
    for (uint32_t i = 0; i < node.count; ++i) {
        const uint8_t* p = values + int64_t(i) * elementSize;
        node.numbers[i] = elementSize == 1 ? *p : elementSize == 2 ? u16(p) : u32(p);
    }
    return true;
}

texiftagnode tiffReader::readEntry(const uint8_t entry[ENTRY_BYTES], bool& stored) const
{
    texiftagnode node;
    node.tag = u16(entry);
    node.type = u16(entry + 2);
    node.count = u32(entry + 4);
    const uint8_t* field = entry + 8;
    int elementSize = elementSizeOf(node.type);
    bool isBytes = node.type == EXIF_ASCII || node.type == EXIF_UNDEFINED;
    bool isRational = node.type == EXIF_RATIONAL || node.type == EXIF_SRATIONAL;
    // FLOAT, DOUBLE and unknown types: nothing in the system queries them.
    stored = isBytes || isRational || elementSize > 0;
    // A supported type with count 0 keeps stored true and enters the table as an error node; an
    // unsupported type is left out of the table altogether.
    if (!stored || node.count == 0) {
        node.error = 1;
        return node;
    }
    bool ok = isBytes ? readBytes(node, field) : isRational ? readRationals(node, field)
                                                            : readIntegers(node, field, elementSize);
    // The vectors may already have their full size when the read fails; clearing them keeps zero
    // filler from passing as data.
    if (!ok) {
        node.numbers.clear();
        node.bytes.clear();
        node.error = 1;
    }
    return node;
}

// The value of a pointer tag of the 0th or Exif IFD, 0 when absent or bad.
uint32_t pointerValue(const texififdtable& table, uint16_t tag)
{
    // The first node with the tag decides, even if it is an error node. 0 can stand for "none"
    // because the TIFF header itself lies at offset 0.
    for (const texiftagnode& node : table.nodes)
        if (node.tag == tag)
            return !node.error && !node.numbers.empty() ? node.numbers[0] : 0;
    return 0;
}

} // namespace

void exif_addTagNode(texififdtable& table, texiftagnode node)
{
    if (node.numbers.empty() && node.bytes.empty())
        node.error = 1;
    table.nodes.push_back(std::move(node));
}

int exif_findExifSegment(tdatastreamReader& stream, int64_t* app1Offset)
{
    uint8_t bytes[5];
    if (!stream.seek(0))
        return EXIF_UNREADABLE;
    const tdatastreamView& start = stream.read(2);
    if (start.length != 2)
        return EXIF_UNREADABLE;
    if (start.data[0] != 0xFF || start.data[1] != 0xD8)
        return EXIF_NOT_JPEG;
    int64_t markerOffset = 2;
    for (;;) {
        const tdatastreamView& marker = stream.read(2);
        if (marker.length != 2)
            return EXIF_UNREADABLE;
        uint16_t code = bigEndian16(marker.data);
        // Only APP0 to APP15 are stepped over. The first other marker ends the search, so the EXIF
        // segment has to come before the tables and the image data.
        if (code < 0xFFE0 || code > 0xFFEF)
            return EXIF_NO_SEGMENT;
        const tdatastreamView& lengthField = stream.read(2);
        if (lengthField.length != 2)
            return EXIF_UNREADABLE;
        int64_t length = bigEndian16(lengthField.data);
        if (code == 0xFFE1) {
            const tdatastreamView& id = stream.read(5);
            if (id.length != 5)
                return EXIF_UNREADABLE;
            memcpy(bytes, id.data, 5);
            if (memcmp(bytes, "Exif\0", 5) == 0) {
                *app1Offset = markerOffset;
                return 1;
            }
        }
        // A length below 2 would not move on: no EXIF in such a stream.
        if (length < 2)
            return EXIF_NO_SEGMENT;
        // The length counts its own two bytes but not the marker's: an APP0 of length 16 at offset
        // 2 puts the next marker at 20. Seeking to an absolute position also makes up for the 5
        // bytes read from an APP1 that was not EXIF.
        markerOffset += 2 + length;
        if (!stream.seek(markerOffset))
            return EXIF_NOT_JPEG;
    }
}

int exif_readHeader(tdatastreamReader& stream, int64_t app1Offset, int64_t memorySize, texifheader* header)
{
    uint8_t raw[HEADER_BYTES];
    if (!readExactly(stream, app1Offset, HEADER_BYTES, raw))
        return EXIF_BAD_HEADER;
    header->app1Offset = app1Offset;
    header->segmentLength = bigEndian16(raw + 2);
    if (raw[10] == 'I' && raw[11] == 'I')
        header->bigEndian = false;
    else if (raw[10] == 'M' && raw[11] == 'M')
        header->bigEndian = true;
    else
        return EXIF_BAD_HEADER;
    // Some rewritten blocks carry no real length; the memory then bounds it.
    if (memorySize >= 0 && header->segmentLength < 20)
        header->segmentLength = memorySize - 2;
    texifheader& h = *header;
    uint16_t magic = h.bigEndian ? bigEndian16(raw + 12) : uint16_t(raw[13] << 8 | raw[12]);
    if (magic != 42)
        return EXIF_BAD_HEADER;
    h.ifd0Offset = h.bigEndian ? uint32_t(raw[14]) << 24 | uint32_t(raw[15]) << 16 | uint32_t(raw[16]) << 8 | raw[17]
                               : uint32_t(raw[17]) << 24 | uint32_t(raw[16]) << 16 | uint32_t(raw[15]) << 8 | raw[14];
    return 1;
}

std::unique_ptr<texififdtable> exif_readIfd(tdatastreamReader& stream, const texifheader& header, uint32_t offset,
                                            uint16_t kind)
{
    tiffReader tiff(stream, header);
    uint8_t raw[ENTRY_BYTES];
    if (!tiff.readAt(offset, 2, raw))
        return nullptr;
    auto table = std::make_unique<texififdtable>();
    table->kind = kind;
    table->entryCount = tiff.u16(raw);
    int64_t entries = int64_t(offset) + 2;
    // Only the 0th IFD's link is used, so only there must the 4 bytes after the entries exist.
    // With the IFD at offset 8 and 3 entries, the entries start at 10 and the link is at 46.
    if (kind == EXIF_IFD_0TH) {
        if (!tiff.readAt(entries + ENTRY_BYTES * table->entryCount, 4, raw))
            return nullptr;
        table->nextIfdOffset = tiff.u32(raw);
    }
    for (int i = 0; i < table->entryCount; ++i) {
        // An entry outside the segment discards the whole table, whereas a bad value only turns
        // its own node into an error node.
        if (!tiff.readAt(entries + ENTRY_BYTES * i, ENTRY_BYTES, raw))
            return nullptr;
        bool stored = false;
        texiftagnode node = tiff.readEntry(raw, stored);
        if (stored)
            table->nodes.push_back(std::move(node));
    }
    return table;
}

texififdtables exif_readIfdTablesFromStream(tdatastreamReader& stream, int64_t memorySize, int* code)
{
    texififdtables tables;
    int64_t app1Offset = 0;
    texifheader header;
    int result = exif_findExifSegment(stream, &app1Offset);
    if (result > 0)
        result = exif_readHeader(stream, app1Offset, memorySize, &header);
    if (result <= 0) {
        *code = result;
        return tables;
    }
    std::unique_ptr<texififdtable> ifd0 = exif_readIfd(stream, header, header.ifd0Offset, EXIF_IFD_0TH);
    if (!ifd0) {
        *code = EXIF_BAD_IFD;
        return tables;
    }
    // An IFD that fails after the 0th only sets this flag: the remaining ones are still tried, and
    // the tables read so far are returned along with EXIF_BAD_IFD.
    bool failed = false;
    auto readInto = [&](uint32_t offset, uint16_t kind) -> texififdtable* {
        std::unique_ptr<texififdtable> table = exif_readIfd(stream, header, offset, kind);
        if (!table) {
            failed = true;
            return nullptr;
        }
        tables.push_back(std::move(table));
        return tables.back().get();
    };
    // This pointer stays good after the move: only the owning pointer changes place, even when the
    // vector grows.
    texififdtable* ifd0Table = ifd0.get();
    tables.push_back(std::move(ifd0));
    if (uint32_t exifOffset = pointerValue(*ifd0Table, TAG_EXIF_IFD_POINTER)) {
        if (texififdtable* exif = readInto(exifOffset, EXIF_IFD_EXIF))
            if (uint32_t interopOffset = pointerValue(*exif, TAG_INTEROPERABILITY_IFD_POINTER))
                readInto(interopOffset, EXIF_IFD_INTEROPERABILITY);
    }
    if (uint32_t gpsOffset = pointerValue(*ifd0Table, TAG_GPS_IFD_POINTER))
        readInto(gpsOffset, EXIF_IFD_GPS);
    // The 1st IFD's own link is never read, so a chain that points back to itself cannot loop.
    if (ifd0Table->nextIfdOffset != 0)
        readInto(ifd0Table->nextIfdOffset, EXIF_IFD_1ST);
    *code = failed ? EXIF_BAD_IFD : int(tables.size());
    return tables;
}

texififdtables exif_readIfdTablesFromFile(const char16_t* path, int* code)
{
    std::unique_ptr<tdatastreamReader> stream = tdatastreamReader::createFromFile(path);
    if (!stream->isOpen()) {
        *code = EXIF_UNREADABLE;
        return texififdtables();
    }
    return exif_readIfdTablesFromStream(*stream, -1, code);
}

texififdtables exif_readIfdTablesFromMemory(const uint8_t* bytes, int64_t length, int* code)
{
    if (!bytes || length <= 0) {
        *code = EXIF_UNREADABLE;
        return texififdtables();
    }
    std::unique_ptr<tdatastreamReader> stream = tdatastreamReader::createFromMemory(bytes, length);
    return exif_readIfdTablesFromStream(*stream, length, code);
}

std::unique_ptr<texiftagnode> exif_getTagNodeCopy(const texififdtables& tables, uint16_t kind, uint16_t tag)
{
    for (const auto& table : tables) {
        if (table->kind != kind)
            continue;
        // An error node whose count is not 0 is returned too, so a caller has to look at its error
        // field before using the data.
        for (const texiftagnode& node : table->nodes)
            if (node.tag == tag)
                return node.count ? std::make_unique<texiftagnode>(node) : nullptr;
        return nullptr;
    }
    return nullptr;
}
