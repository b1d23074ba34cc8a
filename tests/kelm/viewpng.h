#pragma once
// Draws a view tree through its layers at its fixed size and writes the
// composed picture as a PNG: the sample and sheet programs that make
// pictures for a person to look at.

#include <cstdio>
#include <functional>
#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "kelm/graphics/canvas.h"
#include "kelm/view/layer.h"
#include "kelm/view/layertree.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"

namespace viewpng {

// Measures and lays the root out at its fixed width and height, runs
// `beforeDraw` (may be empty), draws and writes the PNG; true when written
// and `check` (may be empty) passes the composed picture.
inline bool writeViewPng(kelm::View* root, const char* path, const std::function<void()>& beforeDraw = nullptr,
    const std::function<bool(const gk::Bitmap&)>& check = nullptr)
{
    const int width = root->getWidthParam().value;
    const int height = root->getHeightParam().value;
    root->measure(kelm::tMeasureSpec { kelm::tMeasureSpec::MODE_EXACT, width },
        kelm::tMeasureSpec { kelm::tMeasureSpec::MODE_EXACT, height }, 0);
    root->layout(kelm::RectInt { 0, 0, width, height }, 0);
    kelm::LayerTree tree;
    tree.setSize(width, height);
    tree.setRoot(root->impl()->layer);
    // A new canvas marks the whole picture dirty.
    tree.ensureCanvas();
    if (beforeDraw)
        beforeDraw();
    tree.redrawAndCompose();
    kelm::Canvas* canvas = tree.getCanvas();
    bool written = false;
    if (!canvas) {
        fprintf(stderr, "no window canvas\n");
    } else {
        canvas->getCanvas()->flush();
        written = gk::writePng(canvas->getCanvas()->deviceBitmap(), path);
        if (written)
            printf("wrote %s (%dx%d)\n", path, width, height);
        if (written && check)
            written = check(canvas->getCanvas()->deviceBitmap());
    }
    tree.setRoot(nullptr);
    return written;
}

} // namespace viewpng
