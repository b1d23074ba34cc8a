#pragma once
// How to draw: colour or shader, style, stroke, filters, effects, blend mode.
// A value type; copies share the effect objects (held by reference).
//
// Defaults: colour 0xFF000000, stroke width 0 (a one-device-pixel hairline),
// miter limit 4, fill, butt caps, miter joins, no flags (no anti-aliasing),
// left alignment, filter quality 0 (nearest), source-over, text size 12.

#include <cstddef>
#include <cstdint>
#include "gk/color.h"
#include "gk/colorfilter.h"
#include "gk/maskfilter.h"
#include "gk/patheffect.h"
#include "gk/refcnt.h"
#include "gk/shader.h"
#include "gk/typeface.h"

namespace gk {

class FontChain;
struct FontMetrics;

class Paint {
public:
    enum Flags : uint32_t {
        AntiAliasFlag = 0x01,
        UnderlineTextFlag = 0x08,
        StrikeThruTextFlag = 0x10,
        LcdRenderTextFlag = 0x200,
    };
    enum class Style : int { Fill = 0, Stroke = 1, StrokeAndFill = 2 };
    enum class Cap : int { Butt, Round, Square };
    enum class Join : int { Miter, Round, Bevel };
    enum class Align : int { Left, Center, Right };

    void reset() { *this = Paint(); }

    uint32_t getFlags() const { return m_flags; }
    void setFlags(uint32_t flags) { m_flags = flags; }
    bool isAntiAlias() const { return m_flags & AntiAliasFlag; }
    void setAntiAlias(bool on) { setFlag(AntiAliasFlag, on); }
    bool isUnderlineText() const { return m_flags & UnderlineTextFlag; }
    void setUnderlineText(bool on) { setFlag(UnderlineTextFlag, on); }
    bool isStrikeThruText() const { return m_flags & StrikeThruTextFlag; }
    void setStrikeThruText(bool on) { setFlag(StrikeThruTextFlag, on); }

    Color getColor() const { return m_color; }
    void setColor(Color color) { m_color = color; }
    unsigned getAlpha() const { return colorGetA(m_color); }
    void setAlpha(unsigned alpha) { m_color = colorSetA(m_color, alpha > 255 ? 255 : alpha); }
    void setARGB(unsigned a, unsigned r, unsigned g, unsigned b) { m_color = colorARGB(a, r, g, b); }

    Style getStyle() const { return m_style; }
    void setStyle(Style style) { m_style = style; }
    float getStrokeWidth() const { return m_strokeWidth; }
    // Negative widths are ignored.
    void setStrokeWidth(float width)
    {
        if (width >= 0)
            m_strokeWidth = width;
    }
    float getStrokeMiter() const { return m_miter; }
    void setStrokeMiter(float miter)
    {
        if (miter >= 0)
            m_miter = miter;
    }
    Cap getStrokeCap() const { return m_cap; }
    void setStrokeCap(Cap cap) { m_cap = cap; }
    Join getStrokeJoin() const { return m_join; }
    void setStrokeJoin(Join join) { m_join = join; }

    Align getTextAlign() const { return m_textAlign; }
    void setTextAlign(Align align) { m_textAlign = align; }
    float getTextSize() const { return m_textSize; }
    void setTextSize(float size)
    {
        if (size >= 0)
            m_textSize = size;
    }

    // Text is UTF-16; lengths are in bytes. A paint without a typeface
    // measures and draws with Typeface::makeDefault().
    Typeface* getTypeface() const { return m_typeface.get(); }
    void setTypeface(Ref<Typeface> typeface) { m_typeface = std::move(typeface); }
    float measureText(const char16_t* text, size_t bytes) const;
    // Bytes of the whole characters from the start that fit in maxWidth; 0
    // when the first one does not.
    size_t breakText(const char16_t* text, size_t bytes, float maxWidth, float* measuredWidth = nullptr) const;
    // One advance per character; answers the number of characters.
    int getTextWidths(const char16_t* text, size_t bytes, float widths[]) const;
    // Fills metrics (may be null); answers the line spacing.
    float getFontMetrics(FontMetrics* metrics) const;

    // 0 nearest, 1 low, 2 medium, 3 high; other values are masked to 0..3.
    int getFilterQuality() const { return m_filterQuality; }
    void setFilterQuality(int quality) { m_filterQuality = quality & 3; }

    BlendMode getBlendMode() const { return m_blendMode; }
    void setBlendMode(BlendMode mode) { m_blendMode = mode; }

    Shader* getShader() const { return m_shader.get(); }
    void setShader(Ref<Shader> shader) { m_shader = std::move(shader); }
    ColorFilter* getColorFilter() const { return m_colorFilter.get(); }
    void setColorFilter(Ref<ColorFilter> filter) { m_colorFilter = std::move(filter); }
    PathEffect* getPathEffect() const { return m_pathEffect.get(); }
    void setPathEffect(Ref<PathEffect> effect) { m_pathEffect = std::move(effect); }
    MaskFilter* getMaskFilter() const { return m_maskFilter.get(); }
    void setMaskFilter(Ref<MaskFilter> filter) { m_maskFilter = std::move(filter); }

private:
    FontChain& textChain() const;
    void setFlag(uint32_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }

    Color m_color { ColorBlack };
    uint32_t m_flags { 0 };
    Style m_style { Style::Fill };
    float m_strokeWidth { 0 };
    float m_miter { 4 };
    Cap m_cap { Cap::Butt };
    Join m_join { Join::Miter };
    Align m_textAlign { Align::Left };
    float m_textSize { 12 };
    int m_filterQuality { 0 };
    BlendMode m_blendMode { BlendMode::SrcOver };
    Ref<Shader> m_shader;
    Ref<ColorFilter> m_colorFilter;
    Ref<PathEffect> m_pathEffect;
    Ref<MaskFilter> m_maskFilter;
    Ref<Typeface> m_typeface;
};

} // namespace gk
