/*
 * Streams a bitmap to disk as an uncompressed 32-bit BMP: the header is built in memory, then one
 * converted row at a time follows, so only a single row is ever buffered here. The header is
 * filled through the little-endian put helpers, and each row passes through the unpremultiply
 * table. A bitmap without pixels or with an empty size still produces the header alone.
 */
#include "kelm/graphics/bmpwriter.h"

#include <array>
#include <cstdint>
#include <vector>
#include "zarn_common/mdatastream.h"

namespace kelm {

namespace {

constexpr uint32_t HeaderBytes = 54;

// T[a] = 255 x 2^24 / a to the nearest integer: c x T[a] >> 24 undoes premultiplying.
const std::array<uint32_t, 256>& unpremulTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t {};
        // Adding a / 2 before dividing rounds to nearest. Entry 0 stays 0 because the loop skips
        // the division by zero.
        for (uint32_t a = 1; a < 256; ++a)
            t[a] = uint32_t((255ull * (1ull << 24) + a / 2) / a);
        return t;
    }();
    return table;
}

void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Storing byte by byte, low byte first, gives BMP order on any host and allows unaligned offsets
// such as 2 and 10.
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void unpremultiplyRow(const uint8_t* source, int width, uint8_t* target)
{
    const std::array<uint32_t, 256>& t = unpremulTable();
    for (int x = 0; x < width; ++x, source += 4, target += 4) {
        uint8_t a = source[3];
        // With zero alpha there is no colour left to recover, so this case never reaches the
        // table.
        if (a == 0) {
            target[0] = target[1] = target[2] = target[3] = 0xFF;
            continue;
        }
        // Expects premultiplied input, colour <= alpha, so the result fits a byte. Example: c =
        // 64, a = 128 gives 127.5, rounded up to 128 by the added half.
        for (int c = 0; c < 3; ++c)
            target[c] = a == 255 ? source[c] : uint8_t((uint64_t(source[c]) * t[a] + (1u << 23)) >> 24);
        target[3] = a;
    }
}

} // namespace

bool writeBitmapToBmpFile(const gk::Bitmap& bitmap, const char16_t* path)
{
    tdatastreamWriter writer(path);
    const int width = bitmap.width(), height = bitmap.height();
    const uint64_t rowBytes = bitmap.rowBytes();
    uint64_t imageSize64 = height > 0 ? rowBytes * uint64_t(height - 1) + uint64_t(width) * 4 : 0;
    // A size too large for the 32-bit fields is recorded as 0, so adding HeaderBytes below cannot
    // wrap.
    uint32_t imageSize = imageSize64 <= UINT32_MAX - HeaderBytes ? uint32_t(imageSize64) : 0;

    uint8_t header[HeaderBytes] = {};
    put16(header, 0x4D42);
    put32(header + 2, HeaderBytes + imageSize);
    put32(header + 10, HeaderBytes);
    put32(header + 14, 40);
    put32(header + 18, uint32_t(width));
    // A positive height declares bottom-up rows, which is why the pixel loop starts at height - 1.
    put32(header + 22, uint32_t(height));
    put16(header + 26, 1);
    put16(header + 28, 32);
    put32(header + 34, imageSize);
    if (writer.writeData(header, 2) != 2)
        return false;
    writer.writeData(header + 2, HeaderBytes - 2);

    const uint8_t* pixels = bitmap.getPixels();
    if (pixels && width > 0 && height > 0) {
        bitmap.flushPixels();
        std::vector<uint8_t> row(size_t(width) * 4);
        for (int y = height - 1; y >= 0; --y) {
            unpremultiplyRow(pixels + uint64_t(y) * rowBytes, width, row.data());
            writer.writeData(row.data(), int64_t(row.size()));
        }
    }
    return writer.close();
}

} // namespace kelm
