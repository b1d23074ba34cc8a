// A main window's worth of views: 3 columns of 10 sections of 9 rows of
// wrapping text (304 views) in nested edge-aligned stacks, measured and laid
// out as the window's pending layout does it. Prints layouts per second for
// a whole pass (every view forced) and for the incremental pass after one
// row's text changed.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"

using namespace kelm;

namespace {

constexpr int kColumns = 3;
constexpr int kSections = 10;
constexpr int kRows = 9;

View* addView(View* parent, tLayoutParam width, tLayoutParam height, int align)
{
    auto* view = new View();
    view->impl()->width = width;
    view->impl()->height = height;
    view->setAlign(align);
    view->setPaddings(tBoxSides { 2, 2, 2, 2 });
    parent->addChild(view);
    return view;
}

struct windowTree {
    windowTree()
    {
        root = new View();
        root->addRef();
        root->impl()->width = tLayoutParam { tLayoutParam::MODE_FIXED, 1200 };
        root->impl()->height = tLayoutParam { tLayoutParam::MODE_FIXED, 800 };
        const tLayoutParam unset { tLayoutParam::MODE_NOT_SET, 0 };
        const tLayoutParam wrap { tLayoutParam::MODE_WRAP_CONTENT, 0 };
        for (int c = 0; c < kColumns; ++c) {
            View* column = addView(root, tLayoutParam { tLayoutParam::MODE_FIXED, 400 }, unset, 0x100);
            for (int s = 0; s < kSections; ++s) {
                View* section = addView(column, unset, wrap, 0x1);
                for (int r = 0; r < kRows; ++r) {
                    View* row = addView(section, unset, wrap, 0x1);
                    std::u16string caption = u"照片 IMG_" + std::u16string(1, char16_t(u'0' + r))
                        + u" in a folder whose name is long enough to wrap over two lines of a column";
                    row->setText(TWideString(caption.c_str()));
                    rows.push_back(row);
                }
            }
        }
        pass(1);
    }
    ~windowTree() { root->release(); }

    void pass(uint32_t flags)
    {
        root->measure(tMeasureSpec { tMeasureSpec::MODE_EXACT, 1200 }, tMeasureSpec { tMeasureSpec::MODE_EXACT, 800 },
            flags);
        root->layout(RectInt { 0, 0, root->getMeasuredWidth(), root->getMeasuredHeight() }, flags);
    }

    View* root { nullptr };
    std::vector<View*> rows;
};

void BM_WholeLayout(benchmark::State& state)
{
    windowTree tree;
    for (auto _ : state)
        tree.pass(1);
    state.counters["views"] = 1 + kColumns + kColumns * kSections * (1 + kRows);
    state.counters["layouts/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeLayout)->Unit(benchmark::kMillisecond);

void BM_OneTextChanged(benchmark::State& state)
{
    windowTree tree;
    const TWideString shortText(u"short");
    const TWideString longText(u"a caption long enough to need a second and a third line in a 400 pixel column, "
                               u"and then some more words");
    size_t i = 0;
    for (auto _ : state) {
        // Every row in turn, each visit swapping its text for the other one.
        const size_t count = tree.rows.size();
        View* row = tree.rows[(i * 37) % count];
        row->setText((i / count) % 2 ? shortText : longText);
        tree.pass(0);
        ++i;
    }
    state.counters["layouts/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OneTextChanged)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
