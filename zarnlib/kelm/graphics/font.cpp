/*
 * Builds a typeface and a text paint from a font description, and converts face names between
 * UTF-8 and the fixed 32-byte ANSI field. A Font owns one tfontimpl for its whole life;
 * updatePaint reads the description held there, makes the typeface from name and style, then
 * configures the paint. Editing the description changes nothing by itself: updatePaint has to
 * follow, as setFontInfo does.
 */
#include "kelm/graphics/font.h"

#include <cstdlib>
#include <cstring>

#include "kelm/graphics/font_impl.h"
#include "zarn_common/tcharset.h"

namespace kelm {

namespace {

const char kDefaultFace[] = "微软雅黑";

// Longest prefix of at most maxBytes that does not end inside a UTF-8 character.
size_t utf8Cut(const char* utf8, size_t maxBytes)
{
    // Looking one byte past the limit tells a name that just fits from a longer one.
    size_t n = strnlen(utf8, maxBytes + 1);
    if (n <= maxBytes)
        return n;
    n = maxBytes;
    // Steps back over continuation bytes. With a limit of 31 and eleven 3-byte characters, byte 31
    // lies inside the last one, so the cut lands at 30, after ten whole characters.
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

FontInfo FontInfo::makeDefault(float density)
{
    FontInfo info;
    // The product is truncated, not rounded: density 1.3 gives 18.2 and so height 18.
    info.height = std::abs(int32_t(14 * density));
    info.weight = 400;
    info.precision[0] = 1;
    info.precision[3] = 5;
    info.setFaceNameUtf8(kDefaultFace);
    return info;
}

void FontInfo::setFaceNameUtf8(const char* utf8)
{
    // Clearing the whole field leaves an empty name for null input and no remains of a longer
    // earlier name.
    memset(faceName, 0, sizeof faceName);
    if (!utf8)
        return;
    // At most 31 UTF-8 bytes go in, and they yield no more than 31 units, so the buffer has room
    // to spare.
    char16_t wide[64] {};
    const int units = convertToUtf16("UTF-8", wide, 63, utf8, int(utf8Cut(utf8, 31)));
    // The ANSI code page may need more bytes than UTF-8 did: drop characters
    // from the end until the name fits.
    for (int n = units; n > 0; --n) {
        // The size passed keeps one byte for the terminator. A result of 0 or less counts as not
        // fitting, and the next pass tries one unit fewer.
        const int bytes = convertFromUtf16(ansiCharsetName(), faceName, sizeof faceName - 1, wide, n, true);
        if (bytes > 0 && bytes < int(sizeof faceName)) {
            faceName[bytes] = 0;
            return;
        }
    }
    // Reached when no prefix could be converted; it wipes whatever failed attempts may have left.
    memset(faceName, 0, sizeof faceName);
}

std::string FontInfo::faceNameUtf8() const
{
    char16_t wide[33] {};
    const int units = convertToUtf16(ansiCharsetName(), wide, 32, faceName, int(strnlen(faceName, 31)));
    char utf8[32 * 4 + 1] {};
    const int bytes = units > 0 ? convertFromUtf16("UTF-8", utf8, sizeof utf8 - 1, wide, units) : 0;
    // A failed or empty conversion becomes an empty string.
    return std::string(utf8, bytes > 0 ? size_t(bytes) : 0);
}

tfontimpl::tfontimpl(const FontInfo& info)
    : m_info(info)
{
    updatePaint();
}

void tfontimpl::updatePaint()
{
    m_typeface = nullptr;
    int style = m_info.weight == 700 ? gk::Typeface::kBold : gk::Typeface::kNormal;
    if (m_info.italic)
        style |= gk::Typeface::kItalic;
    m_typeface = gk::Typeface::make(m_info.faceNameUtf8().c_str(), style);
    m_paint.setTypeface(m_typeface);
    m_paint.setTextSize(std::abs(float(m_info.height)));
    uint32_t flags = m_paint.getFlags() | gk::Paint::AntiAliasFlag | gk::Paint::LcdRenderTextFlag;
    // The paint is reused between calls, so these bits are cleared explicitly; otherwise an
    // underline once set would remain after being switched off.
    flags = m_info.underline ? (flags | gk::Paint::UnderlineTextFlag) : (flags & ~gk::Paint::UnderlineTextFlag);
    flags = m_info.strikeOut ? (flags | gk::Paint::StrikeThruTextFlag) : (flags & ~gk::Paint::StrikeThruTextFlag);
    m_paint.setFlags(flags);
    m_paint.setStyle(gk::Paint::Style::StrokeAndFill);
}

Font::Font(const FontInfo& info)
    : m_impl(new tfontimpl(info))
{
}

Font::~Font()
{
    delete m_impl;
}

bool Font::setFontInfo(const FontInfo& info)
{
    // The tfontimpl object is kept, so references obtained from paint() and fontInfo() stay valid
    // and show the new values.
    m_impl->m_info = info;
    m_impl->updatePaint();
    return true;
}

const FontInfo& Font::fontInfo() const
{
    return m_impl->m_info;
}

const gk::Paint& Font::paint() const
{
    return m_impl->m_paint;
}

gk::Typeface* Font::typeface() const
{
    // A borrowed pointer: updatePaint replaces the typeface, so a caller keeping it longer needs
    // its own reference.
    return m_impl->m_typeface.get();
}

} // namespace kelm
