#pragma once
// Colour filters: a function from a premultiplied colour to another, applied
// to the source before coverage.

#include <cstdint>
#include "gk/color.h"
#include "gk/refcnt.h"

namespace gk {

class ColorFilter : public RefCnt {
public:
    virtual PMColor filterColor(PMColor pixel) const = 0;
    // Rows of premultiplied pixel words, in place.
    virtual void filterPixels(uint32_t* pixels, int count) const;
    virtual bool equals(const ColorFilter& other) const = 0;
};

// out = blend(src = filter colour, dst = pixel), premultiplied: a tint.
class ModeColorFilter : public ColorFilter {
public:
    static Ref<ModeColorFilter> make(Color color, BlendMode mode);
    ModeColorFilter(Color color, BlendMode mode);

    Color color() const { return m_color; }
    BlendMode mode() const { return m_mode; }

    PMColor filterColor(PMColor pixel) const override;
    void filterPixels(uint32_t* pixels, int count) const override;
    bool equals(const ColorFilter& other) const override;
    bool operator==(const ModeColorFilter& other) const { return m_color == other.m_color && m_mode == other.m_mode; }

private:
    Color m_color { 0 };
    BlendMode m_mode { BlendMode::SrcOver };
    PMColor m_premul { 0 };
};

// 4x5 matrix over unpremultiplied R, G, B, A (0..255), row by row:
// R' = m[0]R + m[1]G + m[2]B + m[3]A + m[4], and so on for G', B', A'.
class ColorMatrixFilter : public ColorFilter {
public:
    static Ref<ColorMatrixFilter> make(const float matrix[20]);
    explicit ColorMatrixFilter(const float matrix[20]);

    PMColor filterColor(PMColor pixel) const override;
    bool equals(const ColorFilter& other) const override;

private:
    float m_matrix[20] {};
};

} // namespace gk
