#pragma once
// Colours and blend modes.
//
// `Color` is unpremultiplied 0xAARRGGBB, as written in code and attributes.
// `PMColor` is the same word premultiplied: on little-endian machines its
// bytes in memory are B, G, R, A, the layout of every pixel buffer here.

#include <cstdint>

namespace gk {

using Color = uint32_t;
using PMColor = uint32_t;

constexpr Color ColorTransparent = 0x00000000;
constexpr Color ColorBlack = 0xFF000000;
constexpr Color ColorWhite = 0xFFFFFFFF;

constexpr Color colorARGB(unsigned a, unsigned r, unsigned g, unsigned b)
{
    return (Color(a & 0xFF) << 24) | (Color(r & 0xFF) << 16) | (Color(g & 0xFF) << 8) | Color(b & 0xFF);
}
constexpr unsigned colorGetA(uint32_t c) { return c >> 24; }
constexpr unsigned colorGetR(uint32_t c) { return (c >> 16) & 0xFF; }
constexpr unsigned colorGetG(uint32_t c) { return (c >> 8) & 0xFF; }
constexpr unsigned colorGetB(uint32_t c) { return c & 0xFF; }
constexpr Color colorSetA(Color c, unsigned a) { return (c & 0x00FFFFFF) | (Color(a & 0xFF) << 24); }

// Channels rounded to the nearest value.
PMColor premul(Color c);
Color unpremul(PMColor c);

// Numbered as the framework numbers them; used as draw modes and as the modes
// of colour filters.
enum class BlendMode : int {
    Clear = 0,
    Src = 1,
    Dst = 2,
    SrcOver = 3,
    DstOver = 4,
    SrcIn = 5,
    DstIn = 6,
    SrcOut = 7,
    DstOut = 8,
    SrcATop = 9,
    DstATop = 10,
    Xor = 11,
    Plus = 12,
    Modulate = 13,
    Screen = 14,
};

constexpr bool isValidBlendMode(int mode) { return mode >= 0 && mode <= 14; }

// blend(src, dst) on premultiplied colours, per channel in 0..255 with
// rounding: the formulas of the modes above (plus saturates).
PMColor blendPremul(BlendMode mode, PMColor src, PMColor dst);

} // namespace gk
