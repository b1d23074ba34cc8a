/*
 * Classifies a point of a frameless window and translates the result for its users. windowHitTest
 * turns a point into one hit code, and the small functions after it map that code to a cursor
 * kind, to edge bits or to a window manager direction. roundRectRows stands apart and cuts a
 * rounded rectangle into pixel rectangles. Nothing here keeps state: each result depends on the
 * arguments and on the views reached through them.
 */
#include "kelm/port/x11/windowhittest.h"

#include <algorithm>
#include <cmath>

#include "kelm/view/view.h"

namespace kelm {

int windowHitTest(const tHitTestInput& input, int x, int y)
{
    const int right = input.width;
    const int bottom = input.height;
    if (input.resizable) {
        if (x < kResizeBand)
            return y < kResizeBand ? kHitTopLeft : y > bottom - kResizeBand ? kHitBottomLeft : kHitLeft;
        if (x > right - kResizeBand)
            return y < kResizeBand ? kHitTopRight : y > bottom - kResizeBand ? kHitBottomRight : kHitRight;
        // Both side bands have returned by now, corners included, so only the plain top and bottom
        // edges are left.
        if (y < kResizeBand)
            return kHitTop;
        if (y > bottom - kResizeBand)
            return kHitBottom;
    }
    if (!input.clientView)
        return kHitClient;
    RectInt title = input.titleRect;
    // The title is a local copy, so the fallback width does not reach the caller's input.
    if (title.width <= 0)
        title.width = input.width;
    if (x < title.x || x >= title.x + title.width || y < title.y || y >= title.y + title.height)
        return kHitClient;
    // A clickable view keeps its inner views (an icon, a text) clickable too.
    for (View* view = input.clientView->findDeepestViewAtPoint(x, y); view && view != input.clientView;
         view = view->getParent())
        if (view->isEnabled() && view->isClickable())
            return kHitClient;
    // Reached when no view from the deepest one up to the client view, itself not asked, is both
    // enabled and clickable. A disabled button therefore still drags the window.
    return kHitCaption;
}

int cursorKindOfHit(int code)
{
    switch (code) {
    case kHitTopLeft:
    case kHitBottomRight: return 8; // north-west / south-east
    case kHitTopRight:
    case kHitBottomLeft: return 6; // north-east / south-west
    case kHitTop:
    case kHitBottom: return 7;
    case kHitLeft:
    case kHitRight: return 9;
    default: return -1;
    }
}

// Relies on the sizing codes filling 10 to 17 without a gap; a new code placed between them would
// count as sizing.
bool isResizeHit(int code) { return code >= kHitLeft && code <= kHitBottomRight; }

int resizeEdgesOfHit(int code)
{
    switch (code) {
    case kHitLeft: return 1;
    case kHitTop: return 2;
    case kHitRight: return 4;
    case kHitBottom: return 8;
    case kHitTopLeft: return 1 | 2;
    case kHitTopRight: return 4 | 2;
    case kHitBottomLeft: return 1 | 8;
    case kHitBottomRight: return 4 | 8;
    default: return 0;
    }
}

int moveResizeDirectionOfHit(int code)
{
    // _NET_WM_MOVERESIZE_SIZE_TOPLEFT 0 ... _SIZE_LEFT 7, _MOVE 8.
    switch (code) {
    case kHitTopLeft: return 0;
    case kHitTop: return 1;
    case kHitTopRight: return 2;
    case kHitRight: return 3;
    case kHitBottomRight: return 4;
    case kHitBottom: return 5;
    case kHitBottomLeft: return 6;
    case kHitLeft: return 7;
    case kHitCaption: return 8;
    default: return -1;
    }
}

} // namespace kelm

namespace kelm {

// Joins rows of equal inset into runs and emits a run when the inset changes. A 10 x 10 rectangle
// with 4 x 4 corners gives (1, 0, 8, 1), (0, 1, 10, 8) and (1, 9, 8, 1).
void roundRectRows(int width, int height, int cornerWidth, int cornerHeight,
                   const std::function<void(int x, int y, int width, int height)>& row)
{
    if (width <= 0 || height <= 0)
        return;
    const double a = std::min(cornerWidth, width) / 2.0; // the ellipse's half axes
    const double b = std::min(cornerHeight, height) / 2.0;
    int runStart = 0;
    // No row has inset -1, so row 0 opens a run without emitting one.
    int runInset = -1;
    // The extra pass at y == height flushes the last run.
    for (int y = 0; y <= height; ++y) {
        int inset = 0;
        if (y < height && a > 0 && b > 0) {
            // Distance of the row's centre from the nearer corner's centre line.
            const double centre = y + 0.5;
            double dy = 0;
            if (centre < b)
                dy = b - centre;
            else if (centre > height - b)
                dy = centre - (height - b);
            if (dy > 0) {
                const double dx = a * std::sqrt(std::max(0.0, 1.0 - (dy * dy) / (b * b)));
                inset = static_cast<int>(std::lround(a - dx));
            }
        }
        if (y == height || inset != runInset) {
            if (runInset >= 0 && width - 2 * runInset > 0)
                row(runInset, runStart, width - 2 * runInset, y - runStart);
            runStart = y;
            runInset = inset;
        }
    }
}

} // namespace kelm
