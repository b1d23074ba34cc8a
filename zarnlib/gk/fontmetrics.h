#pragma once
// Vertical metrics of a face at a text size, in pixels, y growing downwards:
// top <= ascent < 0 < descent <= bottom.

namespace gk {

struct FontMetrics {
    float top { 0 };     // highest extent of any glyph of the face, negative
    float ascent { 0 };  // recommended distance above the baseline, negative
    float descent { 0 }; // recommended distance below the baseline, positive
    float bottom { 0 };  // lowest extent of any glyph of the face, positive
    float leading { 0 }; // recommended gap between lines
};

} // namespace gk
