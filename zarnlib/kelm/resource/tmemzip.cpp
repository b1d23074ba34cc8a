/*
 * Gives numbered access to a zip archive in memory and reads a whole entry in one call. open
 * builds a tzipreader over the block and keeps it only when it opens; the other methods work
 * through that reader and report nothing found or a failure without it. readEntry lets
 * gotoAndCheck position, limit and inflate the entry, then closes it, which is where the checksum
 * is compared. The last open code is one variable shared by all archives.
 */
#include "kelm/resource/tmemzip.h"

#include <algorithm>

#include "kelm/resource/tzipreader.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"

namespace kelm {

namespace {
const char* const kTag = "kl.zip.....";
int s_lastError = 0;
} // namespace

tmemzip::tmemzip() = default;

tmemzip::~tmemzip() { close(); }

int tmemzip::lastError() { return s_lastError; }

// The reader stays local until it has opened, so after a failure the archive is still closed and
// open can be called again. Null data is treated as size 0 and ends with -1, as no end record is
// found. Reader codes are passed on unchanged.
int tmemzip::open(const void* data, uint32_t size)
{
    if (m_reader)
        return ZIP_ALREADY_OPEN;
    s_lastError = 0;
    auto reader = std::make_unique<tzipreader>(
        std::make_unique<tzipstream>(static_cast<const uint8_t*>(data), data ? size : 0));
    int result = reader->open();
    if (result != tzipreader::ZIP_OK) {
        s_lastError = result;
        return result;
    }
    m_reader = std::move(reader);
    return ZIP_SUCCESS;
}

void tmemzip::close()
{
    if (m_reader && m_reader->hasOpenEntry())
        m_reader->closeEntry();
    m_reader.reset();
    m_openIndex = -1;
}

int tmemzip::entryCount() const { return m_reader ? m_reader->entryCount() : 0; }

int tmemzip::findEntry(const char* name, int* number)
{
    int found = m_reader ? m_reader->findEntry(name) : -1;
    if (number)
        *number = found;
    return found < 0 ? ZIP_NO_ENTRY : ZIP_SUCCESS;
}

int tmemzip::readEntry(int number, tdatabuffer& buffer)
{
    if (!m_reader)
        return ZIP_READ_FAILED;
    if (m_openIndex >= 0 && m_openIndex != number) {
        m_reader->closeEntry();
        m_openIndex = -1;
    }
    if (number < 0 || number >= m_reader->entryCount())
        return ZIP_BAD_INDEX;
    int result = gotoAndCheck(number, buffer);
    // The entry is closed whatever the read gave, but a checksum error replaces only a success; an
    // earlier failure keeps its own code. The buffer's content counts only when the result is 0.
    if (m_reader->hasOpenEntry() && m_reader->closeEntry() != tzipreader::ZIP_OK && result == ZIP_SUCCESS) {
        MLOG(MLOG_ERROR, kTag, "CRC-32 mismatch in entry %d", number);
        result = ZIP_READ_FAILED;
    }
    m_openIndex = -1;
    return result;
}

// Moves the reader to the entry but inflates nothing.
int64_t tmemzip::entrySize(int number)
{
    if (!m_reader || number < 0 || number >= m_reader->entryCount())
        return -1;
    if (m_openIndex >= 0 && m_openIndex != number) {
        m_reader->closeEntry();
        m_openIndex = -1;
    }
    if (m_reader->gotoEntry(number) != tzipreader::ZIP_OK)
        return -1;
    return m_reader->entryInfo().uncompressedSize;
}

// Opens the entry, sizes the buffer and reads the whole entry; the caller
// closes it.
int tmemzip::gotoAndCheck(int number, tdatabuffer& buffer)
{
    if (m_reader->gotoEntry(number) != tzipreader::ZIP_OK)
        return ZIP_READ_FAILED;
    m_reader->openEntry();
    if (m_reader->hasOpenEntry())
        m_openIndex = number;
    const tzipentryinfo& info = m_reader->entryInfo();
    int64_t size = info.uncompressedSize;
    // Limits the stated size before memory is reserved. 100 compressed bytes allow 1032 * 100 +
    // 65536 = 168736; from about 65 KB compressed, kMaxEntrySize is the lower limit. The 64-bit
    // cast keeps the product from wrapping.
    int64_t cap = std::min<int64_t>(kMaxEntrySize, 1032 * static_cast<int64_t>(info.compressedSize) + 65536);
    if (size > cap) {
        MLOG(MLOG_ERROR, kTag, "entry %d asks for %lld bytes", number, static_cast<long long>(size));
        return ZIP_NO_MEMORY;
    }
    if (size > 0 && buffer.capacity < size && !buffer.reserve(size, false, false))
        return ZIP_NO_MEMORY;
    if (!m_reader->hasOpenEntry())
        return ZIP_READ_FAILED;
    // An empty entry skips the read and succeeds with length 0. Negative reader codes also differ
    // from size, so they end in the failure below.
    int64_t produced = size > 0 ? m_reader->readEntryData(buffer.data, static_cast<uint32_t>(size)) : 0;
    if (produced != size) {
        MLOG(MLOG_ERROR, kTag, "entry %d ends after %lld of %lld bytes", number,
            static_cast<long long>(produced), static_cast<long long>(size));
        return ZIP_READ_FAILED;
    }
    buffer.length = size;
    return ZIP_SUCCESS;
}

// Names arrive with separators already normalised, so a directory is known by its trailing '\'.
// Names that differ only in case are each passed on, with the same key. The order is unspecified.
void tmemzip::listEntries(const std::function<void(const TAnsiString& key, const TAnsiString& name)>& add)
{
    if (!m_reader)
        return;
    m_reader->forEachName([&](const std::string& name, int) {
        if (name.empty() || name.back() == '\\')
            return;
        TAnsiString key(tzipreader::normalizedName(name.c_str(), true).c_str());
        add(key, TAnsiString(name.c_str()));
    });
}

} // namespace kelm
