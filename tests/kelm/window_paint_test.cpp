// The window's paint and layout side on the null port: one repaint request
// for many invalidations, layout before paint, the pending layout runner,
// measure specs from the window's parameters and the screen, passes capped
// for bindings that feed each other, "wxl", the layer tree following the
// window, the component indicator and the canvas dump.

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "kelm/graphics/canvas.h"
#include "kelm/resource/componentregister.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/layer.h"
#include "kelm/view/layertree.h"
#include "kelm/resource/rescontext.h"
#include "kelmlog.h"
#include "resfixtures.h"
#include "windowfixture.h"
#include "zarn_common/tfileutils.h"

using namespace kelm;

namespace windowtest {

namespace {

// Paints its box in one colour and records the width it had at each draw.
class SwatchView : public View {
public:
    explicit SwatchView(uint32_t color = 0xFF2040C0u) : m_color(color) {}
    // Each paint appends the width the view had at that moment, so a test can tell which layout a
    // draw was based on. The fill starts at 0,0 because drawing uses the view's own coordinates,
    // wherever the view sits in the window.
    bool onDrawBackground(Canvas& canvas, const RectInt&) override
    {
        m_drawnWidths.push_back(getRect().width);
        canvas.fillRect(RectInt { 0, 0, getRect().width, getRect().height }, m_color);
        return true;
    }
    std::vector<int> m_drawnWidths;

private:
    uint32_t m_color;
};

// Records the measure specs it is given.
class SpecWindow : public Window {
public:
    void onMeasure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags) override
    {
        // Recorded before the base class measures, so front() is the spec of the first pass even
        // when later passes add more.
        m_specs.push_back({ width, height });
        Window::onMeasure(width, height, flags);
    }
    std::vector<std::pair<tMeasureSpec, tMeasureSpec>> m_specs;
};

// Gives the pixel as 0xAARRGGBB: the bytes C0 40 20 FF come back as 0xFF2040C0. Rows are stepped
// by rowBytes, not by width times 4, since a row may be padded. Nothing checks x and y, so the
// caller keeps them inside the bitmap.
uint32_t pixelAt(const gk::Bitmap& bitmap, int x, int y)
{
    const uint8_t* p = bitmap.getPixels() + static_cast<size_t>(y) * bitmap.rowBytes() + static_cast<size_t>(x) * 4;
    // B, G, R, A in memory.
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

} // namespace

class windowPaintTest : public windowTest {
protected:
    void SetUp() override
    {
        // The base goes first: it installs the null port and the application that the rest runs
        // on.
        windowTest::SetUp();
        m_context = ResContextCache::abtainContext(restest::testPackages(), nullptr);
        // The reference is given back at once, so m_context is a borrowed pointer that tests must
        // not release.
        m_context->release();
    }
    ResContext* m_context { nullptr };
};

namespace {

// Asks for another layout each time it is laid out: the window's passes
// must end all the same.
class RestlessView : public View {
public:
    void onDidLayout() override
    {
        ++m_layouts;
        View::onDidLayout();
        // Marking the parent as well as itself leaves the window dirty after each pass, which is
        // what drives it to its cap.
        if (View* window = getParent()) {
            window->markNeedsMeasure(true);
            window->markNeedsLayout(true);
        }
        markNeedsLayout(true);
    }
    int m_layouts { 0 };
};

} // namespace

TEST_F(windowPaintTest, severalInvalidationsMakeOneRepaintRequestForTheirUnion)
{
    showWindow(200, 100);
    PlatformWindow_Null* platform = platformWindow();
    // Showing the window has already posted and invalidated, so both counts are taken here and the
    // checks look at differences.
    const int invalidations = platform->getInvalidateCount();
    const uint32_t posts = app->postCount();
    const RectInt first { 10, 10, 20, 20 };
    const RectInt second { 50, 40, 10, 10 };
    win->invalidateWindow(&first);
    win->invalidateWindow(&second);
    win->invalidateWindow(&first);
    EXPECT_EQ(app->postCount(), posts + 1);
    EXPECT_EQ(platform->getInvalidateCount(), invalidations);
    // Runs only the posted request, so that the dirty box can be read before a paint consumes it.
    port->pumpOne();
    EXPECT_EQ(platform->getInvalidateCount(), invalidations + 1);
    // The first box spans 10 to 30 both ways, the second 50 to 60 across and 40 to 50 down. Their
    // union runs from 10,10 to 60,50, which is 50 by 40; the repeated first box adds nothing.
    EXPECT_EQ(platform->getPendingDirty(), (RectInt { 10, 10, 50, 40 }));
    // The next invalidation posts a new request.
    win->invalidateWindow(nullptr);
    EXPECT_EQ(app->postCount(), posts + 2);
    port->pumpUntilIdle();
    EXPECT_EQ(platform->getPendingDirty(), RectInt());
}

TEST_F(windowPaintTest, aTreeThatKeepsAskingForLayoutStopsAfterTheCappedPasses)
{
    showWindow(200, 100);
    auto* restless = new RestlessView();
    // Opened before the pump, so that the message of the capped run is caught.
    kelmtest::traceCapture log("window passes");
    win->addChild(restless);
    restless->setSize(30, 30);
    EXPECT_LT(port->pumpUntilIdle(), 20);
    EXPECT_TRUE(log.contains("not settled after 8 passes"));
    // Room for two full runs of 8 passes, no more.
    EXPECT_LE(restless->m_layouts, 16);
    // The last onDidLayout marked the window again, so a clean state here means the cap also drops
    // what is left over.
    EXPECT_EQ(win->layoutDirty(), 0u);
}

TEST_F(windowPaintTest, aPaintLaysOutFirst)
{
    auto* window = new Window();
    auto* swatch = new SwatchView();
    window->addChild(swatch);
    swatch->setSize(40, 30);
    showWindow(200, 100, window);
    ASSERT_FALSE(swatch->m_drawnWidths.empty());
    EXPECT_EQ(swatch->m_drawnWidths.back(), 40);
    // The show has already painted at width 40; emptied so that front() below is the first draw
    // after the resize.
    swatch->m_drawnWidths.clear();
    // Resized and painted before the layout runner had its turn.
    swatch->setSize(70, 30);
    // The whole root layer is made dirty, so the paint has to draw the swatch again.
    win->getLayerTree().getRoot()->invalidateRect(RectInt { 0, 0, 200, 100 });
    // Called directly and not through the loop: the posted runner cannot have run, so a width of
    // 70 can only come from a layout done inside the paint.
    win->onPlatformWinPaint(RectInt { 0, 0, 200, 100 });
    ASSERT_FALSE(swatch->m_drawnWidths.empty());
    EXPECT_EQ(swatch->m_drawnWidths.front(), 70);
}

TEST_F(windowPaintTest, thePaintedViewsReachThePlatformWindow)
{
    auto* window = new Window();
    auto* swatch = new SwatchView(0xFF2040C0u);
    window->addChild(swatch);
    swatch->setSize(40, 30);
    showWindow(200, 100, window);
    const gk::Bitmap& screen = platformWindow()->getScreenPixels();
    ASSERT_EQ(screen.width(), 200);
    EXPECT_EQ(pixelAt(screen, 10, 10), 0xFF2040C0u);
    EXPECT_EQ(win->getPlatformCanvas(), win->getLayerTree().getCanvas());
    EXPECT_EQ(win->getLayerTree().getWidth(), 200);
    EXPECT_EQ(win->getLayerTree().getHeight(), 100);
}

TEST_F(windowPaintTest, layoutRequestsPostOneRunner)
{
    showWindow(200, 100);
    auto* swatch = new SwatchView();
    win->addChild(swatch);
    port->pumpUntilIdle();
    // Counted once the layout caused by addChild has settled, so that only the three requests
    // below are measured.
    const uint32_t posts = app->postCount();
    swatch->setSize(10, 10);
    swatch->setSize(20, 10);
    swatch->requestLayout();
    EXPECT_EQ(app->postCount(), posts + 1);
    port->pumpUntilIdle();
    // The one runner works with the state it finds when it runs: the last width, 20, and not the
    // 10 set before it.
    EXPECT_EQ(swatch->getRect().width, 20);
}

TEST_F(windowPaintTest, theWindowIsMeasuredFromItsParametersAndTheScreen)
{
    // A plain number must become an exact spec of that number, while match_parent and wrap_content
    // only offer an available size; for match_parent that is the screen's 1920 by 1080.
    struct row {
        const char* width;
        const char* height;
        tMeasureSpec widthSpec;
        tMeasureSpec heightSpec;
    } rows[] = {
        { "300", "200", { tMeasureSpec::MODE_EXACT, 300 }, { tMeasureSpec::MODE_EXACT, 200 } },
        { "match_parent", "match_parent", { tMeasureSpec::MODE_AVAILABLE, 1920 }, { tMeasureSpec::MODE_AVAILABLE, 1080 } },
        { "wrap_content", "120", { tMeasureSpec::MODE_AVAILABLE, 80 }, { tMeasureSpec::MODE_EXACT, 120 } },
    };
    // The main window stays; the measured ones come and go.
    showWindow(100, 100);
    for (const row& r : rows) {
        auto* window = new SpecWindow();
        // The test's own reference keeps the window, and the specs it recorded, readable until the
        // release below.
        window->addRef();
        window->initWithResContext(m_context);
        window->initAttrWithTextValue("width", r.width, m_context);
        window->initAttrWithTextValue("height", r.height, m_context);
        window->show();
        port->pumpUntilIdle();
        ASSERT_FALSE(window->m_specs.empty()) << r.width;
        EXPECT_EQ(window->m_specs.front().first.mode, r.widthSpec.mode) << r.width;
        EXPECT_EQ(window->m_specs.front().first.size, r.widthSpec.size) << r.width;
        EXPECT_EQ(window->m_specs.front().second.mode, r.heightSpec.mode) << r.height;
        EXPECT_EQ(window->m_specs.front().second.size, r.heightSpec.size) << r.height;
        window->close(true);
        window->release();
        // Lets the close finish before the next row makes its window.
        port->pumpUntilIdle();
    }
}

} // namespace windowtest

namespace windowtest {

TEST_F(windowPaintTest, wxlListenersMayLeaveWhileCalled)
{
    auto* window = static_cast<Window*>(Component::createFromXmlText(
        "<Window width=\"120\" height=\"80\" transparent=\"true\"><View name=\"child\"/></Window>", m_context, nullptr));
    ASSERT_NE(window, nullptr);
    window->addRef();
    // Loaded with the layered mode: the tree took it.
    EXPECT_TRUE(window->getLayerTree().isTransparent());
    int once = 0;
    int always = 0;
    // This listener removes itself while the notification is being delivered. The second one,
    // registered after it, must still be reached in that same round, hence 1 and 2 after two
    // rounds.
    window->registerNotify("wxl", [&once](View* view, int64_t) {
        ++once;
        view->unregisterNotifyInCalling();
    }, "test.once");
    window->registerNotify("wxl", [&always](View*, int64_t) { ++always; }, "test.always");
    window->fireNotify("wxl", 0);
    window->fireNotify("wxl", 0);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(always, 2);
    window->release();
}

TEST_F(windowPaintTest, aResizeGivesTheTreeANewCanvasOfTheNewSize)
{
    showWindow(200, 100);
    ASSERT_NE(win->getPlatformCanvas(), nullptr);
    // One resize has to reach the layer tree, the platform window and its screen bitmap; each is
    // checked on its own.
    win->setSize(300, 120);
    port->pumpUntilIdle();
    EXPECT_EQ(win->getLayerTree().getWidth(), 300);
    EXPECT_EQ(win->getLayerTree().getHeight(), 120);
    EXPECT_EQ(platformWindow()->getRect().width, 300);
    EXPECT_EQ(platformWindow()->getScreenPixels().width(), 300);
}

TEST_F(windowPaintTest, theComponentIndicatorFramesTheViewInRed)
{
    auto* window = new Window();
    auto* swatch = new SwatchView(0xFF2040C0u);
    // A floating view keeps its position in the window's stack.
    swatch->setFloat();
    window->addChild(swatch);
    swatch->setSize(40, 30);
    swatch->setPosition(50, 30);
    showWindow(200, 100, window);
    // The view is picked by its id, and the pump lets the frame be painted before the pixels are
    // read.
    win->setComponentIndicator(true, swatch->getId());
    port->pumpUntilIdle();
    const gk::Bitmap& screen = platformWindow()->getScreenPixels();
    // The frame's stroke straddles the view's edge; inside stays the view's.
    EXPECT_EQ(pixelAt(screen, 50, 45) & 0x00FFFFFFu, 0x00FF0000u);
    // The view covers 50 to 90 across and 30 to 60 down: x 50 lies on its left edge, x 70 is 20
    // pixels inside and must keep the view's colour.
    EXPECT_EQ(pixelAt(screen, 70, 45), 0xFF2040C0u);
    win->setComponentIndicator(false, 0);
    // The whole window is painted again, so the pixel read next is not one left from the framed
    // paint.
    win->getLayerTree().getRoot()->invalidateRect(RectInt { 0, 0, 200, 100 });
    port->pumpUntilIdle();
    EXPECT_EQ(pixelAt(platformWindow()->getScreenPixels(), 50, 45), 0xFF2040C0u);
}

TEST_F(windowPaintTest, theCanvasDumpGoesToTheLogFolderUnderTheDataFolder)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kelm_window_dump_test";
    // A dump left by an earlier run would let the test pass without a new one.
    std::filesystem::remove_all(folder);
    const char* saved = getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer getenv returned; afterwards saved only
    // tells whether the variable was set at all.
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    const std::string path = tfileutils::pathBytes(Window::canvasDumpPath().c_str());
    EXPECT_EQ(path, (folder / "dulkavon" / "vaxi" / "kelm_debug_memoryanvas.bmp").string());
    // Switched on just around the show, whose pumping paints the window and so writes the file.
    Window::setCanvasDumpEnabled(true);
    showWindow(64, 32);
    Window::setCanvasDumpEnabled(false);
    // Put back before the ASSERT below, which would leave the test early. A variable that was
    // unset is removed again, not set to an empty value.
    if (saved)
        setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.good()) << path;
    // A BMP file begins with the letters BM.
    char header[2] = {};
    file.read(header, 2);
    EXPECT_EQ(std::string(header, 2), "BM");
    file.seekg(0, std::ios::end);
    // 32-bit pixels after the headers.
    EXPECT_GE(static_cast<long>(file.tellg()), 64L * 32L * 4L);
    std::filesystem::remove_all(folder);
}

} // namespace windowtest
