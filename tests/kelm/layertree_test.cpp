// The window's layer tree composed into the window canvas on the null port's
// bitmap device, read back pixel by pixel: shadows, alpha, blend modes,
// hidden layers, moves that only recompose, the overlay painter.

#include <gtest/gtest.h>
#include <vector>
#include "gk/color.h"
#include "kelm/view/dirtyrectlist.h"
#include "layertestsupport.h"
#include "viewtestsupport.h"

using namespace kelm;
using namespace layertest;
using viewtest::held;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlue = 0xFF0000FF;

// A white 200 x 150 window with a blue 100 x 50 panel at (40, 30) in a
// layer of its own.
struct PanelWindow {
    held<PaintedView> window { kWhite, "window" };
    PaintedView* panel { new PaintedView(kBlue, "panel") };
    std::vector<RectInt> asked;   // outlives the scene, whose end still invalidates
    layerScene scene;
    Layer* root { nullptr };
    Layer* layer { nullptr };

    PanelWindow()
    {
        window->addChild(panel);
        place(panel, { 40, 30, 100, 50 });
        root = scene.root(window.get(), 200, 150);
        layer = scene.own(panel, root);
        scene.tree.setInvalidateHandler([this](const RectInt& r) { asked.push_back(r); });
    }
    RectInt paint() { return scene.tree.redrawAndCompose(); }
    uint32_t pixel(int x, int y) { return windowPixel(scene.tree, x, y); }
};

bool isGrey(uint32_t p)
{
    return channel(p, 16) == channel(p, 8) && channel(p, 8) == channel(p, 0) && channel(p, 24) == 255;
}

class LayerTreeTest : public layerTreeTest {};

TEST_F(LayerTreeTest, ShadowedPanelComposesIntoTheWindow)
{
    PanelWindow w;
    w.layer->setShadowSize(10);
    const RectInt painted = w.paint();
    EXPECT_EQ(painted, (RectInt { 0, 0, 200, 150 }));
    ASSERT_NE(w.scene.tree.getDevice(), nullptr);
    EXPECT_EQ(w.scene.tree.getDevice()->width(), 200);
    EXPECT_EQ(w.pixel(90, 55), kBlue);   // inside the panel
    EXPECT_EQ(w.pixel(40, 30), kBlue);   // its top-left pixel
    EXPECT_EQ(w.pixel(139, 79), kBlue);
    // The shadow: drawn from (-5, -5) 110 x 60 in the panel, blurred.
    const uint32_t right = w.pixel(141, 55);
    const uint32_t below = w.pixel(90, 81);
    const uint32_t cornerOut = w.pixel(150, 90);
    for (uint32_t p : { right, below }) {
        EXPECT_TRUE(isGrey(p)) << std::hex << p;
        EXPECT_LT(channel(p, 0), 215) << std::hex << p;
        EXPECT_GT(channel(p, 0), 128) << std::hex << p;
    }
    EXPECT_TRUE(isGrey(cornerOut));
    EXPECT_GT(channel(cornerOut, 0), channel(right, 0));   // fading away
    // Outside the shadow's reach.
    EXPECT_EQ(w.pixel(5, 5), kWhite);
    EXPECT_EQ(w.pixel(195, 145), kWhite);
    EXPECT_EQ(w.pixel(165, 55), kWhite);
    EXPECT_EQ(w.window->draws(), 1);
    EXPECT_EQ(w.panel->draws(), 1);
    EXPECT_TRUE(w.scene.tree.getDirtyRects().empty());
}

TEST_F(LayerTreeTest, SiblingLayersComposeInChildOrder)
{
    // Blue, then a red panel overlapping it, then a green one overlapping
    // both: each later layer lands on top.
    held<PaintedView> window(kWhite, "window");
    const struct {
        uint32_t color;
        RectInt rect;
    } panels[] = { { kBlue, { 40, 30, 100, 50 } }, { 0xFFFF0000, { 100, 50, 60, 40 } },
        { 0xFF00FF00, { 120, 60, 30, 60 } } };
    std::vector<PaintedView*> views;
    for (const auto& panel : panels) {
        views.push_back(new PaintedView(panel.color, "panel"));
        window->addChild(views.back());
        place(views.back(), panel.rect);
    }
    layerScene scene;
    Layer* root = scene.root(window.get(), 200, 150);
    for (PaintedView* view : views)
        scene.own(view, root);
    scene.tree.redrawAndCompose();
    EXPECT_EQ(windowPixel(scene.tree, 60, 40), kBlue);
    EXPECT_EQ(windowPixel(scene.tree, 110, 55), 0xFFFF0000u) << "red over blue";
    EXPECT_EQ(windowPixel(scene.tree, 125, 65), 0xFF00FF00u) << "green over red and blue";
    EXPECT_EQ(windowPixel(scene.tree, 155, 85), 0xFFFF0000u) << "red beside green";
    EXPECT_EQ(windowPixel(scene.tree, 135, 110), 0xFF00FF00u);
}

// The shadow's alpha is the layer's alpha x 127 / 255: under a clear panel
// its middle darkens white to 255 - that.
TEST_F(LayerTreeTest, ShadowAlphaFollowsTheLayerAlpha)
{
    struct Case {
        int viewAlpha;
        int expected;
    };
    for (const Case& c : { Case { 255, 255 - 127 }, Case { 128, 255 - 63 } }) {
        PanelWindow w;
        w.panel->setColor(0);
        w.layer->setTransparent(true);
        w.layer->setShadowSize(4);
        w.panel->impl()->alpha = c.viewAlpha;
        w.paint();
        EXPECT_NEAR(channel(w.pixel(90, 55), 0), c.expected, 1) << c.viewAlpha;
    }
}

TEST_F(LayerTreeTest, AlphaAndBlendModeApplyWhenComposing)
{
    constexpr uint32_t grey = 0xFF808080;
    struct Case {
        const char* what;
        int viewAlpha;
        int layerAlpha;
        bool viewOwnsLayer;
        int blendMode;
        uint32_t window;
        uint32_t panel;
        uint32_t expected;
    };
    const Case cases[] = {
        { "opaque", 255, 255, true, 3, kWhite, kBlue, kBlue },
        { "view alpha", 128, 255, true, 3, kWhite, kBlue, 0xFF7F7FFF },
        { "layer alpha ignored for the view's own layer", 255, 128, true, 3, kWhite, kBlue, kBlue },
        { "layer alpha for a layer the view does not own", 255, 128, false, 3, kWhite, kBlue, 0xFF7F7FFF },
        { "plus", 255, 255, true, 12, grey, 0xFF204060, 0xFFA0C0E0 },
        { "modulate", 255, 255, true, 13, grey, 0xFF4080C0, 0xFF204060 },
        { "screen", 255, 255, true, 14, grey, kBlue, 0xFF8080FF },
    };
    for (const Case& c : cases) {
        PanelWindow w;
        w.window->setColor(c.window);
        w.panel->setColor(c.panel);
        w.panel->impl()->alpha = c.viewAlpha;
        w.layer->setAlpha(c.layerAlpha);
        w.layer->setBlendMode(c.blendMode);
        w.paint();
        if (!c.viewOwnsLayer) {
            // The view now draws elsewhere: the layer keeps its pixels and
            // composes with its own alpha.
            w.panel->impl()->layer = w.root;
            w.layer->invalidateComposition();
            w.paint();
            w.panel->impl()->layer = w.layer;
        }
        const uint32_t p = w.pixel(90, 55);
        for (int shift : { 16, 8, 0 })
            EXPECT_NEAR(channel(p, shift), channel(c.expected, shift), 2) << c.what << std::hex << " " << p;
    }
}

TEST_F(LayerTreeTest, HiddenLayersAreNeitherRedrawnNorComposed)
{
    PanelWindow w;
    w.layer->setVisible(false);
    w.paint();
    EXPECT_EQ(w.panel->draws(), 0);
    EXPECT_EQ(w.pixel(90, 55), kWhite);
    // Shown again, it draws what it was asked to while hidden.
    w.layer->setVisible(true);
    w.paint();
    EXPECT_EQ(w.panel->draws(), 1);
    EXPECT_EQ(w.pixel(90, 55), kBlue);
}

// A move keeps the pixels: the old and the new place (shadow included on
// every side) are recomposed and no view draws.
TEST_F(LayerTreeTest, AMoveAsksOnlyForComposition)
{
    PanelWindow w;
    w.layer->setShadowSize(4);
    w.paint();
    w.window->resetCounts();
    w.panel->resetCounts();
    w.asked.clear();

    place(w.panel, { 60, 40, 100, 50 });
    w.layer->setRect(w.panel->getRect());
    EXPECT_TRUE(w.layer->getDirtyRects().empty());
    const RectInt area = unionOfRects(w.scene.tree.getDirtyRects());
    EXPECT_TRUE(containsRect(area, { 40 - 8, 30 - 8, 100 + 16, 50 + 16 })) << area.toString().c_str();
    EXPECT_TRUE(containsRect(area, { 60 - 8, 40 - 8, 100 + 16, 50 + 16 })) << area.toString().c_str();
    EXPECT_FALSE(w.asked.empty());
    w.paint();
    EXPECT_EQ(w.window->draws(), 0);
    EXPECT_EQ(w.panel->draws(), 0);
    EXPECT_EQ(w.pixel(45, 35), kWhite);
    EXPECT_EQ(w.pixel(150, 85), kBlue);

    // The same rectangle again changes nothing.
    w.asked.clear();
    w.layer->setRect(w.panel->getRect());
    EXPECT_TRUE(w.asked.empty());
    EXPECT_TRUE(w.scene.tree.getDirtyRects().empty());
}

TEST_F(LayerTreeTest, OnlyDirtyRectanglesAreComposedAndRedrawn)
{
    PanelWindow w;
    w.paint();
    w.window->resetCounts();
    w.panel->resetCounts();
    // Paint the window's pixels over so what is recomposed shows.
    w.scene.tree.getCanvas()->fillRect({ 0, 0, 200, 150 }, 0xFF000000);
    w.root->invalidateRect({ 0, 0, 20, 20 });
    EXPECT_EQ(w.paint(), (RectInt { 0, 0, 20, 20 }));
    EXPECT_EQ(w.window->draws(), 1);
    EXPECT_EQ(w.panel->draws(), 0);
    EXPECT_EQ(w.pixel(10, 10), kWhite);
    EXPECT_EQ(w.pixel(30, 30), 0xFF000000u);
    EXPECT_EQ(w.pixel(90, 55), 0xFF000000u);
    EXPECT_EQ(w.paint(), RectInt());
}

TEST_F(LayerTreeTest, UnpaintedAreasShowTheirPrefill)
{
    struct Case {
        bool transparent;
        uint32_t expected;
    };
    for (const Case& c : { Case { false, 0xFFFF00FF }, Case { true, 0 } }) {
        PanelWindow w;
        w.window->setColor(0);
        w.root->setTransparent(c.transparent);
        w.scene.tree.setTransparent(c.transparent);
        w.paint();
        EXPECT_EQ(w.pixel(5, 5), c.expected);
        EXPECT_EQ(w.scene.tree.getDevice()->isOpaque(), !c.transparent);
    }
}

TEST_F(LayerTreeTest, OverlayPaintsOverThePaintedUnion)
{
    PanelWindow w;
    std::vector<RectInt> overlays;
    w.scene.tree.setOverlayPainter([&](Canvas& canvas, const RectInt& r) {
        overlays.push_back(r);
        canvas.fillRect({ 0, 0, 2, 2 }, 0xFFFF0000);
    });
    w.paint();
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0], (RectInt { 0, 0, 200, 150 }));
    EXPECT_EQ(w.pixel(1, 1), 0xFFFF0000u);
}

TEST_F(LayerTreeTest, ResizeMakesANewCanvas)
{
    PanelWindow w;
    w.paint();
    w.scene.tree.setSize(120, 90);
    EXPECT_TRUE(w.scene.tree.needsNewCanvas());
    w.root->setRect({ 0, 0, 120, 90 });
    w.paint();
    EXPECT_EQ(w.scene.tree.getDevice()->width(), 120);
    EXPECT_EQ(w.pixel(100, 50), kBlue);
    EXPECT_EQ(w.pixel(10, 10), kWhite);
    // Invalidations are clipped to the root layer.
    w.scene.tree.invalidateRect({ 100, 80, 100, 100 });
    EXPECT_EQ(w.scene.tree.getDirtyRects().back(), (RectInt { 100, 80, 20, 10 }));
}

// A dark view in the panel's layer is dimmed after the layer is composed.
TEST_F(LayerTreeTest, DarkViewsAreDimmedAfterComposition)
{
    PanelWindow w;
    auto* inner = new PaintedView(0, "inner");
    w.panel->addChild(inner);
    place(inner, { 10, 10, 20, 20 });
    inner->impl()->isDark = true;
    w.layer->addPostDrawCallback(inner);
    w.paint();
    const uint32_t dim = w.pixel(40 + 15, 30 + 15);
    EXPECT_NEAR(channel(dim, 0), 0x80, 2);
    EXPECT_EQ(channel(dim, 16), 0);
    EXPECT_EQ(w.pixel(40 + 35, 30 + 15), kBlue);
    w.layer->removePostDrawCallback(inner);
}

// The view's transform applies when its layer is composed, and the moved
// area is the one recomposed.
TEST_F(LayerTreeTest, TransformedLayerComposesMoved)
{
    PanelWindow w;
    w.panel->impl()->translationX = 10;
    w.asked.clear();
    w.layer->invalidateComposition();
    EXPECT_EQ(w.asked.back(), (RectInt { 40, 30, 110, 50 }));
    w.paint();
    EXPECT_EQ(w.pixel(45, 55), kWhite);
    EXPECT_EQ(w.pixel(145, 55), kBlue);
    EXPECT_EQ(w.pixel(155, 55), kWhite);
}

// Without a device nothing is composed and nothing is left waiting.
TEST_F(LayerTreeTest, NoDeviceNoComposition)
{
    PanelWindow w;
    PlatformPort::setInstance(nullptr);
    EXPECT_FALSE(w.scene.tree.ensureCanvas());
    w.paint();
    EXPECT_EQ(w.scene.tree.getCanvas(), nullptr);
    EXPECT_TRUE(w.scene.tree.getDirtyRects().empty());
}

// A scrolled view splits its layer: a background layer that stays put and a
// transparent content layer under it that moves with the scroll offset.
TEST_F(LayerTreeTest, ScrolledViewComposesThroughItsBackgroundLayer)
{
    const uint32_t rowColors[] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF };
    held<PaintedView> window(kWhite, "window");
    auto* list = new PaintedView(0xFF808080, "list");
    window->addChild(list);
    place(list, { 20, 20, 100, 100 });
    std::vector<PaintedView*> rows;
    for (int i = 0; i < 6; ++i) {
        auto* row = new PaintedView(rowColors[i], "row");
        list->addChild(row);
        place(row, { 0, i * 50, 100, 50 });
        rows.push_back(row);
    }
    list->impl()->contentBounds = RectInt { 0, 0, 100, 300 };
    list->impl()->scrollY = 30;
    layerScene scene;
    Layer* root = scene.root(window.get(), 200, 150);
    Layer* content = scene.own(list, root);
    auto* background = new Layer(list, "list_backgroundLayer");
    background->addRef();   // the view's reference
    list->impl()->backgroundLayer = background;
    background->setScrollFixed(true);
    root->addChildInternal(background);
    background->addChildInternal(content);
    EXPECT_EQ(root->getChildren().size(), 1u);
    content->setTransparent(true);
    content->setRect({ 20, 20, 100, 300 });
    background->setRect(list->getRect());

    scene.tree.redrawAndCompose();
    EXPECT_EQ(windowPixel(scene.tree, 50, 25), rowColors[0]);   // content y 35
    EXPECT_EQ(windowPixel(scene.tree, 50, 45), rowColors[1]);   // content y 55
    EXPECT_EQ(windowPixel(scene.tree, 50, 115), rowColors[2]);  // content y 125
    EXPECT_EQ(windowPixel(scene.tree, 50, 125), kWhite);        // below the list
    EXPECT_EQ(windowPixel(scene.tree, 50, 15), kWhite);         // above it
    EXPECT_EQ(rows[3]->draws(), 0);                             // not scrolled into view yet
    EXPECT_EQ(list->draws(), 1);                                // its background, once

    // Scrolling on: the content is redrawn where it came into view and the
    // background stays.
    list->resetCounts();
    list->impl()->scrollY = 120;
    content->invalidateRect({ 0, 120, 100, 100 });
    content->invalidateComposition();
    scene.tree.redrawAndCompose();
    EXPECT_EQ(windowPixel(scene.tree, 50, 25), rowColors[2]);   // content y 125
    EXPECT_EQ(windowPixel(scene.tree, 50, 65), rowColors[3]);   // content y 165
    EXPECT_EQ(windowPixel(scene.tree, 50, 115), rowColors[4]);  // content y 215
    EXPECT_EQ(list->draws(), 0);
    EXPECT_EQ(rows[3]->draws(), 1);

    background->removeFromParent();
}

} // namespace
