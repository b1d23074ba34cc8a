// The text half of Paint: measuring, breaking and metrics through the
// paint's typeface (the default typeface when it has none). Lengths are in
// bytes of UTF-16 text.

#include "gk/fontchain.h"
#include "gk/fontmetrics.h"
#include "gk/paint.h"
#include "gk/typeface.h"

namespace gk {

FontChain& Paint::textChain() const
{
    return m_typeface ? m_typeface->chain() : Typeface::makeDefault()->chain();
}

float Paint::measureText(const char16_t* text, size_t bytes) const
{
    if (!text)
        return 0;
    return textChain().measure(text, bytes / sizeof(char16_t), m_textSize);
}

size_t Paint::breakText(const char16_t* text, size_t bytes, float maxWidth, float* measuredWidth) const
{
    if (measuredWidth)
        *measuredWidth = 0;
    if (!text)
        return 0;
    return textChain().breakText(text, bytes / sizeof(char16_t), m_textSize, maxWidth, measuredWidth)
        * sizeof(char16_t);
}

int Paint::getTextWidths(const char16_t* text, size_t bytes, float widths[]) const
{
    if (!text)
        return 0;
    return textChain().widths(text, bytes / sizeof(char16_t), m_textSize, widths);
}

float Paint::getFontMetrics(FontMetrics* metrics) const
{
    FontMetrics m;
    textChain().metrics(m_textSize, m);
    if (metrics)
        *metrics = m;
    return m.descent - m.ascent + m.leading;
}

} // namespace gk
