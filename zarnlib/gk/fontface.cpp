/*
 * Opens font files through FreeType, wraps them for cairo and answers glyph, advance and metric
 * queries. get() keeps one face per file, index and synthesis in a process-wide table and calls
 * open() on a miss. advance() goes through scaledFont(), which caches one cairo font per size
 * inside the face. glyphIndex() and metrics() read the FreeType face directly, so metrics() gives
 * scaled design values, not hinted ones.
 */
#include "gk/fontface.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <map>
#include <tuple>

#include "gk/fontmetrics.h"
#include "zarn_common/mlog.h"

#define TAG "gk.text...."

namespace gk {

namespace {

FT_Library freetype()
{
    // The initialiser runs once, so a failed start is remembered as null and later open() calls
    // fail without another try.
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) {
            MLOG_E(TAG, "FreeType did not start");
            return FT_Library(nullptr);
        }
        return lib;
    }();
    return library;
}

using FaceKey = std::tuple<std::string, int, int>;

// Never freed: cairo keeps pointers to the FreeType faces in its own caches.
std::map<FaceKey, FontFace*>& faces()
{
    static auto* all = new std::map<FaceKey, FontFace*>();
    return *all;
}

} // namespace

const cairo_font_options_t* FontFace::fontOptions()
{
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
        return o;
    }();
    return options;
}

FontFace* FontFace::get(const std::string& file, int index, int synthesis)
{
    FaceKey key { file, index, synthesis };
    auto found = faces().find(key);
    if (found != faces().end())
        return found->second;
    auto* face = new FontFace();
    if (!face->open(file, index, synthesis)) {
        delete face;
        face = nullptr;
    }
    // A failed open is stored as null, so a missing file is tried and logged once.
    faces().emplace(key, face);
    return face;
}

bool FontFace::open(const std::string& file, int index, int synthesis)
{
    FT_Library library = freetype();
    if (!library || FT_New_Face(library, file.c_str(), index, &m_face) != 0) {
        MLOG_E(TAG, "cannot open face %d of %s", index, file.c_str());
        m_face = nullptr;
        return false;
    }
    m_file = file;
    m_synthesis = synthesis;
    // A separate FT_Face per synthesis: cairo shares one font face per FT_Face,
    // so the synthesis flags would otherwise leak from one typeface to another.
    m_cairoFace = cairo_ft_font_face_create_for_ft_face(m_face, 0);
    unsigned flags = 0;
    if (synthesis & kSynthBold)
        flags |= CAIRO_FT_SYNTHESIZE_BOLD;
    if (synthesis & kSynthOblique)
        flags |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
    cairo_ft_font_face_set_synthesize(m_cairoFace, flags);
    return true;
}

unsigned FontFace::glyphIndex(uint32_t codePoint) const
{
    return FT_Get_Char_Index(m_face, codePoint);
}

cairo_scaled_font_t* FontFace::scaledFont(float size)
{
    auto found = m_sizes.find(size);
    if (found != m_sizes.end())
        return found->second;
    cairo_matrix_t fontMatrix;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&fontMatrix, size, size);
    cairo_matrix_init_identity(&identity);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(m_cairoFace, &fontMatrix, &identity, fontOptions());
    // On failure cairo returns an error object, not null; it is cached too, so the message appears
    // once per size.
    if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS)
        MLOG_E(TAG, "no scaled font of %s at %g px", m_file.c_str(), double(size));
    m_sizes.emplace(size, scaled);
    return scaled;
}

float FontFace::advance(unsigned glyph, float size)
{
    // The negated test also catches NaN, which as a map key would never be found again and would
    // add an entry per call.
    if (!(size > 0))
        return 0;
    cairo_glyph_t one { glyph, 0, 0 };
    cairo_text_extents_t extents {};
    cairo_scaled_font_glyph_extents(scaledFont(size), &one, 1, &extents);
    return float(extents.x_advance);
}

void FontFace::metrics(float size, FontMetrics& out) const
{
    // A face with no em size gets scale 0 and so zero metrics. With 1000 units per em, ascender
    // 800, descender -200, height 1200 and size 20, scale is 0.02, ascent -16, descent 4 and
    // leading 24 - 20 = 4.
    const float scale = m_face->units_per_EM > 0 ? size / m_face->units_per_EM : 0;
    out.ascent = -float(m_face->ascender) * scale;
    out.descent = -float(m_face->descender) * scale;
    // Clamping against ascent and descent keeps top <= ascent and bottom >= descent even when the
    // face's box is smaller.
    out.top = std::min(-float(m_face->bbox.yMax) * scale, out.ascent);
    out.bottom = std::max(-float(m_face->bbox.yMin) * scale, out.descent);
    out.leading = std::max(0.0f, float(m_face->height) * scale - (out.descent - out.ascent));
}

} // namespace gk
