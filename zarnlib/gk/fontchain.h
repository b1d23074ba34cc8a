#pragma once
// The faces a typeface draws with: the fontconfig match for (family, style)
// followed by fontconfig's sorted fallback list. Each code point takes the
// first face of the chain that has it; the answer and the hinted advances are
// cached, so measuring and repainting never ask fontconfig again.
// UI thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _FcPattern FcPattern;

namespace gk {

class FontFace;
struct FontMetrics;

// One character of a text: the face of the chain that draws it, its glyph,
// its advance and how many UTF-16 units it took (2 for a surrogate pair).
struct TextGlyph {
    FontFace* face { nullptr };
    unsigned glyph { 0 };
    float advance { 0 };
    int units { 1 };
};

class FontChain {
public:
    enum Style { kNormal = 0, kBold = 1, kItalic = 2, kBoldItalic = 3 };

    // The shared chain for a UTF-8 family name and style; never null (a chain
    // with no face measures every text as 0 wide and draws nothing).
    static FontChain* get(const std::string& family, int style);

    const std::string& family() const { return m_family; }
    int style() const { return m_style; }
    // Family name of the first face, as fontconfig reports it.
    const std::string& matchedFamily() const { return m_matchedFamily; }
    FontFace* primaryFace();

    // The glyphs of `units` UTF-16 units at a pixel size, appended to `out`.
    // A lone surrogate counts as one character.
    void glyphs(const char16_t* text, size_t units, float size, std::vector<TextGlyph>& out);
    float measure(const char16_t* text, size_t units, float size);
    // Units of the whole characters from the start that fit in maxWidth (0
    // when the first does not); their width goes to *measured.
    size_t breakText(const char16_t* text, size_t units, float size, float maxWidth, float* measured);
    // The advance of every character into widths (one entry per character);
    // answers the number of characters.
    int widths(const char16_t* text, size_t units, float size, float* widths);
    void metrics(float size, FontMetrics& out);

    ~FontChain();

private:
    struct Entry;
    struct Located {
        int entry { -1 };
        unsigned glyph { 0 };
    };
    using AdvanceCache = std::unordered_map<uint32_t, TextGlyph>;

    FontChain(const std::string& family, int style);
    void build();
    static std::unique_ptr<Entry> entryFrom(FcPattern* font, int style);
    Located locate(uint32_t codePoint);
    FontFace* faceOf(int entry);
    const TextGlyph& glyphOf(uint32_t codePoint, float size);
    AdvanceCache& sizeCache(float size);

    std::string m_family;
    int m_style { 0 };
    std::string m_matchedFamily;
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::unordered_map<uint32_t, Located> m_located;
    std::unordered_map<float, AdvanceCache> m_advances;
    float m_lastSize { -1 };
    AdvanceCache* m_lastCache { nullptr };
};

// Decodes one character of UTF-16 at text[i] (i < units); sets its unit count.
uint32_t decodeUtf16(const char16_t* text, size_t units, size_t i, int& taken);

} // namespace gk
