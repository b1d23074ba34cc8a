#include "vexolib/mediafacts/mp4deviceinfo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Offsets from the start of the "mdat" payload.
const int64_t GPRO_FIRMWARE_OFFSET = 8;
const int64_t GPRO_NAME_OFFSET = 87;
// The serial number field is skipped as 44 bytes after its start.
const int64_t GPRO_SERIAL_FIELD = 44;
// More than any block holds; the texts must end inside it.
const int64_t GPRO_READ_LIMIT = 4096;
// A real file has a handful of boxes before its media data.
const int MAX_TOP_LEVEL_BOXES = 64;

uint32_t readBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint64_t readBigEndian64(const uint8_t* p)
{
    return (uint64_t(readBigEndian32(p)) << 32) | readBigEndian32(p + 4);
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool decodeUtf8Strict(const uint8_t* text, int64_t n, TWideString& out)
{
    std::vector<char16_t> units;
    units.reserve(size_t(n));
    for (int64_t i = 0; i < n;) {
        uint32_t c = text[i];
        int extra = 0;
        uint32_t minimum = 0;
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, c &= 0x1F, minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, c &= 0x0F, minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, c &= 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            uint8_t b = text[i + k];
            if ((b & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (b & 0x3F);
        }
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(char16_t(0xD800 + (c >> 10)));
            units.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(char16_t(c));
        }
        i += 1 + extra;
    }
    out.assign(units.data(), int(units.size()));
    return true;
}

// Length of the zero-terminated text at offset, or -1 when no zero byte
// follows inside the data.
int64_t textLength(const uint8_t* data, int64_t available, int64_t offset)
{
    if (offset >= available)
        return -1;
    const void* zero = memchr(data + offset, 0, size_t(available - offset));
    return zero ? static_cast<const uint8_t*>(zero) - (data + offset) : -1;
}

TWideString textOrEmpty(const uint8_t* text, int64_t n)
{
    TWideString value;
    if (!decodeUtf8Strict(text, n, value))
        value.clear();
    return value;
}

} // namespace

tmp4deviceinfo parseGoProBlock(const uint8_t* payload, int64_t available)
{
    tmp4deviceinfo info;
    if (available < 4 || memcmp(payload, "GPRO", 4) != 0)
        return info;
    int64_t firmwareLength = textLength(payload, available, GPRO_FIRMWARE_OFFSET);
    int64_t nameLength = textLength(payload, available, GPRO_NAME_OFFSET);
    if (firmwareLength < 0 || nameLength < 0)
        return info;
    int64_t serialOffset = GPRO_NAME_OFFSET + nameLength + 1;
    int64_t serialLength = textLength(payload, available, serialOffset);
    if (serialLength < 0 || serialOffset + GPRO_SERIAL_FIELD > available)
        return info;
    info.found = true;
    info.manufacturer = u"GoPro";
    info.firmware = textOrEmpty(payload + GPRO_FIRMWARE_OFFSET, firmwareLength);
    info.deviceName = textOrEmpty(payload + GPRO_NAME_OFFSET, nameLength);
    info.serial = textOrEmpty(payload + serialOffset, serialLength);
    return info;
}

tmp4deviceinfo readMp4DeviceInfo(const tmediareadat& readAt, int64_t fileSize)
{
    int64_t offset = 0;
    for (int box = 0; box < MAX_TOP_LEVEL_BOXES && offset + 8 <= fileSize; ++box) {
        uint8_t header[16];
        if (readAt(offset, header, 8) != 8)
            break;
        uint64_t size = readBigEndian32(header);
        int64_t headerSize = 8;
        if (size == 1) {
            if (readAt(offset + 8, header + 8, 8) != 8)
                break;
            size = readBigEndian64(header + 8);
            headerSize = 16;
        } else if (size == 0) {
            size = uint64_t(fileSize - offset);
        }
        if (size < uint64_t(headerSize) || size > uint64_t(fileSize - offset)) {
            // A box claiming more than the file holds is still walked into when
            // it is the media data (a file cut short keeps its early bytes).
            if (size < uint64_t(headerSize) || memcmp(header + 4, "mdat", 4) != 0)
                break;
        }
        if (memcmp(header + 4, "mdat", 4) == 0) {
            int64_t payloadStart = offset + headerSize;
            int64_t payloadSize = int64_t(size) - headerSize;
            int64_t available = std::min({ payloadSize, fileSize - payloadStart, GPRO_READ_LIMIT });
            if (available <= 0)
                break;
            std::vector<uint8_t> payload(static_cast<size_t>(available));
            int64_t got = readAt(payloadStart, payload.data(), available);
            return got > 0 ? parseGoProBlock(payload.data(), got) : tmp4deviceinfo();
        }
        offset += int64_t(size);
    }
    return tmp4deviceinfo();
}
