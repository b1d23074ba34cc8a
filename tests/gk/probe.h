/*
 * Checks drawings by comparing single pixels with expected premultiplied colours. runCases() gives
 * each DrawCase a new square bitmap filled with its background, lets the case draw through a
 * canvas, ends that canvas and passes the bitmap to expectProbes(). Misses are reported as
 * non-fatal gtest failures, so one wrong pixel does not hide the others. The colour constants and
 * paint helpers keep the tables of cases short.
 */
#pragma once
// Probe-pixel checks over small ARGB32 bitmaps.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "gk/canvas.h"

namespace gktest {

struct Probe {
    int x;
    int y;
    gk::PMColor expected; // premultiplied 0xAARRGGBB
    int tolerance { 0 };  // per channel
};

inline std::string hex(uint32_t v)
{
    char text[16];
    snprintf(text, sizeof text, "%08X", v);
    return text;
}

inline bool near(gk::PMColor a, gk::PMColor b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

inline void expectProbes(const gk::Bitmap& bitmap, const std::vector<Probe>& probes, const std::string& what)
{
    for (const Probe& p : probes) {
        gk::PMColor actual = bitmap.getPixel(p.x, p.y);
        EXPECT_TRUE(near(actual, p.expected, p.tolerance))
            << what << " at (" << p.x << "," << p.y << "): " << hex(actual) << " expected " << hex(p.expected)
            << " +-" << p.tolerance;
    }
}

// A transparent bitmap of w x h with its pixels.
inline gk::Bitmap makeBitmap(int w, int h, gk::Color fill = 0)
{
    gk::Bitmap bitmap(w, h);
    EXPECT_TRUE(bitmap.allocPixels());
    bitmap.eraseColor(fill);
    return bitmap;
}

struct DrawCase {
    const char* name;
    std::function<void(gk::Canvas&)> draw;
    std::vector<Probe> probes;
    // A plain colour, unlike the probes' premultiplied ones: a background of 0x80FF0000 is
    // expected as 0x80800000.
    gk::Color background { 0 };
    int size { 16 };
};

inline void runCases(const std::vector<DrawCase>& cases)
{
    for (const DrawCase& c : cases) {
        gk::Bitmap bitmap = makeBitmap(c.size, c.size, c.background);
        {
            // The inner block ends the canvas's life before the pixels are read, since no flush()
            // is called here.
            gk::Canvas canvas(bitmap);
            c.draw(canvas);
        }
        expectProbes(bitmap, c.probes, c.name);
    }
}

// These are fully opaque or fully clear, so their premultiplied and plain values are the same.
constexpr gk::PMColor Black = 0xFF000000;
constexpr gk::PMColor Red = 0xFFFF0000;
constexpr gk::PMColor Green = 0xFF00FF00;
constexpr gk::PMColor Blue = 0xFF0000FF;
constexpr gk::PMColor White = 0xFFFFFFFF;
constexpr gk::PMColor None = 0;

inline gk::Paint paintOf(gk::Color color, bool antiAlias = false)
{
    gk::Paint p;
    p.setColor(color);
    p.setAntiAlias(antiAlias);
    return p;
}

inline gk::Paint strokeOf(gk::Color color, float width, bool antiAlias = false)
{
    gk::Paint p = paintOf(color, antiAlias);
    p.setStyle(gk::Paint::Style::Stroke);
    p.setStrokeWidth(width);
    return p;
}

} // namespace gktest
