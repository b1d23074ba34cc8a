// A 1280 x 800 window of 12 shadowed panels in layers of their own over a
// background layer, composed into the window canvas on the null port's
// device. Prints composes per second for the whole window and for one small
// dirty rectangle (a caret or a hover change), and the same small rectangle
// with its view redrawn first.

#include <benchmark/benchmark.h>

#include <vector>

#include "kelm/graphics/canvas.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"
#include "kelm/view/layer.h"
#include "kelm/view/layertree.h"
#include "kelm/port/null/platformport_null.h"

using namespace kelm;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

class FlatView : public View {
public:
    explicit FlatView(uint32_t color) : m_color(color) {}
    bool onDrawBackground(Canvas& canvas, const RectInt&) override
    {
        canvas.fillRect(RectInt { 0, 0, getRect().width, getRect().height }, m_color);
        return true;
    }

private:
    uint32_t m_color;
};

struct window {
    window()
    {
        PlatformPort::setInstance(PlatformPort_Null::instance());
        root = new FlatView(0xFFF0F0F0);
        root->addRef();
        root->impl()->rect = RectInt { 0, 0, kWidth, kHeight };
        rootLayer = own(root, nullptr);
        tree.setSize(kWidth, kHeight);
        tree.setRoot(rootLayer);
        for (int i = 0; i < 12; ++i) {
            auto* panel = new FlatView(0xFF000000u | (0x203040u * static_cast<uint32_t>(i + 1)));
            root->addChild(panel);
            panel->impl()->rect = RectInt { 40 + (i % 4) * 300, 40 + (i / 4) * 250, 260, 200 };
            Layer* layer = own(panel, rootLayer);
            layer->setShadowSize(8);
            panels.push_back(layer);
        }
        tree.redrawAndCompose();
    }
    ~window()
    {
        for (Layer* layer : panels)
            layer->removeFromParent();
        tree.setRoot(nullptr);
        root->release();
        PlatformPort::setInstance(nullptr);
    }
    static Layer* own(View* view, Layer* parent)
    {
        auto* layer = new Layer(view, "bench_contentLayer");
        layer->addRef();
        view->impl()->layer = layer;
        if (parent)
            parent->addChildInternal(layer);
        layer->setRect(view->getRect());
        return layer;
    }

    LayerTree tree;
    View* root { nullptr };
    Layer* rootLayer { nullptr };
    std::vector<Layer*> panels;
};

void fullWindowCompose(benchmark::State& state)
{
    window w;
    for (auto _ : state) {
        w.tree.invalidateRect(RectInt { 0, 0, kWidth, kHeight });
        w.tree.composeDirtyRects();
    }
    state.counters["composes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void smallDirtyCompose(benchmark::State& state)
{
    window w;
    // Over a panel's edge, so its shadow and the background take part.
    const RectInt small { 290, 230, 24, 16 };
    for (auto _ : state) {
        w.tree.invalidateRect(small);
        w.tree.composeDirtyRects();
    }
    state.counters["composes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void smallRedrawAndCompose(benchmark::State& state)
{
    window w;
    const RectInt small { 20, 20, 24, 16 };   // in the first panel
    for (auto _ : state) {
        w.panels[0]->invalidateRect(small);
        w.tree.redrawAndCompose();
    }
    state.counters["paints/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(fullWindowCompose)->Unit(benchmark::kMillisecond);
BENCHMARK(smallDirtyCompose)->Unit(benchmark::kMicrosecond);
BENCHMARK(smallRedrawAndCompose)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
