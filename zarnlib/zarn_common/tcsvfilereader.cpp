/*
 * Cuts comma-separated text into records and fields for a callback object, and quotes single
 * fields for writing. openFile loads a file and hands its bytes to parse, which copies one record
 * at a time and walks csvParseField over the copy until that answers null. Quoting and field
 * parsing write into the same per-thread buffer, so a callback that keeps a field must copy it
 * before it returns.
 */
#include "zarn_common/tcsvfilereader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tfileutils.h"

namespace {

// Grows, never shrinks; one per thread, so CSV work may run on any thread.
struct tfieldbuffer {
    std::unique_ptr<char[]> data;
    int64_t capacity { 0 };

    // The old content is dropped, not carried over, since both callers fill the buffer from its
    // start.
    char* ensure(int64_t n)
    {
        if (capacity < n) {
            data.reset();
            // Zeroed before the allocation, so that a throwing new leaves an empty buffer and not
            // a capacity without a block.
            capacity = 0;
            data.reset(new char[static_cast<size_t>(n)]);
            capacity = n;
        }
        return data.get();
    }
};

thread_local tfieldbuffer t_fieldBuffer;

bool needsQuoting(unsigned char c)
{
    return c <= 0x20 || c == '"' || c == '\'' || c == 0x7F || c >= 0x80 || c == ',';
}

// Line breaks inside quotes belong to the record, and a doubled quote does not close them. The
// final loop takes the whole run of breaks, so CR LF ends one record and blank lines between
// records vanish: in "a\r\n\r\nb" the first record ends right before b.
const char* recordEnd(const char* p)
{
    bool inQuotes = false;
    while (*p) {
        if (*p == '"') {
            if (!inQuotes) {
                inQuotes = true;
            } else if (p[1] == '"') {
                ++p;
            } else {
                inQuotes = false;
            }
        } else if ((*p == '\r' || *p == '\n') && !inQuotes) {
            break;
        }
        ++p;
    }
    while (*p == '\r' || *p == '\n') ++p;
    return p;
}

} // namespace

const char* csvQuoteField(const char* text)
{
    if (!text) return nullptr;
    size_t length = 0;
    bool quote = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p, ++length)
        quote = quote || needsQuoting(*p);
    if (!quote) return text;
    // Worst case is a text of quotes only: each byte doubles, plus two outer quotes and the NUL.
    char* out = t_fieldBuffer.ensure(static_cast<int64_t>(length) * 2 + 3);
    char* w = out;
    *w++ = '"';
    for (const char* p = text; *p; ++p) {
        if (*p == '"') *w++ = '"';
        *w++ = *p;
    }
    *w++ = '"';
    *w = '\0';
    return out;
}

// For the record "x,y",z the first call yields x,y and a cursor at z; the second yields z and
// null.
const char* csvParseField(const char* cursor, const char** field)
{
    if (field) *field = nullptr;
    if (!cursor) return nullptr;
    const char* p = cursor;
    bool quoted = false;
    if (*p == '"') {
        quoted = true;
        ++p;
    }
    // Unquoting only drops bytes, so the rest of the record plus a NUL is enough room.
    char* out = t_fieldBuffer.ensure(static_cast<int64_t>(strlen(p)) + 1);
    char* w = out;
    bool endedAtComma = false;
    while (*p) {
        const char c = *p;
        // Tested before the single quote, or the first half of a doubled quote would close the
        // field.
        if (c == '"' && p[1] == '"') {
            *w++ = '"';
            p += 2;
            continue;
        }
        ++p;
        if (c == '"' && quoted) {
            quoted = false;
        } else if (c == '\r' || c == '\n') {
            // Outside quotes a line break is dropped, which keeps the record's own ending out of
            // its last field.
            if (quoted) *w++ = c;
        } else if (c == ',' && !quoted) {
            endedAtComma = true;
            break;
        } else {
            *w++ = c;
        }
    }
    *w = '\0';
    if (field) *field = out;
    return endedAtComma ? p : nullptr;
}

// Skipped records take a number and are counted too. A stop from onReadLine or onLineFinished
// leaves the current record out, while a stop from onReadItem still finishes and counts it. The
// finished callback runs in each case, even for a null text.
int TCsvFileReader::parse(const char* text)
{
    int count = 0;
    int index = 0;
    bool stop = false;
    TAnsiString record;
    const char* p = text;
    while (p && *p && !stop) {
        const char* start = p;
        p = recordEnd(p);
        // The copy gives the record its own NUL, which is where csvParseField stops.
        record.assign(start, static_cast<int>(p - start));
        if (m_callbacks) {
            const int answer = m_callbacks->onReadLine(index, record.c_str());
            if (answer == 1) {
                count = ++index;
                continue;
            }
            if (answer == 2) {
                MLOG(MLOG_INFO, nullptr, "LINE:%d,break for onReadLine", index);
                break;
            }
        }
        int column = 0;
        const char* cursor = record.c_str();
        do {
            const char* field = nullptr;
            const char* next = csvParseField(cursor, &field);
            if (m_callbacks) {
                const int answer = m_callbacks->onReadItem(index, column, field ? field : "");
                if (answer == 1) break;
                if (answer == 2) {
                    MLOG(MLOG_INFO, nullptr, "LINE:%d,break for onReadItem,column:%d,fieldtext:%s", index, column,
                         field ? field : "");
                    stop = true;
                    break;
                }
            }
            ++column;
            cursor = next;
        } while (cursor);
        if (m_callbacks && m_callbacks->onLineFinished(index, record.c_str())) {
            MLOG(MLOG_INFO, nullptr, "LINE:%d,break for onLineFinished", index);
            break;
        }
        count = ++index;
    }
    if (m_callbacks) m_callbacks->finished(count);
    return count;
}

int TCsvFileReader::openFile(const char16_t* path)
{
    MLOG_SCOPE(19, "zarn.csv", "TCsvFileReader::openFile");
    const std::string bytes = tfileutils::pathBytes(path);
    MLOG(MLOG_INFO, nullptr, "TCsvFileReader::openFile:%s", bytes.c_str());
    char* data = nullptr;
    const int64_t length = mreadFile(bytes.c_str(), &data);
    // An empty file also ends here; access only decides which message is logged.
    if (length <= 0) {
        if (bytes.empty() || access(bytes.c_str(), F_OK) != 0) {
            MLOG(MLOG_DEBUG, "zarn.csv", "file not exists:%s", bytes.c_str());
        } else {
            MLOG(MLOG_ERROR, "zarn.csv", "failed to read file,errorcode:%lld,filename:%s",
                 static_cast<long long>(length), bytes.c_str());
        }
        return -2;
    }
    const int count = parse(data);
    free(data);
    return count;
}
