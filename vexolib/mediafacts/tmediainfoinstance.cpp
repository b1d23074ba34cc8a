#include "vexolib/mediafacts/tmediainfoinstance.h"

#include <MediaInfo/MediaInfo.h>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "vexolib/mediafacts/mp4deviceinfo.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tfileutils.h"

using MediaInfoLib::MediaInfo;
using MediaInfoLib::stream_t;

namespace {

thread_local tmediainfoinstance* t_currentInstance = nullptr;

// The device fields follow the library's own rows of the general table.
const char16_t* const DEVICE_FIELD_NAMES[] = { u"XFirmwareVer", u"XDeviceSn", u"XDeviceName", u"XManafacture" };
const int DEVICE_FIELD_COUNT = 4;
// The library's stream kinds, General to Menu.
const int STREAM_KIND_COUNT = 7;
// A read that feeds this many times the file without ending is going round in
// seeks; the library's own reader has no such guard.
const int64_t READ_LIMIT_FACTOR = 16;
const int64_t READ_LIMIT_EXTRA = 16 * 1024 * 1024;

// Bits of the library's buffer status.
const size_t STATUS_FINALIZED = 0x08;
const ZenLib::int64u NO_SEEK = ZenLib::int64u(-1);

std::wstring toLibraryText(const char16_t* text)
{
    std::wstring out;
    for (const char16_t* p = text; p && *p; ++p) {
        uint32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
            ++p;
        }
        out.push_back(wchar_t(c));
    }
    return out;
}

// The library's std::wstring holds UTF-32 on Linux.
TWideString fromLibraryText(const std::wstring& text)
{
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t w : text) {
        uint32_t c = uint32_t(w);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            units.push_back(char16_t(0xD800 + (c >> 10)));
            units.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            units.push_back(u'\uFFFD');
        } else {
            units.push_back(char16_t(c));
        }
    }
    return TWideString(units.data(), int(units.size()));
}

// Names of the rows of the library's field tables, per stream kind, read once
// from its parameter list (one "name;description" line a row, a blank line
// between kinds).
class tfieldtables {
public:
    static const tfieldtables& get()
    {
        static tfieldtables tables;
        return tables;
    }

    int rowCount(int kind) const { return validKind(kind) ? int(m_rows[kind].size()) : 0; }

    int find(int kind, const std::wstring& name) const
    {
        if (!validKind(kind))
            return -1;
        const std::vector<std::wstring>& rows = m_rows[kind];
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == name)
                return int(i);
        return -1;
    }

private:
    tfieldtables()
    {
        std::wstring csv = MediaInfo::Option_Static(L"Info_Parameters_CSV");
        int kind = -1;
        bool expectHeader = true;
        size_t start = 0;
        while (start <= csv.size()) {
            size_t end = csv.find(L'\n', start);
            if (end == std::wstring::npos)
                end = csv.size();
            std::wstring line = csv.substr(start, end - start);
            if (!line.empty() && line.back() == L'\r')
                line.pop_back();
            start = end + 1;
            if (line.empty()) {
                expectHeader = true;
            } else if (expectHeader) {
                expectHeader = false;
                ++kind;
            } else if (kind >= 0 && kind < STREAM_KIND_COUNT) {
                m_rows[kind].push_back(line.substr(0, line.find(L';')));
            }
        }
    }

    static bool validKind(int kind) { return kind >= 0 && kind < STREAM_KIND_COUNT; }

    std::vector<std::wstring> m_rows[STREAM_KIND_COUNT];
};

// Debian's library writes "2021-05-01 12:30:45 UTC"; the date parser takes
// a date as UTC only when the text begins with "UTC", else as local time.
TWideString utcDateFirst(const TWideString& value)
{
    const char16_t* p = value.c_str();
    int n = value.length();
    bool dateFirst = n > 14 && value.endsWith(u" UTC");
    for (int i = 0; dateFirst && i < 4; ++i)
        dateFirst = p[i] >= u'0' && p[i] <= u'9';
    if (!dateFirst || p[4] != u'-')
        return value;
    return TWideString(u"UTC ") + value.substr(0, n - 4);
}

int deviceFieldSlot(const char16_t* name)
{
    for (int i = 0; i < DEVICE_FIELD_COUNT; ++i)
        if (strcmp16(name, DEVICE_FIELD_NAMES[i]) == 0)
            return i;
    return -1;
}

} // namespace

// Random access to what is being read: a file or a block of memory.
class tmediasource {
public:
    virtual ~tmediasource() = default;
    int64_t size() const { return m_size; }
    // Up to n bytes at offset; the pointer stays valid until the next call.
    virtual const uint8_t* fetch(int64_t offset, int64_t n, int64_t* got) = 0;
    virtual int64_t readAt(int64_t offset, void* buffer, int64_t n) = 0;

protected:
    int64_t m_size { 0 };
};

namespace {

class tfilesource : public tmediasource {
public:
    ~tfilesource() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Regular files only: a FIFO or a device would block or never end.
    bool open(const char* pathBytes)
    {
        m_fd = tfileutils::openRegularFile(pathBytes, &m_size);
        return m_fd >= 0;
    }

    const uint8_t* fetch(int64_t offset, int64_t n, int64_t* got) override
    {
        m_block.resize(size_t(n));
        *got = readAt(offset, m_block.data(), n);
        return m_block.data();
    }

    int64_t readAt(int64_t offset, void* buffer, int64_t n) override
    {
        return n > 0 ? tfileutils::readFullyAt(m_fd, buffer, size_t(n), offset) : 0;
    }

private:
    int m_fd { -1 };
    std::vector<uint8_t> m_block;
};

class tmemorysource : public tmediasource {
public:
    tmemorysource(const uint8_t* bytes, int64_t length) : m_bytes(bytes) { m_size = bytes ? length : 0; }

    const uint8_t* fetch(int64_t offset, int64_t n, int64_t* got) override
    {
        *got = offset < m_size ? std::min(n, m_size - offset) : 0;
        return m_bytes + (offset < m_size ? offset : 0);
    }

    int64_t readAt(int64_t offset, void* buffer, int64_t n) override
    {
        int64_t got = 0;
        const uint8_t* p = fetch(offset, n, &got);
        if (got > 0)
            memcpy(buffer, p, size_t(got));
        return got;
    }

private:
    const uint8_t* m_bytes { nullptr };
};

} // namespace

struct tmediainfoinstance::timpl {
    std::unique_ptr<MediaInfo> library;
    tmp4deviceinfo device;
    bool deviceChecked { false };
};

tmediainfoinstance::tmediainfoinstance() : m_impl(new timpl) {}

tmediainfoinstance::~tmediainfoinstance()
{
    close();
}

void tmediainfoinstance::addRequestedField(int streamKind, const char16_t* fieldName)
{
    tmediarequest request;
    request.streamKind = streamKind;
    request.fieldName = fieldName;
    request.fieldIndex = resolveFieldIndex(request);
    m_requests.push_back(request);
}

void addRequestedField(tmediainfoinstance* instance, int streamKind, const char16_t* fieldName)
{
    if (instance)
        instance->addRequestedField(streamKind, fieldName);
}

tmediainfoinstance* tmediainfoinstance::current()
{
    return t_currentInstance;
}

void tmediainfoinstance::makeCurrent()
{
    t_currentInstance = this;
}

int tmediainfoinstance::fieldTableIndex(int streamKind, const char16_t* fieldName)
{
    const tfieldtables& tables = tfieldtables::get();
    int row = tables.find(streamKind, toLibraryText(fieldName));
    if (row < 0 && streamKind == MEDIA_STREAM_GENERAL) {
        int slot = deviceFieldSlot(fieldName);
        if (slot >= 0)
            row = tables.rowCount(MEDIA_STREAM_GENERAL) + slot;
    }
    return row;
}

int tmediainfoinstance::open(const char16_t* path)
{
    close();
    MLOG_SCOPE_TF(MLOG_DEBUG, "mediainfoIn", "mediainfo::open", 50, "simplemode:%d,%s", int(m_simpleMode),
                  TWideString(path).toAnsi().c_str());
    makeCurrent();
    resetRequests();
    tfilesource source;
    if (!source.open(fileNameToBytes(path).c_str()))
        return 0;
    return readAll(source);
}

int tmediainfoinstance::openMemory(const uint8_t* bytes, int64_t length)
{
    m_impl->library.reset();
    // A request filled by an earlier read must not end this one at its
    // first block.
    resetRequests();
    tmemorysource source(bytes, length);
    return readAll(source);
}

void tmediainfoinstance::close()
{
    if (m_impl->library)
        m_impl->library->Close();
    m_impl->library.reset();
    m_impl->device = tmp4deviceinfo();
    m_impl->deviceChecked = false;
    if (t_currentInstance == this)
        t_currentInstance = nullptr;
}

void tmediainfoinstance::resetRequests()
{
    m_done = false;
    m_pending = m_requests;
}

// Feeds the library block by block, following its seek requests, until it
// has finished, every request is filled or the data ends.
int tmediainfoinstance::readAll(tmediasource& source)
{
    m_bytesFed = 0;
    m_impl->device = tmp4deviceinfo();
    m_impl->deviceChecked = false;
    try {
        m_impl->library.reset(new MediaInfo);
        MediaInfo& library = *m_impl->library;
        const int64_t size = source.size();
        const int64_t limit = size * READ_LIMIT_FACTOR + READ_LIMIT_EXTRA;
        library.Open_Buffer_Init(ZenLib::int64u(size), 0);
        int64_t offset = 0;
        for (;;) {
            int64_t got = 0;
            const uint8_t* block = source.fetch(offset, READ_BLOCK_SIZE, &got);
            if (got <= 0)
                break;
            size_t status = library.Open_Buffer_Continue(block, size_t(got));
            m_bytesFed += got;
            offset += got;
            readDeviceFieldsIfMp4(source);
            bool filled = checkRequests();
            if ((status & STATUS_FINALIZED) || filled)
                break;
            if (m_bytesFed > limit) {
                MLOG_W("mediainfo", "read stopped after %lld bytes of %lld", (long long)m_bytesFed, (long long)size);
                break;
            }
            ZenLib::int64u seek = library.Open_Buffer_Continue_GoTo_Get();
            if (seek != NO_SEEK) {
                offset = int64_t(seek);
                library.Open_Buffer_Init(ZenLib::int64u(size), seek);
            }
        }
        library.Open_Buffer_Finalize();
        readDeviceFieldsIfMp4(source);
        return int(library.Count_Get(MediaInfoLib::Stream_General));
    } catch (const std::exception& e) {
        MLOG_E("mediainfo", "mediainfo read failed:%s", e.what());
    } catch (...) {
        MLOG_E("mediainfo", "mediainfo read failed");
    }
    m_impl->library.reset();
    return 0;
}

// Once the library knows the container, MP4 and QuickTime files get their
// device fields from our own walk of the top-level boxes.
void tmediainfoinstance::readDeviceFieldsIfMp4(tmediasource& source)
{
    if (m_impl->deviceChecked)
        return;
    std::wstring format = m_impl->library->Get(MediaInfoLib::Stream_General, 0, L"Format");
    if (format.empty())
        return;
    m_impl->deviceChecked = true;
    if (format != L"MPEG-4" && format != L"QuickTime")
        return;
    m_impl->device = readMp4DeviceInfo(
        [&source](int64_t offset, void* buffer, int64_t n) { return source.readAt(offset, buffer, n); },
        source.size());
}

// The pending requests in order; a request whose field is still unknown by
// name is passed over, one whose stream or value is missing ends the check.
bool tmediainfoinstance::checkRequests()
{
    if (m_done)
        return true;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->fieldIndex < 0)
            it->fieldIndex = resolveFieldIndex(*it);
        if (it->fieldIndex < 0) {
            ++it;
            continue;
        }
        if (fieldValue(it->streamKind, it->streamNumber, it->fieldIndex).isEmpty())
            return false;
        it = m_pending.erase(it);
    }
    m_done = !m_requests.empty();
    return m_done;
}

// The table row, else an extra field of the first stream of that kind; extra
// fields of the general stream sit after the device fields in our numbering.
int tmediainfoinstance::resolveFieldIndex(const tmediarequest& request) const
{
    int row = fieldTableIndex(request.streamKind, request.fieldName.c_str());
    if (row >= 0 || !m_impl->library)
        return row;
    MediaInfo& library = *m_impl->library;
    stream_t kind = stream_t(request.streamKind);
    if (request.streamKind < 0 || request.streamKind >= STREAM_KIND_COUNT || library.Count_Get(kind) == 0)
        return -1;
    std::wstring name = toLibraryText(request.fieldName.c_str());
    size_t first = size_t(tfieldtables::get().rowCount(request.streamKind));
    size_t count = library.Count_Get(kind, 0);
    for (size_t i = first; i < count; ++i) {
        if (library.Get(kind, 0, i, MediaInfoLib::Info_Name) == name)
            return int(i) + (request.streamKind == MEDIA_STREAM_GENERAL ? DEVICE_FIELD_COUNT : 0);
    }
    return -1;
}

TWideString tmediainfoinstance::fieldValue(int streamKind, int streamNumber, int fieldIndex) const
{
    if (!m_impl->library || streamKind < 0 || streamKind >= STREAM_KIND_COUNT || streamNumber < 0)
        return TWideString();
    MediaInfo& library = *m_impl->library;
    stream_t kind = stream_t(streamKind);
    if (library.Count_Get(kind) <= size_t(streamNumber))
        return TWideString();
    size_t index = size_t(fieldIndex);
    if (streamKind == MEDIA_STREAM_GENERAL) {
        int rows = tfieldtables::get().rowCount(MEDIA_STREAM_GENERAL);
        if (fieldIndex >= rows + DEVICE_FIELD_COUNT) {
            index -= DEVICE_FIELD_COUNT;
        } else if (fieldIndex >= rows) {
            if (streamNumber != 0)
                return TWideString();
            const tmp4deviceinfo& d = m_impl->device;
            const TWideString* values[] = { &d.firmware, &d.serial, &d.deviceName, &d.manufacturer };
            return *values[fieldIndex - rows];
        }
    }
    return fromLibraryText(library.Get(kind, size_t(streamNumber), index));
}

TWideString tmediainfoinstance::get(int streamKind, const char16_t* fieldName) const
{
    if (!m_impl->library || streamKind < 0 || streamKind >= STREAM_KIND_COUNT)
        return TWideString();
    if (streamKind == MEDIA_STREAM_GENERAL) {
        int slot = deviceFieldSlot(fieldName);
        if (slot >= 0)
            return fieldValue(streamKind, 0, tfieldtables::get().rowCount(MEDIA_STREAM_GENERAL) + slot);
    }
    return utcDateFirst(fromLibraryText(m_impl->library->Get(stream_t(streamKind), 0, toLibraryText(fieldName))));
}
