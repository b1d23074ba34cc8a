#pragma once
// Walks the central directory of a single-disk zip archive held in memory and
// reads one entry at a time (stored or raw-deflated). Every read is bounded
// by the archive: nothing is read outside the block whatever the headers say.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kelm/resource/tzipstream.h"

namespace kelm {

// The fields of an entry's central-directory record.
struct tzipentryinfo {
    uint16_t versionMadeBy { 0 };
    uint16_t versionNeeded { 0 };
    uint16_t flags { 0 };
    uint16_t method { 0 };
    uint32_t dosDateTime { 0 };
    uint32_t crc32 { 0 };
    uint32_t compressedSize { 0 };
    uint32_t uncompressedSize { 0 };
    uint16_t nameLength { 0 };
    uint16_t extraLength { 0 };
    uint16_t commentLength { 0 };
    uint16_t diskNumberStart { 0 };
    uint16_t internalAttributes { 0 };
    uint32_t externalAttributes { 0 };
    uint32_t localHeaderOffset { 0 };
};

class tzipreader {
public:
    enum tResult {
        ZIP_OK = 0,
        ZIP_ERRNO = -1,
        ZIP_END_OF_LIST = -100,
        ZIP_PARAM_ERROR = -102,
        ZIP_BAD_ZIPFILE = -103,
        ZIP_INTERNAL_ERROR = -104,
        ZIP_CRC_ERROR = -105,
    };
    // Names are read into a buffer of this many bytes (plus the NUL).
    static constexpr uint32_t kIndexNameLength = 256;

    explicit tzipreader(std::unique_ptr<tzipstream> stream);
    ~tzipreader();
    tzipreader(const tzipreader&) = delete;
    tzipreader& operator=(const tzipreader&) = delete;

    // Finds and checks the end record, then makes the first entry current.
    int open();

    int entryCount() const { return m_entryCount; }
    int entryNumber() const { return m_entryNumber; }
    bool isEntryValid() const { return m_entryValid; }
    const tzipentryinfo& entryInfo() const { return m_entryInfo; }

    int gotoFirstEntry();
    int gotoNextEntry();
    // Goes to the entry `number`: at once once the indexes are built, else
    // stepping (from the first entry when it lies behind).
    int gotoEntry(int number);
    // Re-reads the current record; a name longer than capacity is cut to
    // capacity bytes, and the copy is always NUL-terminated (name needs
    // capacity + 1 bytes).
    int readEntryInfo(char* name, uint32_t capacity);

    int openEntry();
    bool hasOpenEntry() const { return m_openEntry != nullptr; }
    // Bytes produced (at most n and at most what the entry still owes), or a
    // negative code.
    int64_t readEntryData(uint8_t* into, uint32_t n);
    // ZIP_CRC_ERROR when the whole entry was produced and its CRC-32 differs.
    int closeEntry();

    // Entry number by name, ignoring ASCII case and the kind of path
    // separator; -1 when missing. Builds the name indexes on first use.
    int findEntry(const char* name);
    // Every indexed name (normalised, first spelling kept) with its number.
    void forEachName(const std::function<void(const std::string&, int)>& callback);

    // '/' and '\' runs become one '\'; with upper, ASCII letters are upper-cased.
    static std::string normalizedName(const char* name, bool upper);

private:
    struct topenentry;

    int64_t findEndRecord();
    bool readUInt16(uint16_t& value);
    bool readUInt32(uint32_t& value);
    int checkLocalHeader(uint64_t& dataStart);
    void buildIndexes();

    std::unique_ptr<tzipstream> m_stream;
    int m_entryCount { 0 };
    uint64_t m_bytesBefore { 0 };
    int m_entryNumber { 0 };
    uint32_t m_entryPosition { 0 };
    bool m_entryValid { false };
    uint32_t m_centralDirOffset { 0 };
    uint64_t m_centralDirEnd { 0 };
    tzipentryinfo m_entryInfo;
    std::unique_ptr<topenentry> m_openEntry;
    std::unordered_map<std::string, int> m_exactIndex;
    std::unordered_map<std::string, int> m_upperIndex;
    // Each indexed entry's record offset, by number: going to an entry is
    // one step, not a walk from the first record.
    std::vector<uint32_t> m_recordPositions;
    bool m_indexesBuilt { false };
};

} // namespace kelm
