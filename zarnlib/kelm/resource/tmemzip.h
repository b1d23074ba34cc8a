#pragma once
// A zip archive held in memory, as a resource package reads it: entry names,
// lookup by name ignoring ASCII case and the kind of path separator, and one
// entry inflated into a caller's buffer. Nothing is written and nothing is
// copied out of the block except the entries read.

#include <cstdint>
#include <functional>
#include <memory>

#include "zarn_common/tdatabuffer.h"

class TAnsiString;

namespace kelm {

class tzipreader;

class tmemzip {
public:
    enum tResult : int32_t {
        ZIP_SUCCESS = 0,
        ZIP_NO_ENTRY = 0x00000500,
        ZIP_BAD_INDEX = 0x00010000,
        ZIP_NO_MEMORY = 0x00030000,
        ZIP_READ_FAILED = 0x05000000,
        ZIP_ALREADY_OPEN = 0x01000000,
        ZIP_NO_END_RECORD = -1,
        ZIP_MALFORMED = -103,
    };
    // An entry may ask for at most this many bytes, and never more than a
    // deflate stream of its compressed size can give (about 1032:1).
    static constexpr int64_t kMaxEntrySize = 64 * 1024 * 1024;

    tmemzip();
    ~tmemzip();
    tmemzip(const tmemzip&) = delete;
    tmemzip& operator=(const tmemzip&) = delete;

    // The block must stay valid while the archive is open.
    int open(const void* data, uint32_t size);
    void close();
    bool isOpen() const { return m_reader != nullptr; }

    int entryCount() const;
    // 0 with the entry number, or ZIP_NO_ENTRY with -1.
    int findEntry(const char* name, int* number);
    // On 0 the buffer's length is the entry's uncompressed size.
    int readEntry(int number, tdatabuffer& buffer);
    // The uncompressed size the entry's record states, -1 for a bad number.
    int64_t entrySize(int number);
    // For every file entry (directories left out): the name upper-cased as
    // the key, and as stored (separators normalised to '\').
    void listEntries(const std::function<void(const TAnsiString& key, const TAnsiString& name)>& add);

    // The code of the last open, process-wide (UI thread only).
    static int lastError();

private:
    int gotoAndCheck(int number, tdatabuffer& buffer);

    std::unique_ptr<tzipreader> m_reader;
    int m_openIndex { -1 };
};

} // namespace kelm
