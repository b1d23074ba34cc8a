#pragma once
// Laying out and drawing UTF-16 text in an integer rectangle with a font's
// paint: mnemonics, line breaking, ellipsis and vertical centring.
// UI thread only.

#include "kelm/core/rectint.h"

namespace gk {
class Canvas;
class Paint;
} // namespace gk

namespace kelm {

enum TextFlags {
    TextSingleLine = 0x01,    // no wrapping: the whole text is one line
    TextVCenter = 0x02,       // centre the lines vertically
    TextEllipsis = 0x10,      // a line wider than the rectangle ends in "..."
    TextNoPrefix = 0x20,      // '&' has no special meaning
};

// Draws the text (length < 0: up to the terminating zero) and answers the
// rectangle it took: the rectangle's left and top, the widest line and the
// height of the laid-out lines. Horizontal alignment follows the paint's.
RectInt drawTextInRect(gk::Canvas* canvas, const char16_t* text, int length, const RectInt& rect,
                       const gk::Paint& paint, int flags);
// The same rectangle without drawing; an empty text answers (0, 0, 0, 0).
// A rectangle narrower than 1 pixel measures as 10000 wide.
RectInt measureTextInRect(const char16_t* text, int length, const RectInt& rect, const gk::Paint& paint,
                          int flags);

} // namespace kelm
