#pragma once
// Stand-ins for the layer tests: views that paint a flat colour and count
// their draws, a window-sized tree on the null port's bitmap device, and
// giving a view a layer of its own the way the view's private state does.

#include <gtest/gtest.h>
#include <vector>
#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "kelm/platform/bitmapplatformdevice.h"
#include "kelm/graphics/canvas.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"
#include "kelm/view/layer.h"
#include "kelm/view/layertree.h"
#include "kelm/port/null/platformport_null.h"

namespace layertest {

// Paints its box in one colour (none when 0) and counts the calls: the seam
// through which the tests see which views were asked to draw.
class PaintedView : public kelm::View {
public:
    explicit PaintedView(uint32_t color = 0, const char* name = nullptr) : m_color(color)
    {
        if (name)
            setName(name);
    }
    bool onDrawBackground(kelm::Canvas& canvas, const kelm::RectInt& rect) override
    {
        ++m_draws;
        m_rects.push_back(rect);
        if (!m_color)
            return false;
        canvas.fillRect(kelm::RectInt { 0, 0, getRect().width, getRect().height }, m_color);
        return true;
    }
    void setColor(uint32_t color) { m_color = color; }
    int draws() const { return m_draws; }
    const std::vector<kelm::RectInt>& rects() const { return m_rects; }
    void resetCounts()
    {
        m_draws = 0;
        m_rects.clear();
    }

private:
    uint32_t m_color { 0 };
    int m_draws { 0 };
    std::vector<kelm::RectInt> m_rects;
};

// Places a view without a layout pass.
inline void place(kelm::View* view, const kelm::RectInt& rect)
{
    view->impl()->rect = rect;
}

// A window's layers for one test: views get layers of their own the way
// their private state gives them, and the scene detaches every layer before
// the views go (declare it after the views).
class layerScene {
public:
    layerScene() = default;
    ~layerScene()
    {
        for (kelm::Layer* layer : m_layers) {
            layer->removeFromParent();
            layer->release();
        }
        tree.setRoot(nullptr);
    }
    layerScene(const layerScene&) = delete;
    layerScene& operator=(const layerScene&) = delete;

    // The window view's content layer, the tree's root, and the window size.
    kelm::Layer* root(kelm::View* view, int width, int height)
    {
        place(view, kelm::RectInt { 0, 0, width, height });
        kelm::Layer* layer = own(view, nullptr);
        tree.setSize(width, height);
        tree.setRoot(layer);
        return layer;
    }
    // A content layer of the view's own under parent, sized to its rect.
    kelm::Layer* own(kelm::View* view, kelm::Layer* parent)
    {
        auto* layer = new kelm::Layer(view, "test_contentLayer");
        layer->addRef();
        view->impl()->layer = layer;
        layer->addRef();
        m_layers.push_back(layer);
        if (parent)
            parent->addChildInternal(layer);
        layer->setRect(view->getRect());
        return layer;
    }

    kelm::LayerTree tree;

private:
    std::vector<kelm::Layer*> m_layers;
};

// The null port installed for the test: the window canvas's device.
class layerTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousPort = kelm::PlatformPort::instance();
        kelm::PlatformPort::setInstance(kelm::PlatformPort_Null::instance());
    }
    void TearDown() override { kelm::PlatformPort::setInstance(m_previousPort); }

private:
    kelm::PlatformPort* m_previousPort { nullptr };
};

// A composed pixel of the window canvas (premultiplied 0xAARRGGBB).
inline uint32_t windowPixel(kelm::LayerTree& tree, int x, int y)
{
    kelm::Canvas* canvas = tree.getCanvas();
    if (!canvas)
        return 0xDEADBEEF;
    canvas->getCanvas()->flush();
    return canvas->getCanvas()->deviceBitmap().getPixel(x, y);
}

inline uint32_t layerPixel(kelm::Layer* layer, int x, int y)
{
    if (!layer->getCanvas())
        return 0xDEADBEEF;
    layer->getCanvas()->getCanvas()->flush();
    return layer->getBitmap()->getPixel(x, y);
}

inline int channel(uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

} // namespace layertest
