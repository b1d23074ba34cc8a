/*
 * Recognises a media type by comparing the leading bytes with fixed signatures, either directly or
 * through XOR relations that survive masking. Tests run in a fixed order and the first match wins.
 * Both routes share the brand step, which expects plain bytes, so the masked route unmasks them
 * first. Answers are string literals, which the caller must not free.
 */
#include "kelm/graphics/filetypemagic.h"

namespace kelm {

namespace {

// This minimum is what lets the helpers index up to b[11] without checks of their own.
const int64_t MAGIC_BYTES = 20;

// Brand of an "ftyp" box (bytes 8..11, already unmasked).
const char* ftypBrandType(uint8_t b8, uint8_t b9, uint8_t b10, uint8_t b11)
{
    if (b8 == 'q' && b9 == 't')
        return "MOV";
    if (b8 == 'h' && b9 == 'e' && b10 == 'i' && b11 == 'c')
        return "HEIC";
    // Any other brand counts as MP4, so an "ftyp" box always gets an answer.
    return "MP4";
}

const char* plainType(const uint8_t* b)
{
    if (b[0] == 0xFF && b[1] == 0xD8)
        return "JPG";
    if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N')
        return "PNG";
    if (b[4] == 'f' && b[5] == 't' && b[6] == 'y' && b[7] == 'p')
        return ftypBrandType(b[8], b[9], b[10], b[11]);
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F')
        return "GIF";
    if (b[0] == 'B' && b[1] == 'M')
        return "BMP";
    if (b[0] == 'R' && b[1] == 'I' && b[2] == 'F' && b[3] == 'F')
        return "AVI";
    if (b[0] == 'I' && b[1] == 'I' && b[2] == 0x2A && b[3] == 0x00)
        return "TIF";
    if (b[0] == 'M' && b[1] == 'M' && b[2] == 0x00 && b[3] == 0x2A)
        return "TIF";
    return nullptr;
}

// Masked data: every byte is original ^ k, so b[i] ^ b[j] equals the XOR of
// the original bytes whatever k is; k follows from one known byte.
const char* maskedType(const uint8_t* b, uint8_t& key)
{
    // Example: FF D8 masked with 5A is stored as A5 82. A5 ^ 82 = 27 = FF ^ D8, and the key is A5
    // ^ FF = 5A.
    if ((b[0] ^ b[1]) == (0xFF ^ 0xD8)) {
        key = b[0] ^ 0xFF;
        return "JPG";
    }
    if ((b[0] ^ b[1]) == (0x89 ^ 'P') && (b[0] ^ b[2]) == (0x89 ^ 'N')) {
        key = b[0] ^ 0x89;
        return "PNG";
    }
    if ((b[0] ^ b[1]) == ('G' ^ 'I') && (b[0] ^ b[2]) == ('G' ^ 'F')) {
        key = b[0] ^ 'G';
        return "GIF";
    }
    if ((b[0] ^ b[1]) == ('B' ^ 'M')) {
        key = b[0] ^ 'B';
        return "BMP";
    }
    // The candidate key comes from byte 4 because the four bytes before "ftyp" hold the box size,
    // which varies. It is reported only once the next three bytes confirm it.
    uint8_t k = b[4] ^ 'f';
    if ((k ^ b[5]) == 't' && (k ^ b[6]) == 'y' && (k ^ b[7]) == 'p') {
        key = k;
        return ftypBrandType(k ^ b[8], k ^ b[9], k ^ b[10], k ^ b[11]);
    }
    if ((b[0] ^ b[1]) == ('R' ^ 'I') && (b[0] ^ b[2]) == ('R' ^ 'F') && (b[0] ^ b[3]) == ('R' ^ 'F')) {
        key = b[0] ^ 'R';
        return "AVI";
    }
    // "II" stays two equal bytes under any mask, and the original zero in byte 3 is stored as the
    // key itself.
    if (b[1] == b[0] && (b[0] ^ b[2]) == ('I' ^ 0x2A) && b[3] == (b[0] ^ 'I')) {
        key = b[0] ^ 'I';
        return "TIF";
    }
    // For "MM" the zero is in byte 2, so that byte must equal the key.
    if (b[1] == b[0] && b[2] == (b[0] ^ 'M') && (b[0] ^ b[3]) == ('M' ^ 0x2A)) {
        key = b[0] ^ 'M';
        return "TIF";
    }
    return nullptr;
}

} // namespace

const char* detectFileTypeByMagic(const uint8_t* data, int64_t length, bool xorMode, uint8_t* key)
{
    // Stays 0 unless the masked route matches, so the caller's key is overwritten even for null or
    // short data.
    uint8_t found = 0;
    const char* type = nullptr;
    if (data && length >= MAGIC_BYTES)
        type = xorMode ? maskedType(data, found) : plainType(data);
    if (key)
        *key = found;
    return type;
}

} // namespace kelm
