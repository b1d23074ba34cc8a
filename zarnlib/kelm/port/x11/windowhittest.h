#pragma once
// Where a point of a frameless window lands: in the client area, in the
// caption (the title rectangle, where a press drags the window) or in the
// 5-pixel band inside the edges that resizes it. The codes are those the
// framework's window procedure used, so logs read the same on every port.
// No X11 here: tests run it headless.

#include <functional>

#include "kelm/core/rectint.h"

namespace kelm {

class View;

enum tHitCode : int {
    kHitNowhere = 0,
    kHitClient = 1,
    kHitCaption = 2,
    kHitLeft = 10,
    kHitRight = 11,
    kHitTop = 12,
    kHitTopLeft = 13,
    kHitTopRight = 14,
    kHitBottom = 15,
    kHitBottomLeft = 16,
    kHitBottomRight = 17,
};

// Width of the sizing band inside a resizable window's edges, pixels.
const int kResizeBand = 5;

struct tHitTestInput {
    int width { 0 };            // client size
    int height { 0 };
    bool resizable { true };
    RectInt titleRect;          // client pixels; width 0 or less: the client width
    View* clientView { nullptr };
};

// The hit code of (x, y), client pixels. Inside the title rectangle an
// enabled clickable view under the point keeps the point in the client.
int windowHitTest(const tHitTestInput& input, int x, int y);
// The framework cursor kind over a sizing band code, -1 for any other code.
int cursorKindOfHit(int code);
bool isResizeHit(int code);
// Which edges a resize code moves: bit 1 left, 2 top, 4 right, 8 bottom.
int resizeEdgesOfHit(int code);
// The _NET_WM_MOVERESIZE direction of a hit code (8 move), -1 for none.
int moveResizeDirectionOfHit(int code);

} // namespace kelm

namespace kelm {

// The rows of a rectangle of width x height whose corners are quarter
// ellipses of cornerWidth x cornerHeight (the outline of a round-rectangle
// region over (0, 0, width + 1, height + 1)), top to bottom, as rectangles
// handed to `row` (x, y, width, height); equal neighbouring rows are joined.
void roundRectRows(int width, int height, int cornerWidth, int cornerHeight,
                   const std::function<void(int x, int y, int width, int height)>& row);

} // namespace kelm
