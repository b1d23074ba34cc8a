#pragma once
// A view's font description, laid out as the framework's views fill it.

#include <cstdint>
#include <string>

namespace kelm {

struct FontInfo {
    int32_t height { 0 }; // text size in pixels is its absolute value
    int32_t width { 0 };
    int32_t escapement { 0 };
    int32_t orientation { 0 };
    int32_t weight { 400 }; // exactly 700 is bold
    uint8_t italic { 0 };
    uint8_t underline { 0 };
    uint8_t strikeOut { 0 };
    uint8_t charSet { 0 };
    int32_t precision[5] {}; // the view stores 1 in the first and 5 in the fourth
    // Narrow face name in the ANSI code page, zero-terminated, at most 31 bytes.
    char faceName[32] {};

    // The view's default: height |14 x density|, weight 400, face "微软雅黑".
    static FontInfo makeDefault(float density);
    // Stores a UTF-8 face name converted to the ANSI code page, cut to 31
    // bytes at a character boundary.
    void setFaceNameUtf8(const char* utf8);
    // The face name converted from the ANSI code page to UTF-8.
    std::string faceNameUtf8() const;
};

} // namespace kelm
