// A list screen's worth of text: 40 rows of mixed Chinese and Latin file
// names (cut with an ellipsis) and sizes, measured and drawn as a list view
// repaints them. Prints rows per second.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "gk/paint.h"
#include "kelm/graphics/font.h"
#include "kelm/graphics/textlayout.h"

namespace {

// Both lists, the bitmap height (40 * 24 = 960) and the rows/s counters follow from this count.
constexpr int kRows = 40;
constexpr int kRowHeight = 24;

std::vector<std::u16string> fileNames()
{
    const char16_t* const stems[] = {
        u"D:\\照片\\2023 春节\\IMG_2041.JPG",
        u"/home/user/Pictures/家庭聚会 Family reunion (copy 2).jpeg",
        u"新建文件夹/屏幕截图 2024-03-01 101522.png",
        u"Camera/VID_20230812_183045_重复视频.mp4",
        u"壁纸/风景/Mountain lake at dawn — 4K wallpaper.heic",
        u"Downloads/cat.gif",
        u"备份/手机相册/微信图片_20220101123456.jpg",
        u"Scans/Receipt 0042 – 发票扫描件.pdf.png",
    };
    std::vector<std::u16string> names;
    // The two cycles, 8 stems and a suffix on every third row, have no common factor, so the first
    // 24 names differ and row 24 repeats row 0.
    for (int i = 0; i < kRows; ++i)
        names.push_back(stems[i % 8] + std::u16string(i % 3 ? u"" : u" (1)"));
    return names;
}

std::vector<std::u16string> fileSizes()
{
    std::vector<std::u16string> sizes;
    for (int i = 0; i < kRows; ++i) {
        // The product is taken modulo 90000 before 17 is added: row 1 gives 7936 KB, row 12 gives
        // 95028 % 90000 + 17 = 5045 KB.
        const std::string text = std::to_string(17 + i * 7919 % 90000) + " KB";
        // Digits and " KB" are ASCII, so each char widens to exactly one UTF-16 unit.
        sizes.emplace_back(text.begin(), text.end());
    }
    return sizes;
}

struct ListScreen {
    kelm::Font font { kelm::FontInfo::makeDefault(1) };
    gk::Paint right;
    std::vector<std::u16string> names = fileNames();
    std::vector<std::u16string> sizes = fileSizes();
    gk::Bitmap bitmap { 600, kRows * kRowHeight };
    gk::Ref<gk::Canvas> canvas;

    ListScreen()
    {
        // The pixels are allocated before the canvas is built on the bitmap.
        bitmap.allocPixels();
        canvas = gk::makeRef<gk::Canvas>(bitmap);
        // A separate paint object, so right alignment for the sizes leaves the font's own paint,
        // used for the names, as it was.
        right = font.paint();
        right.setTextAlign(gk::Paint::Align::Right);
    }

    void paint(benchmark::State& state)
    {
        canvas->clear(gk::ColorWhite);
        for (int row = 0; row < kRows; ++row) {
            // Left, top, width, height: the name ends at x = 428 and the size column runs from 440
            // to 590, inside the 600 pixel bitmap.
            const kelm::RectInt name { 8, row * kRowHeight, 420, kRowHeight };
            const kelm::RectInt size { 440, row * kRowHeight, 150, kRowHeight };
            const int flags = kelm::TextSingleLine | kelm::TextVCenter | kelm::TextEllipsis | kelm::TextNoPrefix;
            benchmark::DoNotOptimize(kelm::measureTextInRect(names[row].c_str(), -1, name, font.paint(), flags));
            benchmark::DoNotOptimize(
                kelm::drawTextInRect(canvas.get(), names[row].c_str(), -1, name, font.paint(), flags));
            benchmark::DoNotOptimize(
                kelm::drawTextInRect(canvas.get(), sizes[row].c_str(), -1, size, right, flags));
        }
        // Flushed within the timed call, so drawing the canvas may have put off is counted too.
        canvas->flush();
    }
};

void BM_ListScreenRows(benchmark::State& state)
{
    // Built before the timing loop, so font, bitmap and string set-up stay out of the result.
    ListScreen screen;
    screen.paint(state); // faces and glyph caches warm, as on any repaint after the first
    for (auto _ : state)
        screen.paint(state);
    // One iteration paints kRows rows, and kIsRate divides by the elapsed time: 1000 iterations in
    // 2 s give 20000 rows/s.
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ListScreenMeasureOnly(benchmark::State& state)
{
    kelm::Font font(kelm::FontInfo::makeDefault(1));
    const std::vector<std::u16string> names = fileNames();
    for (auto _ : state)
        for (const std::u16string& name : names)
            benchmark::DoNotOptimize(
                kelm::measureTextInRect(name.c_str(), -1, { 0, 0, 420, 24 }, font.paint(), 0x01 | 0x10));
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ListScreenRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListScreenMeasureOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
