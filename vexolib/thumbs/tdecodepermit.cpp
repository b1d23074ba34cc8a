/*
 * Bounds the memory that picture decodes take at one time. A permit's constructor reads the
 * declared size, estimates the peak bytes, and then refuses, waits or adds them to a count shared
 * by all threads; the destructor takes them off and wakes the waiters. A permit therefore has to
 * live as long as the decode it covers. One mutex guards the limit, the count and the set of
 * refused paths.
 */
#include "vexolib/thumbs/tdecodepermit.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <libheif/heif.h>
#include "vexolib/thumbs/vexopictureloader.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tprocesslifetime.h"
#include "zarn_common/twidestring.h"

namespace {

const char* const kTag = "vaxi.funs";

// These readers build values from single bytes, so alignment and the machine's byte order do not
// matter. They check no length; the caller must have done so.
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t le16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }
uint32_t le32(const uint8_t* p) { return le16(p + 2) << 16 | le16(p); }
uint32_t le24(const uint8_t* p) { return uint32_t(p[2]) << 16 | le16(p); }

// Sizes arrive as 64-bit values, so a declared width of 0xFFFFFFFF is rejected here instead of
// wrapping to a negative int.
bool setSize(tpictureheader& header, int64_t width, int64_t height, int channels, int bytesPerSample)
{
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return false;
    header.width = int(width);
    header.height = int(height);
    header.channels = channels;
    header.bytesPerSample = bytesPerSample;
    return true;
}

bool readPng(const uint8_t* data, size_t length, tpictureheader& header)
{
    if (length < 26 || memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    // Colour types 1 and 5 do not exist and give 0 channels, which estimateBytes counts as 4.
    static const int kChannels[7] = { 1, 0, 3, 4, 2, 0, 4 }; // by colour type; a palette may carry alpha
    int type = data[25];
    int channels = type <= 6 ? kChannels[type] : 0;
    return setSize(header, be32(data + 16), be32(data + 20), channels, data[24] == 16 ? 2 : 1);
}

bool readBmp(const uint8_t* data, size_t length, tpictureheader& header)
{
    if (length < 26)
        return false;
    // A header size of 12 marks the old core header, whose width and height are 16-bit; the later
    // headers use signed 32-bit fields.
    if (le32(data + 14) == 12)
        return setSize(header, le16(data + 18), le16(data + 20), 3, 1);
    if (length < 30)
        return false;
    // A negative height means rows stored top-down. Widening before the negation keeps -2147483648
    // from overflowing; setSize then rejects 2147483648.
    int64_t height = int32_t(le32(data + 22));
    return setSize(header, int32_t(le32(data + 18)), height < 0 ? -height : height, le16(data + 28) == 32 ? 4 : 3, 1);
}

bool readWebp(const uint8_t* data, size_t length, tpictureheader& header)
{
    if (length < 30)
        return false;
    // The canvas is stored as 24-bit values less one: 1919 stands for 1920.
    if (memcmp(data + 12, "VP8X", 4) == 0)
        return setSize(header, int64_t(le24(data + 24)) + 1, int64_t(le24(data + 27)) + 1, 4, 1);
    if (memcmp(data + 12, "VP8L", 4) == 0) {
        // Two 14-bit fields, each the size less one, follow the signature byte at offset 20.
        uint32_t bits = le32(data + 21);
        return setSize(header, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, 4, 1);
    }
    // The upper two bits of each 16-bit field are a scaling hint, so they are masked off.
    if (memcmp(data + 12, "VP8 ", 4) == 0)
        return setSize(header, le16(data + 26) & 0x3FFF, le16(data + 28) & 0x3FFF, 3, 1);
    return false;
}

// The first image directory's width, length, samples and bits.
bool readTiff(const uint8_t* data, size_t length, tpictureheader& header)
{
    bool little = data[0] == 'I';
    auto u16 = [&](size_t at) { return little ? le16(data + at) : be16(data + at); };
    auto u32 = [&](size_t at) { return little ? le32(data + at) : be32(data + at); };
    size_t ifd = u32(4);
    // The caller guarantees at least 12 bytes, so length - 2 cannot wrap.
    if (ifd < 8 || ifd > length - 2)
        return false;
    size_t count = u16(ifd);
    int64_t width = 0, height = 0;
    int samples = 1, bits = 8;
    // Stops at the first entry that does not fit whole. A directory cut short before width or
    // height leaves a 0, which setSize rejects.
    for (size_t i = 0; i < count && ifd + 2 + (i + 1) * 12 <= length; ++i) {
        size_t entry = ifd + 2 + i * 12;
        uint32_t tag = u16(entry), type = u16(entry + 2), values = u32(entry + 4);
        // Type 3 is a 16-bit value at the start of the four-byte field; read as 32 bits in a
        // big-endian file, 1920 would become 125829120.
        uint32_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
        // More than two 16-bit values do not fit the field, which then holds their offset. The
        // first sample's depth stands for all, or 8 if the offset lies outside the data.
        if (tag == 258 && type == 3 && values > 2) {
            size_t at = u32(entry + 8);
            value = at + 2 <= length ? u16(at) : 8;
        }
        if (tag == 256)
            width = value;
        else if (tag == 257)
            height = value;
        else if (tag == 258)
            bits = int(value);
        else if (tag == 277)
            samples = int(value);
    }
    return setSize(header, width, height, std::min(std::max(samples, 1), 4), bits > 8 ? (bits + 7) / 8 : 1);
}

bool readHeic(const uint8_t* data, size_t length, tpictureheader& header)
{
    // The type check needs only the first bytes; the cap keeps the length within int.
    if (heif_check_filetype(data, int(std::min<size_t>(length, 1 << 20))) != heif_filetype_yes_supported)
        return false;
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    // The chain stops at the first failure. The context refers to the data without copying it, so
    // the data must stay in place until the context is freed below.
    bool ok = heif_context_read_from_memory_without_copy(context, data, length, nullptr).code == heif_error_Ok
           && heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok
           && setSize(header, heif_image_handle_get_width(handle), heif_image_handle_get_height(handle),
                      heif_image_handle_has_alpha_channel(handle) ? 4 : 3, 1);
    header.heic = ok;
    heif_image_handle_release(handle);
    heif_context_free(context);
    return ok;
}

// Binary PNM: "P5" or "P6", then width, height and the largest value as text.
bool readPnm(const uint8_t* data, size_t length, tpictureheader& header)
{
    int64_t numbers[3] = { 0, 0, 0 };
    size_t pos = 2;
    for (int64_t& number : numbers) {
        while (pos < length && (isspace(data[pos]) || data[pos] == '#')) {
            if (data[pos] == '#')
                while (pos < length && data[pos] != '\n')
                    ++pos;
            else
                ++pos;
        }
        if (pos >= length || !isdigit(data[pos]))
            return false;
        // Reading stops once the number reaches INT32_MAX, so a long run of digits cannot overflow
        // the 64-bit value.
        while (pos < length && isdigit(data[pos]) && number < INT32_MAX)
            number = number * 10 + (data[pos++] - '0');
    }
    return setSize(header, numbers[0], numbers[1], data[1] == '6' ? 3 : 1, numbers[2] > 255 ? 2 : 1);
}

struct tbudget {
    std::mutex mutex;
    std::condition_variable freed;
    int64_t limit { int64_t(1) << 30 };
    int64_t inFlight { 0 };
    std::unordered_set<std::u16string> refused; // each refused file is logged once
};

tbudget& budget()
{
    static tbudget& shared = zarn::processLifetime<tbudget>();
    return shared;
}

// Takes the budget's mutex itself, so the caller must not hold it. Refusals without a path share
// the empty key and so one log line.
void logRefusal(const char16_t* path, const tpictureheader& header, int64_t bytes)
{
    std::u16string key(path ? path : u"");
    {
        std::lock_guard<std::mutex> guard(budget().mutex);
        if (!budget().refused.insert(key).second)
            return;
    }
    MLOG(MLOG_WARNING, kTag, "picture too large, not decoded:%s,%dx%d,%lld MB",
         TWideString(key.c_str()).toAnsi().c_str(), header.width, header.height, static_cast<long long>(bytes >> 20));
}

} // namespace

// A picture of 12000 x 15000 is exactly at the limit and still passes the pixel test.
const int64_t tdecodepermit::kMaxPixels = int64_t(180) * 1000 * 1000;

bool readPictureHeader(const uint8_t* data, size_t length, tpictureheader& header)
{
    header = tpictureheader();
    // Twelve bytes cover the longest signature test below, "WEBP" at offset 8.
    if (!data || length < 12)
        return false;
    if (data[0] == 0xFF && data[1] == 0xD8)
        return readJpegHeaderSize(data, length, header.width, header.height, &header.progressive)
            && setSize(header, header.width, header.height, 3, 1);
    if (memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        return readPng(data, length, header);
    if (memcmp(data, "GIF8", 4) == 0 || memcmp(data, "8BPS", 4) == 0) {
        header.viaStb = true;
        if (data[0] == 'G')
            return setSize(header, le16(data + 6), le16(data + 8), 4, 1);
        // PSD stores the height before the width, hence offset 18 ahead of 14.
        return length >= 26 && setSize(header, be32(data + 18), be32(data + 14), 4, be16(data + 22) > 8 ? 2 : 1);
    }
    if (data[0] == 'B' && data[1] == 'M')
        return readBmp(data, length, header);
    if (memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WEBP", 4) == 0)
        return readWebp(data, length, header);
    if (memcmp(data, "II*\0", 4) == 0 || memcmp(data, "MM\0*", 4) == 0)
        return readTiff(data, length, header);
    if (data[0] == 'P' && (data[1] == '5' || data[1] == '6'))
        return readPnm(data, length, header);
    if (memcmp(data + 4, "ftyp", 4) == 0)
        return readHeic(data, length, header);
    return false;
}

// Reduction counts only for progressive and three-channel pictures. Of the rest, 8-bit grey takes
// 1 + 3 = 4 bytes a pixel, 8-bit grey with alpha 2 + 3 + 4 = 9, and 16-bit RGBA 8 + 4 + 3 = 15.
int64_t tdecodepermit::estimateBytes(const tpictureheader& header, int reduction)
{
    int64_t pixels = int64_t(header.width) * header.height;
    if (header.viaStb || header.heic) // decoder's RGBA, our BGRA, the result; stb's GIF canvas and history
        return pixels * 16;
    int channels = header.channels > 0 ? header.channels : 4;
    int sample = header.bytesPerSample > 0 ? header.bytesPerSample : 1;
    if (header.progressive || channels == 3) {
        int64_t r = std::max(1, reduction);
        // Sides are divided rounding up: 6000 x 4000 at reduction 8 gives 750 * 500 * 3 = 1125000
        // bytes, and a progressive file adds 24 million * 5 = 120 million.
        int64_t decoded = ((header.width + r - 1) / r) * ((header.height + r - 1) / r) * 3 * sample;
        // A progressive JPEG keeps all its coefficients (2 bytes each) at full size.
        return decoded + (header.progressive ? pixels * 5 : 0) + (sample > 1 ? pixels * 3 : 0);
    }
    // The decoded picture, its 8-bit copy when deeper, and the B, G, R result.
    return pixels * (channels * sample + (sample > 1 ? channels : 0) + 3 + (channels == 2 ? 4 : 0));
}

int64_t tdecodepermit::setBudget(int64_t bytes)
{
    std::lock_guard<std::mutex> guard(budget().mutex);
    int64_t previous = budget().limit;
    budget().limit = bytes;
    budget().refused.clear();
    // Waiters test again against the new limit; permits already granted keep their bytes.
    budget().freed.notify_all();
    return previous;
}

int64_t tdecodepermit::bytesInFlight()
{
    std::lock_guard<std::mutex> guard(budget().mutex);
    return budget().inFlight;
}

tdecodepermit::tdecodepermit(const char16_t* path, const uint8_t* data, size_t length, int reduction)
{
    tpictureheader header;
    if (!readPictureHeader(data, length, header)) {
        // Unknown to the header reader: OpenCV's own pixel limit still holds.
        m_granted = true;
        return;
    }
    int64_t bytes = estimateBytes(header, reduction);
    tbudget& shared = budget();
    std::unique_lock<std::mutex> lock(shared.mutex);
    if (int64_t(header.width) * header.height > kMaxPixels || bytes > shared.limit) {
        // Released first, because logRefusal locks the same mutex.
        lock.unlock();
        logRefusal(path, header, bytes);
        return;
    }
    // With a limit of 1024 MB and 700 in flight, a decode of 300 goes ahead and one of 400 waits.
    // The test for 0 lets a waiter through alone if the limit was lowered below its need
    // meanwhile; otherwise it would wait forever.
    shared.freed.wait(lock, [&] { return shared.inFlight == 0 || shared.inFlight + bytes <= shared.limit; });
    shared.inFlight += bytes;
    m_bytes = bytes;
    m_granted = true;
}

tdecodepermit::~tdecodepermit()
{
    // Refused permits and those for unknown headers took nothing from the budget.
    if (m_bytes == 0)
        return;
    tbudget& shared = budget();
    std::lock_guard<std::mutex> guard(shared.mutex);
    shared.inFlight -= m_bytes;
    // Waiters need different amounts, so all are woken; a single wake-up could reach one that
    // still does not fit.
    shared.freed.notify_all();
}
