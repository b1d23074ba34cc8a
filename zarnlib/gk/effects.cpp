/*
 * Recolours premultiplied pixels, by a blend-mode tint or a 4x5 matrix, and checks the parameters
 * of dash and blur effects before building them. The tint premultiplies its colour once and blends
 * each pixel against it; the matrix has to leave premultiplied form and return to it for each
 * pixel. The dash and blur factories answer null for bad parameters, so their callers must test
 * the result.
 */
#include <cmath>
#include "gk/colorfilter.h"
#include "gk/maskfilter.h"
#include "gk/patheffect.h"

namespace gk {

void ColorFilter::filterPixels(uint32_t* pixels, int count) const
{
    for (int i = 0; i < count; ++i)
        pixels[i] = filterColor(pixels[i]);
}

Ref<ModeColorFilter> ModeColorFilter::make(Color color, BlendMode mode)
{
    return makeRef<ModeColorFilter>(color, mode);
}

ModeColorFilter::ModeColorFilter(Color color, BlendMode mode) : m_color(color), m_mode(mode), m_premul(premul(color))
{
}

PMColor ModeColorFilter::filterColor(PMColor pixel) const { return blendPremul(m_mode, m_premul, pixel); }

void ModeColorFilter::filterPixels(uint32_t* pixels, int count) const
{
    // Layers and rasterised sources repeat the same few colours.
    PMColor lastIn = pixels && count ? ~pixels[0] : 0, lastOut = 0;
    // lastIn starts as the complement of the first pixel, so the first comparison always misses
    // and the initial lastOut is never written.
    for (int i = 0; i < count; ++i) {
        if (pixels[i] != lastIn) {
            lastIn = pixels[i];
            lastOut = blendPremul(m_mode, m_premul, lastIn);
        }
        pixels[i] = lastOut;
    }
}

bool ModeColorFilter::equals(const ColorFilter& other) const
{
    const ModeColorFilter* o = dynamic_cast<const ModeColorFilter*>(&other);
    return o && *o == *this;
}

Ref<ColorMatrixFilter> ColorMatrixFilter::make(const float matrix[20]) { return makeRef<ColorMatrixFilter>(matrix); }

ColorMatrixFilter::ColorMatrixFilter(const float matrix[20])
{
    for (int i = 0; i < 20; ++i)
        m_matrix[i] = matrix[i];
}

PMColor ColorMatrixFilter::filterColor(PMColor pixel) const
{
    // A fully transparent pixel arrives as four zeros, so only the fifth column decides its
    // result.
    Color c = unpremul(pixel);
    float in[4] = { float(colorGetR(c)), float(colorGetG(c)), float(colorGetB(c)), float(colorGetA(c)) };
    unsigned out[4];
    for (int row = 0; row < 4; ++row) {
        const float* m = m_matrix + row * 5;
        float v = m[0] * in[0] + m[1] * in[1] + m[2] * in[2] + m[3] * in[3] + m[4];
        // Clamped before packing, since colorARGB keeps just the low 8 bits and 300 would wrap to
        // 44. A NaN sum becomes 0, as fmax returns its other argument.
        out[row] = unsigned(std::lround(std::fmin(255.0f, std::fmax(0.0f, v))));
    }
    return premul(colorARGB(out[3], out[0], out[1], out[2]));
}

bool ColorMatrixFilter::equals(const ColorFilter& other) const
{
    const ColorMatrixFilter* o = dynamic_cast<const ColorMatrixFilter*>(&other);
    if (!o)
        return false;
    // Coefficients must match exactly; a matrix holding NaN does not equal even itself.
    for (int i = 0; i < 20; ++i)
        if (o->m_matrix[i] != m_matrix[i])
            return false;
    return true;
}

Ref<DashPathEffect> DashPathEffect::make(const float intervals[], int count, float phase)
{
    // Intervals come in pairs, so an odd count is refused.
    if (!intervals || count < 2 || count % 2)
        return nullptr;
    float total = 0;
    for (int i = 0; i < count; ++i) {
        // Written as a negation so that NaN is refused along with negative lengths.
        if (!(intervals[i] >= 0))
            return nullptr;
        total += intervals[i];
    }
    // Single zeros are fine, but {0, 0} would never advance along a path.
    if (!(total > 0))
        return nullptr;
    return makeRef<DashPathEffect>(intervals, count, phase);
}

DashPathEffect::DashPathEffect(const float intervals[], int count, float phase)
    : m_intervals(intervals, intervals + count), m_phase(phase)
{
}

Ref<BlurMaskFilter> BlurMaskFilter::make(float sigma)
{
    if (!(sigma > 0) || !std::isfinite(sigma))
        return nullptr;
    return makeRef<BlurMaskFilter>(sigma);
}

} // namespace gk
