/*
 * Converts colours between plain and premultiplied form and blends two premultiplied words with
 * 8-bit integer arithmetic. The products in premul and in the blend formulas share one rounded
 * division by 255, while unpremul divides by alpha. Nothing here keeps state.
 */
#include "gk/color.h"

#include <algorithm>

namespace gk {

namespace {

// a*b/255 rounded to the nearest integer, for a, b in 0..255.
inline unsigned mul255(unsigned a, unsigned b)
{
    // The shifts stand in for the division: 128 * 128 gives p = 16512, then (16512 + 64) >> 8 =
    // 64, and 16384 / 255 is 64.25.
    unsigned p = a * b + 128;
    return (p + (p >> 8)) >> 8;
}

unsigned blendChannel(BlendMode mode, unsigned s, unsigned d, unsigned sa, unsigned da)
{
    switch (mode) {
    case BlendMode::Clear: return 0;
    case BlendMode::Src: return s;
    case BlendMode::Dst: return d;
    case BlendMode::SrcOver: return std::min(255u, s + mul255(d, 255 - sa));
    case BlendMode::DstOver: return std::min(255u, d + mul255(s, 255 - da));
    case BlendMode::SrcIn: return mul255(s, da);
    case BlendMode::DstIn: return mul255(d, sa);
    case BlendMode::SrcOut: return mul255(s, 255 - da);
    case BlendMode::DstOut: return mul255(d, 255 - sa);
    case BlendMode::SrcATop: return std::min(255u, mul255(s, da) + mul255(d, 255 - sa));
    case BlendMode::DstATop: return std::min(255u, mul255(d, sa) + mul255(s, 255 - da));
    case BlendMode::Xor: return std::min(255u, mul255(s, 255 - da) + mul255(d, 255 - sa));
    case BlendMode::Plus: return std::min(255u, s + d);
    case BlendMode::Modulate: return mul255(s, d);
    case BlendMode::Screen: return s + d - mul255(s, d);
    }
    // A value outside the enumerators acts like Src.
    return s;
}

} // namespace

PMColor premul(Color c)
{
    unsigned a = colorGetA(c);
    if (a == 255)
        return c;
    return colorARGB(a, mul255(colorGetR(c), a), mul255(colorGetG(c), a), mul255(colorGetB(c), a));
}

Color unpremul(PMColor c)
{
    unsigned a = colorGetA(c);
    if (a == 255)
        return c;
    // Alpha 0 holds no colour to recover and would divide by zero below.
    if (a == 0)
        return 0;
    // Clamped because a channel above its alpha would pass 255: 200 at alpha 100 gives 510.
    auto channel = [a](unsigned v) { return std::min(255u, (v * 255 + a / 2) / a); };
    return colorARGB(a, channel(colorGetR(c)), channel(colorGetG(c)), channel(colorGetB(c)));
}

PMColor blendPremul(BlendMode mode, PMColor src, PMColor dst)
{
    unsigned sa = colorGetA(src), da = colorGetA(dst);
    // Alpha is blended as a channel of its own: 0x80800000 SrcOver opaque white gives 0xFFFF7F7F.
    return colorARGB(blendChannel(mode, sa, da, sa, da), blendChannel(mode, colorGetR(src), colorGetR(dst), sa, da),
                     blendChannel(mode, colorGetG(src), colorGetG(dst), sa, da),
                     blendChannel(mode, colorGetB(src), colorGetB(dst), sa, da));
}

} // namespace gk
