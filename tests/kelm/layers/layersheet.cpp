// Writes a window of two shadowed layers over a background, composed by the
// layer tree on the null port's device, to a PNG for a person to look at:
// a white card with a large shadow and, over its corner, a translucent blue
// panel with a small one.
//
//   kelm_layersheet OUTPUT.png

#include <cstdio>
#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "kelm/platform/bitmapplatformdevice.h"
#include "kelm/graphics/canvas.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"
#include "kelm/view/layer.h"
#include "kelm/view/layertree.h"
#include "kelm/port/null/platformport_null.h"

using namespace kelm;

namespace {

class FlatView : public View {
public:
    explicit FlatView(uint32_t color) : m_color(color) {}
    bool onDrawBackground(Canvas& canvas, const RectInt&) override
    {
        canvas.fillRect(RectInt { 0, 0, getRect().width, getRect().height }, m_color);
        canvas.strokeRect(RectInt { 0, 0, getRect().width, getRect().height }, 0xFF303030);
        return true;
    }

private:
    uint32_t m_color;
};

// The view holds the new layer's reference, as its private state does.
Layer* ownLayer(View* view, Layer* parent, const RectInt& rect)
{
    view->impl()->rect = rect;
    auto* layer = new Layer(view, "sheet_contentLayer");
    layer->addRef();
    view->impl()->layer = layer;
    if (parent)
        parent->addChildInternal(layer);
    layer->setRect(rect);
    return layer;
}

// What the composition must show, each channel within the tolerance.
struct Probe {
    int x, y;
    uint32_t color;
    const char* what;
};

const Probe Probes[] = {
    { 5, 5, 0xFFE8ECF0, "the background" },
    { 110, 85, 0xFFFFFFFF, "the card" },
    { 110, 58, 0xFFFF8000, "the stripe on the card" },
    // The panel at alpha 200: over the background, and over the card, which
    // it covers since it comes later. Its shadow (black at 200 x 127 / 255 =
    // 99) lies under the whole panel and shows through it.
    { 215, 160, 0xFF386AD0, "the panel over the background" },
    { 165, 110, 0xFF3B6DD2, "the panel over the card" },
};

bool near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d < -tolerance || d > tolerance)
            return false;
    }
    return true;
}

bool probesHold(const gk::Bitmap& bitmap)
{
    bool ok = true;
    for (const Probe& p : Probes) {
        const uint32_t got = bitmap.getPixel(p.x, p.y);
        if (!near(got, p.color, 6)) {
            std::fprintf(stderr, "%s at (%d, %d): 0x%08X, expected 0x%08X\n", p.what, p.x, p.y, got, p.color);
            ok = false;
        }
    }
    // The card's shadow darkens the background just below it.
    const uint32_t shadow = bitmap.getPixel(110, 134);
    if ((shadow & 0xFF) + 8 > 0xF0) {
        std::fprintf(stderr, "no shadow below the card: 0x%08X\n", shadow);
        ok = false;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    PlatformPort* previousPort = PlatformPort::instance();
    PlatformPort::setInstance(PlatformPort_Null::instance());
    auto* window = new FlatView(0xFFE8ECF0);
    window->addRef();
    auto* card = new FlatView(0xFFFFFFFF);
    auto* stripe = new FlatView(0xFFFF8000);
    auto* panel = new FlatView(0xFF2060E0);
    window->addChild(card);
    card->addChild(stripe);
    window->addChild(panel);
    stripe->impl()->rect = RectInt { 10, 10, 120, 16 };

    bool written = false;
    bool shows = false;
    {
        LayerTree tree;
        tree.setSize(320, 200);
        Layer* root = ownLayer(window, nullptr, RectInt { 0, 0, 320, 200 });
        tree.setRoot(root);
        Layer* cardLayer = ownLayer(card, root, RectInt { 40, 40, 140, 90 });
        cardLayer->setShadowSize(12);
        Layer* panelLayer = ownLayer(panel, root, RectInt { 150, 100, 130, 70 });
        panelLayer->setShadowSize(6);
        panel->impl()->alpha = 200;
        tree.redrawAndCompose();
        if (BitmapPlatformDevice* device = tree.getDevice()) {
            tree.getCanvas()->getCanvas()->flush();
            written = gk::writePng(device->bitmap(), argv[1]);
            shows = probesHold(device->bitmap());
        }
        // The views hold the remaining references.
        cardLayer->removeFromParent();
        panelLayer->removeFromParent();
    }
    window->release();
    PlatformPort::setInstance(previousPort);
    if (!written) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    std::printf("wrote %s\n", argv[1]);
    return shows ? 0 : 1;
}
