/*
 * Turns a family name and style into an ordered list of fallback faces and answers glyphs and
 * advances for UTF-16 text. Fontconfig supplies the list once, when a chain is built; font files
 * are opened only when a character or the metrics need them. Drawing, measuring and line breaking
 * all decode text the same way and go through glyphOf, so their widths agree. Chains and their
 * caches live as long as the process and have no locks, so calls must stay on one thread.
 */
#include "gk/fontchain.h"

#include <fontconfig/fontconfig.h>
#include <map>

#include "gk/fontaliases.h"
#include "gk/fontface.h"
#include "gk/fontmetrics.h"
#include "zarn_common/mlog.h"

#define TAG "gk.text...."

namespace gk {

// One font of the chain. It owns its reference to the character set but does not release the face.
// Copying an entry would destroy the set twice, so entries are held by unique_ptr.
struct FontChain::Entry {
    std::string file;
    int index { 0 };
    int synthesis { 0 };
    FcCharSet* charset { nullptr };
    FontFace* face { nullptr };
    // Tells a face not yet tried from one that failed to open; face is null in both cases.
    bool opened { false };

    ~Entry()
    {
        if (charset)
            FcCharSetDestroy(charset);
    }
};

namespace {

// Answers the fallback when the property is absent or is not a plain number.
int patternInt(FcPattern* font, const char* object, int fallback)
{
    int value = fallback;
    return FcPatternGetInteger(font, object, 0, &value) == FcResultMatch ? value : fallback;
}

} // namespace

// Needs i < units. A surrogate pair takes two units: D83D DE00 gives 0x10000 + (0x3D << 10) +
// 0x200 = 0x1F600. An unpaired surrogate is returned as it stands with taken = 1, so callers'
// loops always advance.
uint32_t decodeUtf16(const char16_t* text, size_t units, size_t i, int& taken)
{
    const uint32_t unit = text[i];
    taken = 1;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
        const uint32_t low = text[i + 1];
        if (low >= 0xDC00 && low < 0xE000) {
            taken = 2;
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return unit;
}

FontChain* FontChain::get(const std::string& family, int style)
{
    // Never freed: a typeface asked for once is asked for again on every repaint.
    static auto* chains = new std::map<std::pair<std::string, int>, FontChain*>();
    // Masking drops other style bits, which would otherwise build duplicate chains.
    auto key = std::make_pair(family, style & kBoldItalic);
    auto found = chains->find(key);
    if (found != chains->end())
        return found->second;
    auto* chain = new FontChain(family, style & kBoldItalic);
    chains->emplace(key, chain);
    return chain;
}

FontChain::FontChain(const std::string& family, int style)
    : m_family(family)
    , m_style(style)
{
    build();
}

// Defined here because destroying the entries needs the complete Entry type.
FontChain::~FontChain() = default;

void FontChain::build()
{
    // Must come before the substitution below, which is what applies the aliases to the pattern.
    installFontAliases();
    FcPattern* pattern = FcPatternCreate();
    const std::string family = m_family.empty() ? std::string("sans-serif") : m_family;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, (m_style & kBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, (m_style & kItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    // The sorted list starts with the best match; its patterns are the fonts'
    // own, before fontconfig's synthetic-style edits, so the weight and slant
    // say what the file really holds.
    FcResult result = FcResultNoMatch;
    // FcTrue trims the list: fonts whose characters are all covered by earlier ones are left out.
    if (FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result)) {
        FcChar8* name = nullptr;
        if (sorted->nfont > 0 && FcPatternGetString(sorted->fonts[0], FC_FAMILY, 0, &name) == FcResultMatch)
            m_matchedFamily = reinterpret_cast<const char*>(name);
        for (int i = 0; i < sorted->nfont; ++i) {
            auto entry = entryFrom(sorted->fonts[i], m_style);
            // Starting from true for a null entry also keeps the loop below from dereferencing it.
            bool known = !entry;
            for (const auto& have : m_entries)
                known = known || (have->file == entry->file && have->index == entry->index);
            if (!known)
                m_entries.push_back(std::move(entry));
        }
        // The entries and m_matchedFamily hold their own copies by now; name and the patterns die
        // with the set.
        FcFontSetDestroy(sorted);
    }
    FcPatternDestroy(pattern);
    // The chain stays usable without entries: its text then has null faces and zero width.
    if (m_entries.empty())
        MLOG_E(TAG, "no face for \"%s\" style %d", family.c_str(), m_style);
}

std::unique_ptr<FontChain::Entry> FontChain::entryFrom(FcPattern* font, int style)
{
    FcChar8* file = nullptr;
    FcCharSet* charset = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch
        || FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch)
        return nullptr;
    auto entry = std::make_unique<Entry>();
    entry->file = reinterpret_cast<const char*>(file);
    entry->index = patternInt(font, FC_INDEX, 0);
    // The pattern keeps ownership of the set it hands out, so the entry takes a reference that
    // outlasts the sorted list.
    entry->charset = FcCharSetCopy(charset);
    // Faces without a bold or italic of their own get cairo's synthetic one.
    if ((style & kBold) && patternInt(font, FC_WEIGHT, FC_WEIGHT_REGULAR) < FC_WEIGHT_DEMIBOLD)
        entry->synthesis |= FontFace::kSynthBold;
    // An oblique face already leans, so only a roman one is slanted; a font that states no slant
    // counts as roman.
    if ((style & kItalic) && patternInt(font, FC_SLANT, FC_SLANT_ROMAN) == FC_SLANT_ROMAN)
        entry->synthesis |= FontFace::kSynthOblique;
    return entry;
}

// Accepts the negative index that locate gives when no face could be opened, and answers null for
// it.
FontFace* FontChain::faceOf(int entry)
{
    if (entry < 0 || entry >= int(m_entries.size()))
        return nullptr;
    Entry& e = *m_entries[entry];
    if (!e.opened) {
        // Set before the attempt, so a file that fails is not opened again for every character.
        e.opened = true;
        e.face = FontFace::get(e.file, e.index, e.synthesis);
    }
    return e.face;
}

FontFace* FontChain::primaryFace()
{
    for (int i = 0; i < int(m_entries.size()); ++i)
        if (FontFace* face = faceOf(i))
            return face;
    return nullptr;
}

// Finds the first entry that can draw the code point. The character set is asked first because
// that needs no open file; the face then has to confirm with a nonzero glyph, or the search goes
// on. The result does not depend on size, so one cache serves all sizes. Relies on a new Located
// having a negative entry.
FontChain::Located FontChain::locate(uint32_t codePoint)
{
    auto found = m_located.find(codePoint);
    if (found != m_located.end())
        return found->second;
    Located located;
    for (int i = 0; i < int(m_entries.size()) && located.entry < 0; ++i) {
        if (!FcCharSetHasChar(m_entries[i]->charset, codePoint))
            continue;
        FontFace* face = faceOf(i);
        unsigned glyph = face ? face->glyphIndex(codePoint) : 0;
        if (glyph != 0)
            located = Located { i, glyph };
    }
    if (located.entry < 0) {
        // No face has it: the first face's missing-glyph box.
        for (int i = 0; i < int(m_entries.size()) && located.entry < 0; ++i)
            if (faceOf(i))
                located.entry = i;
    }
    // Failures are stored too, so a character no font has is searched for once.
    m_located.emplace(codePoint, located);
    return located;
}

// Text is usually handled in runs of one size, so the last cache is kept at hand. The pointer
// outlives the call: m_advances must not move its values when another size is added.
FontChain::AdvanceCache& FontChain::sizeCache(float size)
{
    if (m_lastCache && size == m_lastSize)
        return *m_lastCache;
    m_lastSize = size;
    m_lastCache = &m_advances[size];
    return *m_lastCache;
}

const TextGlyph& FontChain::glyphOf(uint32_t codePoint, float size)
{
    AdvanceCache& cache = sizeCache(size);
    auto found = cache.find(codePoint);
    if (found != cache.end())
        return found->second;
    // Control characters (tab, CR, LF and the like) have no glyph of their
    // own; drawn, they would show the missing-glyph box. They draw nothing
    // and take no room.
    if (codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0))
        return cache.emplace(codePoint, TextGlyph()).first->second;
    const Located located = locate(codePoint);
    TextGlyph glyph;
    glyph.face = faceOf(located.entry);
    glyph.glyph = located.glyph;
    // A null face takes no room, and drawing skips it.
    glyph.advance = glyph.face ? glyph.face->advance(located.glyph, size) : 0;
    return cache.emplace(codePoint, glyph).first->second;
}

// Appends to out without clearing it.
void FontChain::glyphs(const char16_t* text, size_t units, float size, std::vector<TextGlyph>& out)
{
    for (size_t i = 0; i < units;) {
        int taken = 1;
        const uint32_t codePoint = decodeUtf16(text, units, i, taken);
        out.push_back(glyphOf(codePoint, size));
        // Set on the copy in out, not on the cached glyph.
        out.back().units = taken;
        i += taken;
    }
}

float FontChain::measure(const char16_t* text, size_t units, float size)
{
    float width = 0;
    for (size_t i = 0; i < units;) {
        int taken = 1;
        width += glyphOf(decodeUtf16(text, units, i, taken), size).advance;
        i += taken;
    }
    return width;
}

// Answers how many UTF-16 units fit, never splitting a surrogate pair. With advances of 5 each and
// maxWidth 12 it takes two characters and measures 10; an exact fit is kept. It answers 0 when the
// first character is already too wide, so a caller that loops must advance by itself.
size_t FontChain::breakText(const char16_t* text, size_t units, float size, float maxWidth, float* measured)
{
    float width = 0;
    size_t i = 0;
    while (i < units) {
        int taken = 1;
        const float advance = glyphOf(decodeUtf16(text, units, i, taken), size).advance;
        if (width + advance > maxWidth)
            break;
        width += advance;
        i += taken;
    }
    if (measured)
        *measured = width;
    return i;
}

// Writes one advance per code point, not per unit: a letter and a surrogate pair are three units
// but two widths. Room for `units` floats is always enough; a null array only counts.
int FontChain::widths(const char16_t* text, size_t units, float size, float* widths)
{
    int count = 0;
    for (size_t i = 0; i < units; ++count) {
        int taken = 1;
        const float advance = glyphOf(decodeUtf16(text, units, i, taken), size).advance;
        if (widths)
            widths[count] = advance;
        i += taken;
    }
    return count;
}

void FontChain::metrics(float size, FontMetrics& out)
{
    // Reset first, so out holds defaults when no face opens. Fallback faces used by the text do
    // not affect the metrics.
    out = FontMetrics();
    if (FontFace* face = primaryFace())
        face->metrics(size, out);
}

} // namespace gk
