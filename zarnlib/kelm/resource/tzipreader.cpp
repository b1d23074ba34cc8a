/*
 * Reads a zip archive from its end: open finds the end record, works out where the central
 * directory lies and makes the first entry current. The goto methods move that cursor, and
 * readEntryInfo refills the entry's fields and the valid flag. openEntry checks the local header
 * against those fields and sets up the state that readEntryData draws from, until closeEntry
 * compares the checksum. Name lookups build their indexes on first use, which moves the cursor.
 * All of them share one stream position, so each read sequence seeks first.
 */
#include "kelm/resource/tzipreader.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.zip.....";
constexpr uint32_t kEndRecordSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
// These sizes cover the fixed parts only; names, extra fields and comments follow them and vary in
// length.
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kCentralRecordSize = 46;
constexpr uint32_t kLocalHeaderSize = 30;
constexpr uint32_t kSearchWindow = 65535;
constexpr uint32_t kSearchChunk = 1024;
constexpr uint32_t kInputBufferSize = 16384;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

} // namespace

// Everything needed to go on reading an open entry. The values are copied from the entry's record,
// so moving the cursor does not disturb an entry already open.
struct tzipreader::topenentry {
    std::vector<uint8_t> input = std::vector<uint8_t>(kInputBufferSize);
    // inputOffset and inputAvailable mark the part of input that is fetched but not yet consumed.
    uint32_t inputOffset { 0 };
    uint32_t inputAvailable { 0 };
    z_stream zstream {};
    // Set only after inflateInit2 succeeds, so the destructor never ends a stream that was not
    // started, as for a stored entry.
    bool zstreamReady { false };
    uint32_t crc { 0 };
    uint32_t expectedCrc { 0 };
    // Counts bytes not yet fetched from the archive, not bytes still to be decoded; some may be
    // waiting in input.
    uint32_t compressedLeft { 0 };
    uint32_t uncompressedLeft { 0 };
    // Where the next fetch starts in the archive. It is kept here because other reads move the
    // shared stream between calls.
    uint64_t position { 0 };
    uint16_t method { 0 };

    ~topenentry()
    {
        if (zstreamReady)
            inflateEnd(&zstream);
    }
};

tzipreader::tzipreader(std::unique_ptr<tzipstream> stream) : m_stream(std::move(stream)) {}

tzipreader::~tzipreader() = default;

// Puts the bytes together low byte first, whatever the host's order: 50 4B gives 0x4B50. On a
// short read value is left unchanged.
bool tzipreader::readUInt16(uint16_t& value)
{
    uint8_t bytes[2];
    if (m_stream->read(bytes, 2) != 2)
        return false;
    value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    return true;
}

bool tzipreader::readUInt32(uint32_t& value)
{
    uint8_t bytes[4];
    if (m_stream->read(bytes, 4) != 4)
        return false;
    // The top byte is cast before the shift, as a value of 0x80 or more shifted by 24 does not fit
    // a signed int.
    value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}

// Scans backwards in overlapping windows; the signature nearest the end wins.
// A signature at position 0 is not taken (0 stands for "not found").
int64_t tzipreader::findEndRecord()
{
    uint32_t size = m_stream->size();
    uint32_t maxBack = std::min(size, kSearchWindow);
    // Four bytes larger than the step, so neighbouring windows overlap. The first covers the last
    // 1028 bytes; the second starts 2052 from the end and again reads 1028, so a signature lying
    // across the border is seen whole in one of them.
    uint8_t window[kSearchChunk + 4];
    uint32_t back = 4;
    while (back < maxBack) {
        back = std::min(back + kSearchChunk, maxBack);
        uint32_t readPosition = size - back;
        uint32_t readSize = std::min<uint32_t>(kSearchChunk + 4, back);
        if (!m_stream->seek(readPosition, tzipstream::SEEK_FROM_START)
            || m_stream->read(window, readSize) != readSize)
            return -1;
        // Starts four bytes before the window's end so that i + 3 stays inside it, and runs down
        // so that the last signature is met first.
        for (int i = static_cast<int>(readSize) - 4; i >= 0; --i) {
            if (window[i] == 0x50 && window[i + 1] == 0x4B && window[i + 2] == 0x05 && window[i + 3] == 0x06) {
                uint32_t found = readPosition + static_cast<uint32_t>(i);
                if (found != 0)
                    return found;
            }
        }
    }
    return -1;
}

int tzipreader::open()
{
    int64_t endPosition = findEndRecord();
    if (endPosition < 0)
        return ZIP_ERRNO;
    uint32_t signature = 0, centralSize = 0, centralOffset = 0;
    uint16_t disk = 0, centralDisk = 0, entriesHere = 0, entriesTotal = 0, commentLength = 0;
    if (static_cast<uint64_t>(endPosition) + kEndRecordSize > m_stream->size()
        || !m_stream->seek(endPosition, tzipstream::SEEK_FROM_START)
        || !readUInt32(signature) || !readUInt16(disk) || !readUInt16(centralDisk)
        || !readUInt16(entriesHere) || !readUInt16(entriesTotal) || !readUInt32(centralSize)
        || !readUInt32(centralOffset) || !readUInt16(commentLength)) {
        MLOG(MLOG_ERROR, kTag, "end record cut short");
        return ZIP_BAD_ZIPFILE;
    }
    // Added in 64 bits, so two large header values cannot wrap and pass the comparison below.
    uint64_t centralEnd = static_cast<uint64_t>(centralOffset) + centralSize;
    if (signature != kEndRecordSignature || entriesHere != entriesTotal || disk != 0 || centralDisk != 0
        || static_cast<uint64_t>(endPosition) < centralEnd) {
        MLOG(MLOG_ERROR, kTag, "malformed end record");
        return ZIP_BAD_ZIPFILE;
    }
    // Bytes placed in front of the archive shift all its offsets. A directory at 1000 with size
    // 200 should end at 1200; with the end record at 1500, 300 bytes come before, and each stored
    // offset is raised by that. The check above keeps the difference from going below zero.
    m_bytesBefore = static_cast<uint64_t>(endPosition) - centralEnd;
    m_centralDirOffset = centralOffset;
    m_centralDirEnd = static_cast<uint64_t>(endPosition);
    m_entryCount = entriesTotal;
    // The result does not decide open's: an archive without entries has no record to read, yet
    // opens with no valid entry.
    gotoFirstEntry();
    return ZIP_OK;
}

// Fields are read in the order they lie in the record, so the chain must not be reordered. Both
// the fixed part and the variable parts after it have to end within the central directory.
int tzipreader::readEntryInfo(char* name, uint32_t capacity)
{
    uint64_t recordPosition = m_bytesBefore + m_entryPosition;
    tzipentryinfo info;
    uint32_t signature = 0;
    int result = ZIP_OK;
    if (recordPosition + kCentralRecordSize > m_centralDirEnd
        || !m_stream->seek(static_cast<int64_t>(recordPosition), tzipstream::SEEK_FROM_START)
        || !readUInt32(signature) || signature != kCentralSignature)
        result = ZIP_BAD_ZIPFILE;
    else if (!readUInt16(info.versionMadeBy) || !readUInt16(info.versionNeeded) || !readUInt16(info.flags)
        || !readUInt16(info.method) || !readUInt32(info.dosDateTime) || !readUInt32(info.crc32)
        || !readUInt32(info.compressedSize) || !readUInt32(info.uncompressedSize)
        || !readUInt16(info.nameLength) || !readUInt16(info.extraLength) || !readUInt16(info.commentLength)
        || !readUInt16(info.diskNumberStart) || !readUInt16(info.internalAttributes)
        || !readUInt32(info.externalAttributes) || !readUInt32(info.localHeaderOffset))
        result = ZIP_BAD_ZIPFILE;
    else if (recordPosition + kCentralRecordSize + info.nameLength + info.extraLength + info.commentLength
        > m_centralDirEnd)
        result = ZIP_BAD_ZIPFILE;
    // No seek is needed: after the fixed fields the stream stands on the first byte of the name.
    if (result == ZIP_OK && name) {
        uint32_t n = std::min<uint32_t>(info.nameLength, capacity);
        if (m_stream->read(name, n) != n)
            result = ZIP_BAD_ZIPFILE;
        name[result == ZIP_OK ? n : 0] = '\0';
    }
    // A failed read clears the fields and the flag, so openEntry and gotoNextEntry refuse to work
    // from a stale record.
    m_entryInfo = result == ZIP_OK ? info : tzipentryinfo();
    m_entryValid = result == ZIP_OK;
    return result;
}

int tzipreader::gotoFirstEntry()
{
    m_entryNumber = 0;
    m_entryPosition = m_centralDirOffset;
    return readEntryInfo(nullptr, 0);
}

// Records have no fixed length, so the step is added up from the current one: a 20-byte name
// without extra field or comment moves the position by 46 + 20 = 66. At the last entry the cursor
// stays where it is.
int tzipreader::gotoNextEntry()
{
    if (!m_entryValid || m_entryNumber + 1 >= m_entryCount)
        return ZIP_END_OF_LIST;
    // Bounded by the central directory's end, which lies below 2^32.
    m_entryPosition += kCentralRecordSize + m_entryInfo.nameLength + m_entryInfo.extraLength
        + m_entryInfo.commentLength;
    ++m_entryNumber;
    return readEntryInfo(nullptr, 0);
}

int tzipreader::gotoEntry(int number)
{
    if (number < 0 || number >= m_entryCount)
        return ZIP_PARAM_ERROR;
    // The positions may cover fewer entries than the archive states, as indexing stops at a bad
    // record; numbers beyond them are reached by walking.
    if (static_cast<size_t>(number) < m_recordPositions.size()) {
        m_entryNumber = number;
        m_entryPosition = m_recordPositions[static_cast<size_t>(number)];
        return readEntryInfo(nullptr, 0);
    }
    // The walk goes forward only, so an entry behind the cursor, or a cursor without a valid
    // record, means starting again at the first.
    if (!m_entryValid || number < m_entryNumber) {
        int result = gotoFirstEntry();
        if (result != ZIP_OK)
            return result;
    }
    while (m_entryNumber < number) {
        int result = gotoNextEntry();
        if (result != ZIP_OK)
            return result;
    }
    return ZIP_OK;
}

// Compares the header in front of the data with the central record and gives the offset where the
// data begins. Only stored and deflated entries pass.
int tzipreader::checkLocalHeader(uint64_t& dataStart)
{
    uint64_t headerPosition = m_bytesBefore + m_entryInfo.localHeaderOffset;
    uint32_t signature = 0, crc = 0, compressedSize = 0, uncompressedSize = 0, dosDateTime = 0;
    uint16_t version = 0, flags = 0, method = 0, nameLength = 0, extraLength = 0;
    if (headerPosition + kLocalHeaderSize > m_stream->size()
        || !m_stream->seek(static_cast<int64_t>(headerPosition), tzipstream::SEEK_FROM_START)
        || !readUInt32(signature) || signature != kLocalSignature || !readUInt16(version)
        || !readUInt16(flags) || !readUInt16(method) || !readUInt32(dosDateTime) || !readUInt32(crc)
        || !readUInt32(compressedSize) || !readUInt32(uncompressedSize) || !readUInt16(nameLength)
        || !readUInt16(extraLength))
        return ZIP_BAD_ZIPFILE;
    if (method != m_entryInfo.method || (method != kMethodStored && method != kMethodDeflated)
        || nameLength != m_entryInfo.nameLength)
        return ZIP_BAD_ZIPFILE;
    // With the data-descriptor flag the sizes and checksum follow the data and the header need not
    // hold them, so they are not compared. Reading relies on the central record's values either
    // way.
    if (!(flags & kFlagDataDescriptor)
        && (crc != m_entryInfo.crc32 || compressedSize != m_entryInfo.compressedSize
            || uncompressedSize != m_entryInfo.uncompressedSize))
        return ZIP_BAD_ZIPFILE;
    // The extra length comes from the local header, as it can differ from the one in the central
    // record.
    dataStart = headerPosition + kLocalHeaderSize + nameLength + extraLength;
    if (dataStart + m_entryInfo.compressedSize > m_stream->size())
        return ZIP_BAD_ZIPFILE;
    return ZIP_OK;
}

int tzipreader::openEntry()
{
    if (!m_entryValid)
        return ZIP_PARAM_ERROR;
    // An entry still open is dropped before the checks, without a checksum result. After any
    // failure below no entry is open, which tmemzip relies on when it asks hasOpenEntry.
    m_openEntry.reset();
    if (m_entryInfo.flags & kFlagEncrypted) {
        MLOG(MLOG_ERROR, kTag, "entry %d is encrypted", m_entryNumber);
        return ZIP_BAD_ZIPFILE;
    }
    uint64_t dataStart = 0;
    int result = checkLocalHeader(dataStart);
    if (result != ZIP_OK) {
        MLOG(MLOG_ERROR, kTag, "bad local header of entry %d", m_entryNumber);
        return result;
    }
    auto entry = std::make_unique<topenentry>();
    entry->method = m_entryInfo.method;
    if (entry->method == kMethodDeflated) {
        // Negative window bits select raw deflate, without zlib's header and trailer. zlib
        // therefore checks no sum itself, and readEntryData keeps the CRC.
        if (inflateInit2(&entry->zstream, -MAX_WBITS) != Z_OK)
            return ZIP_INTERNAL_ERROR;
        entry->zstreamReady = true;
    }
    entry->expectedCrc = m_entryInfo.crc32;
    entry->compressedLeft = m_entryInfo.compressedSize;
    entry->uncompressedLeft = m_entryInfo.uncompressedSize;
    entry->position = dataStart;
    m_openEntry = std::move(entry);
    return ZIP_OK;
}

// Can be called repeatedly to take an entry in pieces. A count below the request is not an error
// code: it means the data ended or broke early, and the caller has to compare.
int64_t tzipreader::readEntryData(uint8_t* into, uint32_t n)
{
    topenentry* entry = m_openEntry.get();
    if (!entry)
        return ZIP_PARAM_ERROR;
    uint32_t wanted = std::min(n, entry->uncompressedLeft);
    uint32_t produced = 0;
    while (produced < wanted) {
        // Fetches only once the last chunk is used up: 40000 compressed bytes come as 16384, 16384
        // and 7232.
        if (entry->inputAvailable == 0 && entry->compressedLeft > 0) {
            uint32_t chunk = std::min(kInputBufferSize, entry->compressedLeft);
            if (!m_stream->seek(static_cast<int64_t>(entry->position), tzipstream::SEEK_FROM_START)
                || m_stream->read(entry->input.data(), chunk) != chunk)
                return ZIP_ERRNO;
            entry->position += chunk;
            entry->compressedLeft -= chunk;
            entry->inputOffset = 0;
            entry->inputAvailable = chunk;
        }
        uint32_t made = 0;
        bool ended = false;
        if (entry->method == kMethodStored) {
            made = std::min(entry->inputAvailable, wanted - produced);
            memcpy(into + produced, entry->input.data() + entry->inputOffset, made);
            entry->inputOffset += made;
            entry->inputAvailable -= made;
            // Output is still wanted inside the loop, so copying nothing means the stored data has
            // run out; without this the loop would never end.
            ended = made == 0;
        } else {
            z_stream& z = entry->zstream;
            z.next_in = entry->input.data() + entry->inputOffset;
            z.avail_in = entry->inputAvailable;
            z.next_out = into + produced;
            z.avail_out = wanted - produced;
            int status = inflate(&z, Z_SYNC_FLUSH);
            made = wanted - produced - z.avail_out;
            entry->inputOffset += entry->inputAvailable - z.avail_in;
            entry->inputAvailable = z.avail_in;
            // Any status but Z_OK stops the loop: the end of the stream, damaged data, or no
            // progress for lack of input. Bytes made by that last call are still counted below.
            ended = status != Z_OK;
        }
        // Runs over the output in the order it is produced, so it is complete only when the whole
        // entry has been read.
        entry->crc = static_cast<uint32_t>(crc32(entry->crc, into + produced, made));
        entry->uncompressedLeft -= made;
        produced += made;
        if (ended)
            break;
    }
    return produced;
}

// An entry closed before its end gives ZIP_OK, as its running checksum covers only part of the
// data.
int tzipreader::closeEntry()
{
    if (!m_openEntry)
        return ZIP_PARAM_ERROR;
    int result = ZIP_OK;
    if (m_openEntry->uncompressedLeft == 0 && m_openEntry->crc != m_openEntry->expectedCrc)
        result = ZIP_CRC_ERROR;
    m_openEntry.reset();
    return result;
}

// With upper, "res//Values/a.xml" becomes "RES\VALUES\A.XML". A separator at either end is kept,
// which is how a directory name remains recognisable. Bytes outside a-z pass unchanged.
std::string tzipreader::normalizedName(const char* name, bool upper)
{
    std::string result;
    for (const char* p = name; *p; ++p) {
        char c = *p;
        if (c == '/' || c == '\\') {
            if (result.empty() || result.back() != '\\')
                result += '\\';
            continue;
        }
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        result += c;
    }
    return result;
}

void tzipreader::buildIndexes()
{
    // Set before the walk, so an archive with a bad record is not indexed again at each lookup.
    // Entries ahead of the bad record stay findable.
    m_indexesBuilt = true;
    if (gotoFirstEntry() != ZIP_OK)
        return;
    char name[kIndexNameLength + 1];
    for (int number = 0; number < m_entryCount; ++number) {
        if (number > 0 && gotoNextEntry() != ZIP_OK)
            break;
        // Reads the current record a second time, now with its name; the cursor does not move.
        if (readEntryInfo(name, kIndexNameLength) != ZIP_OK)
            break;
        // One position is added per entry in rising order, so the vector's index is the entry
        // number that gotoEntry uses.
        m_recordPositions.push_back(m_entryPosition);
        // emplace does not replace, so among equal names the lowest entry number is kept.
        m_exactIndex.emplace(normalizedName(name, false), number);
        m_upperIndex.emplace(normalizedName(name, true), number);
    }
}

// Without indexes and without a valid current entry, as in an empty archive, the answer is -1 and
// nothing is built.
int tzipreader::findEntry(const char* name)
{
    if (!name || (!m_indexesBuilt && !m_entryValid))
        return -1;
    if (!m_indexesBuilt)
        buildIndexes();
    auto found = m_upperIndex.find(normalizedName(name, true));
    return found == m_upperIndex.end() ? -1 : found->second;
}

// Uses the exact index, so names that differ only in case are each reported; the upper-case index
// would merge them. The order is that of the hash table, not of the archive.
void tzipreader::forEachName(const std::function<void(const std::string&, int)>& callback)
{
    if (!m_indexesBuilt && m_entryValid)
        buildIndexes();
    for (const auto& [key, number] : m_exactIndex)
        callback(key, number);
}

} // namespace kelm
