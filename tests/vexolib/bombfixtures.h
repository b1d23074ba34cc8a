/*
 * Builds picture files in memory whose headers claim far more pixels than their few bytes hold, so
 * a reader that allocates from the header alone would ask for a huge buffer. Small helpers append
 * integers, text and checksummed chunks to a byte vector, and one builder per format strings them
 * together in file order. The JPEG differs: OpenCV encodes it and its frame header is then
 * patched. bombs() gathers one of each with the size it claims.
 */
#pragma once
// Pictures of a few bytes whose headers declare gigabytes of pixels: a GIF
// canvas, a progressive JPEG, a grey PNG (its chunks with good CRCs), a BMP,
// a WebP and a TIFF.

#include <cstdint>
#include <string>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace bombfixtures {

// Keeps the low 16 bits only, so a GIF side above 65535 would wrap; 12000 (0x2EE0) is written as
// E0 2E.
inline void put16le(std::vector<uint8_t>& out, uint32_t v)
{
    out.insert(out.end(), { uint8_t(v), uint8_t(v >> 8) });
}
inline void put32le(std::vector<uint8_t>& out, uint32_t v)
{
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}
inline void put32be(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}
inline void putText(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

inline uint32_t crc32Of(const uint8_t* data, size_t length)
{
    // Bitwise CRC-32, low bit first. The term 0 - (crc & 1) is all ones when the low bit is set
    // and zero otherwise, so the polynomial is applied without a branch.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline void putPngChunk(std::vector<uint8_t>& png, const std::string& type, const std::vector<uint8_t>& data)
{
    put32be(png, uint32_t(data.size()));
    // The length field counts the data alone, while the CRC covers type and data; start is
    // therefore taken after the length is written.
    size_t start = png.size();
    putText(png, type);
    png.insert(png.end(), data.begin(), data.end());
    put32be(png, crc32Of(png.data() + start, png.size() - start));
}

// Grey 8-bit: IHDR with good CRCs, an empty zlib stream, IEND.
inline std::vector<uint8_t> pngBomb(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' }, ihdr;
    put32be(ihdr, width);
    put32be(ihdr, height);
    ihdr.insert(ihdr.end(), { 8, 0, 0, 0, 0 });
    putPngChunk(png, "IHDR", ihdr);
    putPngChunk(png, "IDAT", { 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01 });
    putPngChunk(png, "IEND", {});
    return png;
}

// A 1 x 1 image on a canvas of width x height.
inline std::vector<uint8_t> gifBomb(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> gif;
    putText(gif, "GIF89a");
    put16le(gif, width);
    put16le(gif, height);
    gif.insert(gif.end(), { 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B });
    return gif;
}

// A real small progressive JPEG whose frame header claims width x height.
inline std::vector<uint8_t> progressiveJpegBomb(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", cv::Mat(16, 16, CV_8UC3, cv::Scalar(0, 0, 255)), jpeg, { cv::IMWRITE_JPEG_PROGRESSIVE, 1 });
    // The search begins behind the two-byte start marker. After FF C2 come two length bytes and
    // one precision byte, then height before width, both big-endian: 20000 becomes 4E 20 at i + 5.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            break;
        }
    return jpeg;
}

inline std::vector<uint8_t> bmpBomb(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> bmp;
    putText(bmp, "BM");
    put32le(bmp, 54);
    put32le(bmp, 0);
    put32le(bmp, 54);
    put32le(bmp, 40);
    put32le(bmp, width);
    put32le(bmp, height);
    put16le(bmp, 1);
    put16le(bmp, 24);
    // Thirty bytes are written so far; the zeros fill up the 14 + 40 header bytes, and no pixel
    // follows.
    bmp.resize(54, 0);
    return bmp;
}

inline std::vector<uint8_t> webpBomb(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> webp;
    putText(webp, "RIFF");
    // 22 is what follows this field: WEBP and VP8X (8), the chunk length (4) and its payload (10).
    put32le(webp, 22);
    putText(webp, "WEBPVP8X");
    put32le(webp, 10);
    put32le(webp, 0);
    // The canvas sides are stored less one in 24 bits, so 16384 goes in as FF 3F 00.
    for (uint32_t side : { width - 1, height - 1 })
        webp.insert(webp.end(), { uint8_t(side), uint8_t(side >> 8), uint8_t(side >> 16) });
    return webp;
}

inline std::vector<uint8_t> tiffBomb(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> tiff;
    // The explicit length keeps the closing NUL, which a plain C string would lose.
    putText(tiff, std::string("II*\0", 4));
    put32le(tiff, 8);
    put16le(tiff, 3);
    for (uint32_t tag : { 256u, 257u, 277u }) {
        put16le(tiff, tag);
        put16le(tiff, 4);
        put32le(tiff, 1);
        put32le(tiff, tag == 256 ? width : tag == 257 ? height : 3);
    }
    put32le(tiff, 0);
    return tiff;
}

// The file's bytes with the sides its header claims, not the sides of any real pixels.
struct tbomb {
    const char* name;
    std::vector<uint8_t> bytes;
    int width, height;
};

inline std::vector<tbomb> bombs()
{
    return {
        { "canvas.gif", gifBomb(12000, 12000), 12000, 12000 },
        { "progressive.jpg", progressiveJpegBomb(20000, 20000), 20000, 20000 },
        { "grey.png", pngBomb(30000, 30000), 30000, 30000 },
        { "wide.bmp", bmpBomb(40000, 40000), 40000, 40000 },
        { "canvas.webp", webpBomb(16384, 16384), 16384, 16384 },
        { "strip.tif", tiffBomb(60000, 60000), 60000, 60000 },
    };
}

} // namespace bombfixtures
