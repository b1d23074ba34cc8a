#pragma once
// One font file face (file, index, synthesis) opened through FreeType and
// wrapped for cairo-ft. Faces are shared by every typeface that falls back on
// them and stay open until the process ends, so a repaint never opens a file.
// UI thread only.

#include <cstdint>
#include <string>
#include <unordered_map>

typedef struct FT_FaceRec_* FT_Face;
typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _cairo_font_options cairo_font_options_t;

namespace gk {

struct FontMetrics;

class FontFace {
public:
    enum Synthesis { kSynthBold = 1, kSynthOblique = 2 };

    // The shared face for a font file; null (and a log line) when FreeType
    // cannot open it.
    static FontFace* get(const std::string& file, int index, int synthesis);

    unsigned glyphIndex(uint32_t codePoint) const;
    // Hinted advance of a glyph at a pixel size, the one drawing uses too.
    float advance(unsigned glyph, float size);
    void metrics(float size, FontMetrics& out) const;
    cairo_font_face_t* cairoFace() const { return m_cairoFace; }
    int synthesis() const { return m_synthesis; }
    const std::string& file() const { return m_file; }

    // Options every text draw and measure uses: greyscale anti-aliasing,
    // slight hinting, hinted (whole pixel) advances.
    static const cairo_font_options_t* fontOptions();

private:
    FontFace() = default;
    bool open(const std::string& file, int index, int synthesis);
    cairo_scaled_font_t* scaledFont(float size);

    std::string m_file;
    int m_synthesis { 0 };
    FT_Face m_face { nullptr };
    cairo_font_face_t* m_cairoFace { nullptr };
    std::unordered_map<float, cairo_scaled_font_t*> m_sizes;
};

} // namespace gk
