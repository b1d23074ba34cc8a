// Window: the paint and layout side (layout requests and passes, placement,
// repaint requests, painting through the layer tree, platform rectangle
// reports, "wxl", maximize and restore, the component indicator and the
// canvas dump).

#include <filesystem>
#include "kelm/graphics/canvas.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/layer.h"
#include "kelm/view/layertree.h"
#include "kelm/platform/platformscreen.h"
#include "kelm/platform/platformwindow.h"
#include "kelm/platform/screen.h"
#include "kelm/view/tviewbindings.h"
#include "kelm/window/window.h"
#include "kelm/window/window_impl.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tfileutils.h"

namespace kelm {

namespace {

const char* const kTag = "kl.window..";
// Layout bindings that feed each other through sizes keep marking the tree;
// one layout call runs at most this many passes.
const int kMaxLayoutPasses = 8;
// The component indicator's frame and the area repainted around it.
const float kIndicatorStroke = 4.0f;
const float kIndicatorDash = 1.0f;
const int kIndicatorMargin = 5;

bool g_dumpCanvas = false;

// Turns one layout parameter into what the window may measure itself against. A fixed size is
// exact, matching the parent offers the size of screen 0 because the screen takes the parent's
// place, and any other mode offers 80. Without a platform screen the offer is 0.
tMeasureSpec specOf(const tLayoutParam& param, bool horizontal)
{
    if (param.mode == tLayoutParam::MODE_FIXED)
        return tMeasureSpec { tMeasureSpec::MODE_EXACT, param.value };
    if (param.mode != tLayoutParam::MODE_MATCH_PARENT)
        return tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, 80 };
    Screen* screen = Screen::instance();
    PlatformScreen* platform = screen ? screen->getPlatformScreen() : nullptr;
    const int size = !platform ? 0 : horizontal ? platform->getScreenWidth(0) : platform->getScreenHeight(0);
    return tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, size };
}

// Layout bindings added by code wait for a layout pass of their view; the
// views a pass did not reach get theirs here.
void applyWaitingCodeBindings(View* view)
{
    if (view->impl()->bindings)
        ViewBindings::afterLayoutPass(view);
    for (View* child = view->firstChild(); child; child = child->nextSibling())
        applyWaitingCodeBindings(child);
}

bool hasMarks(const View* view) { return view->layoutDirty() != 0 || view->measureDirty() != 0; }

} // namespace

// ---- Layout requests and passes.

void Window::postPendingRequestIfNeeded(bool* flag, std::function<void()> runnable)
{
    // The flag merges requests: while it is set, no second task is posted. It is set only when the
    // post succeeded, so a failed one can be tried again, and the runnable has to clear it. A
    // window without a platform handle posts nothing.
    if (!flag || *flag || !m->platformHandle)
        return;
    if (postRunnable(std::move(runnable), "window.pending.layout") == 0)
        *flag = true;
    else
        MLOG(20, kTag, "postPendingRequestIfNeeded():postMessage failed.");
}

void Window::requestPendingLayout()
{
    postPendingRequestIfNeeded(&m->layoutPending, [this]() {
        layoutIfNeeded(false);
        // Cleared after the pass, so requests made by views during that pass do not post another
        // one.
        m->layoutPending = false;
    });
}

void Window::layoutIfNeeded(bool force)
{
    if (m->creatingPlatformWindow) {
        MLOG(20, kTag, "ignore layout for platformwin creating.");
        return;
    }
    // inLayout stops a callback inside a pass from starting a nested one. A hidden window keeps
    // its marks, so the work is still due when it is shown.
    if (m->inLayout || m_visibility == VISIBILITY_HIDDEN || !hasMarks(this))
        return;
    m->ensureRootLayer();
    TAnsiString text(toString());
    MLOG_SCOPE_F(5, kTag, "Window::layoutIfNeeded", ":%s", text.c_str());
    tViewHold hold(this);
    m->inLayout = true;
    for (int pass = 0; hasMarks(this); ++pass) {
        // Passes 0 to 7 run in full; if marks are still left at the start of the ninth turn, the
        // loop stops and clears them.
        if (pass == kMaxLayoutPasses) {
            // Bindings that feed each other: stop with the sizes as they are
            // rather than lay out again on every turn of the loop.
            MLOG(MLOG_ERROR, kTag, "Window::layoutIfNeeded(),not settled after %d passes:%s", kMaxLayoutPasses,
                text.c_str());
            m_layoutDirty = 0;
            m_measureDirty = 0;
            break;
        }
        const int oldWidth = m_measuredWidth;
        const int oldHeight = m_measuredHeight;
        if (m_measureDirty != 0)
            measureInScreen();
        // The size is also compared with windowRect, because onDidLayoutParamsChanged() or a
        // platform report can change that without the measured size changing.
        const bool sizeChanged = m_measuredWidth != oldWidth || m_measuredHeight != oldHeight
            || m_measuredWidth != m->windowRect.width || m_measuredHeight != m->windowRect.height;
        // A rectangle the platform reported stays where the platform put it.
        if (m->applyingPlatformChange) {
            m->windowRect.width = m_measuredWidth;
            m->windowRect.height = m_measuredHeight;
        } else if (force || sizeChanged || (m_layoutDirty & 0xC)) {
            m->windowRect = m->computeWindowRect();
        }
        // The caller's force counts for the first pass only; later ones recompute the place only
        // for a real change.
        force = false;
        // The content is laid out from (0,0). The position in windowRect concerns the platform
        // window and is left out here.
        if (m_layoutDirty != 0)
            layout(RectInt { 0, 0, m->windowRect.width, m->windowRect.height }, 0);
        applyWaitingCodeBindings(this);
    }
    m->inLayout = false;
    // The platform window takes a new place of the same size too, and its
    // first rectangle when the view's was settled before it existed.
    if (!m->applyingPlatformChange)
        updatePlatformWindowRect();
}

void Window::measureInScreen()
{
    measure(specOf(getWidthParam(), true), specOf(getHeightParam(), false), 0);
}

void Window::updatePlatformWindowRect()
{
    // updatingPlatformRect is set around setRect() below. A report that setRect() triggers
    // meanwhile is ignored by the onDidPlatformWin callbacks, so the window does not answer its
    // own change.
    if (m->updatingPlatformRect || !m->platformWindow)
        return;
    if (m->platformRectKnown && m->platformRect == m->windowRect && m->platformHandle)
        return;
    m->platformRect = m->windowRect;
    // A rectangle handed over before the platform handle exists does not count as known, so the
    // same one is sent again once there is a handle.
    m->platformRectKnown = m->platformHandle != 0;
    m->updatingPlatformRect = true;
    m->platformWindow->setRect(m->windowRect, false);
    m->updatingPlatformRect = false;
}

// ---- Repaint requests and painting.

void twindowimpl::ensureRootLayer()
{
    tviewimpl* d = window->impl();
    if (!d->layer || !d->ownsLayer()) {
        // A layer taken over from a view above (a window under the main
        // window's view) is never this window's root.
        d->hasLayer = true;
        d->applyInitCreateLayersIfNeeded();
    }
    // If the view still holds a layer it does not own, it gives up its reference and gets a new
    // content layer below, with a reference of its own.
    if (d->layer && !d->ownsLayer()) {
        Layer* inherited = d->layer;
        d->layer = nullptr;
        inherited->release();
    }
    if (!d->layer) {
        TAnsiString name(window->getName());
        name += "_contentLayer";
        d->layer = new Layer(window, name.c_str());
        d->layer->addRef();
    }
    if (layerTree.getRoot() == d->layer)
        return;
    // The handler is installed before the root, so anything the tree invalidates while taking the
    // root already reaches invalidateWindow().
    layerTree.setInvalidateHandler([this](const RectInt& rect) { window->invalidateWindow(&rect); });
    layerTree.setRoot(d->layer);
}

void Window::invalidateWindow(const RectInt* rect)
{
    // A null rectangle means the whole window, and after that further rectangles add nothing.
    // Otherwise they grow into one covering rectangle: (0,0,10,10) and (90,90,10,10) become
    // (0,0,100,100). This is collected even while there is no platform window to tell.
    if (!rect)
        m->wholeDirty = true;
    else if (!m->wholeDirty)
        m->dirtyRect.unite(*rect);
    if (m->invalidatePending || !m->platformHandle)
        return;
    // Many requests share one posted task, which reads the collected area when it runs and then
    // resets it. The pending flag is set only if the post succeeded, so a later request can try
    // again.
    const int posted = postRunnable(
        [this]() {
            if (m->platformWindow)
                m->platformWindow->invalidateRect(m->wholeDirty ? nullptr : &m->dirtyRect);
            m->invalidatePending = false;
            m->wholeDirty = false;
            m->dirtyRect = RectInt();
        },
        "window.invalidateWindow");
    if (posted == 0)
        m->invalidatePending = true;
}

void Window::onPlatformWinPaint(const RectInt&)
{
    // Layout comes first, so that views are drawn at their new places. The platform's rectangle is
    // ignored: the layer tree's own dirty rectangles decide what is redrawn, and with none nothing
    // is composed.
    layoutIfNeeded(false);
    m->layoutPending = false;
    m->ensureRootLayer();
    LayerTree& tree = m->layerTree;
    if (tree.getDirtyRects().empty())
        return;
    tree.redrawAndCompose();
    if (g_dumpCanvas && tree.getCanvas())
        dumpCanvas(*tree.getCanvas());
}

Canvas* Window::getPlatformCanvas()
{
    return m->layerTree.getCanvas();
}

LayerTree& Window::getLayerTree()
{
    return m->layerTree;
}

// ---- Debug aids.

void Window::setCanvasDumpEnabled(bool on)
{
    g_dumpCanvas = on;
}

TWideString Window::canvasDumpPath()
{
    TWideString path = getCommonDataFolder();
    path += u"vaxi/kelm_debug_memoryanvas.bmp";
    return path;
}

bool Window::dumpCanvas(Canvas& canvas)
{
    const TWideString path = canvasDumpPath();
    std::error_code error;
    // The error code form keeps a failed folder from throwing. The failure then shows when the
    // file cannot be written.
    std::filesystem::create_directories(std::filesystem::path(tfileutils::pathBytes(path.c_str())).parent_path(), error);
    if (!Canvas::saveToBmpFile(canvas, path.c_str())) {
        MLOG(17, kTag, "Window::dumpCanvas(),can not write:%s", tfileutils::pathBytes(path.c_str()).c_str());
        return false;
    }
    return true;
}

void Window::setComponentIndicator(bool on, int viewId)
{
    m->componentIndicator = on;
    m->indicatedViewId = on ? viewId : 0;
    if (on)
        m->layerTree.setOverlayPainter([this](Canvas& canvas, const RectInt& dirty) { onDrawWindowOverlay(canvas, dirty); });
    else
        m->layerTree.setOverlayPainter(nullptr);
    if (View* view = m->indicatedViewId ? viewOrSelf(m->indicatedViewId) : nullptr) {
        const RectInt frame = view->getRectInWindow();
        // The area is larger than the frame on each side because the stroke has width: a view at
        // (20,30) of 100 by 40 invalidates (15,25) with 110 by 50. When the indicator is turned
        // off the id is 0, and the repaint at the end removes the old frame.
        m->layerTree.invalidateRect(RectInt { frame.x - kIndicatorMargin, frame.y - kIndicatorMargin,
            frame.width + 2 * kIndicatorMargin, frame.height + 2 * kIndicatorMargin });
    }
    // The hatch lies under every view.
    invalidate();
}

void Window::onDrawWindowOverlay(Canvas& canvas, const RectInt& dirty)
{
    // The view is looked up by id for each paint, so once it is gone no frame is drawn and no
    // stale pointer is kept.
    View* view = m->componentIndicator && m->indicatedViewId ? viewOrSelf(m->indicatedViewId) : nullptr;
    if (!view)
        return;
    const RectInt frame = view->getRectInWindow();
    if (!frame.intersected(dirty).isEmpty())
        canvas.drawIndicatorRect(frame, kIndicatorStroke, 0.0f, kIndicatorDash);
}

bool Window::onDrawBackground(Canvas& canvas, const RectInt& rect)
{
    const bool drawn = View::onDrawBackground(canvas, rect);
    if (!m->componentIndicator)
        return drawn;
    canvas.drawIndicatorHatch(RectInt { 0, 0, getRect().width, getRect().height });
    // Reports a drawn background even if the base class drew none, since the hatch now fills it.
    return true;
}

// ---- Rectangle, XML and window-state reports.

void Window::onDidRectChanged(const RectInt& previous)
{
    View::onDidRectChanged(previous);
    m->ensureRootLayer();
    LayerTree& tree = m->layerTree;
    const RectInt& rect = getRect();
    // Compared with the tree's size rather than with the previous rectangle, so a tree that has
    // not been sized yet is caught as well. A mere move leaves the canvas alone.
    const bool resized = rect.width != tree.getWidth() || rect.height != tree.getHeight();
    if (resized)
        tree.setSize(rect.width, rect.height);
    // The root layer covers the client area.
    tree.getRoot()->setRect(RectInt { 0, 0, rect.width, rect.height });
    // A new canvas starts blank: all of it is drawn again.
    if (resized)
        invalidate();
    if (!m->applyingPlatformChange)
        updatePlatformWindowRect();
    else
        MLOG(20, kTag, "Window::onDidRectChanged(),ignore platformwin changed call.");
}

void Window::onDidXmlLoaded(tparseResult childrenResult)
{
    View::onDidXmlLoaded(childrenResult);
    tViewHold hold(this);
    fireNotify("wxl", 0);
    LayerTree& tree = m->layerTree;
    // Loading may have changed the transparency. The canvas is then dropped and made again, so
    // that it is created under the new setting.
    if (isTransparent() != tree.isTransparent()) {
        tree.setTransparent(isTransparent());
        tree.dropCanvas();
        tree.ensureCanvas();
    }
}

void Window::onDidLayout()
{
    m->layoutPending = false;
}

void Window::onDidLayoutParamsChanged(bool sizeChanged)
{
    m->windowRect.x = getLeftParam().value;
    m->windowRect.y = getTopParam().value;
    // Only fixed sizes are known at once. For other modes the old size stays until the layout
    // requested below has measured the window.
    if (sizeChanged && getWidthParam().mode == tLayoutParam::MODE_FIXED)
        m->windowRect.width = getWidthParam().value;
    if (sizeChanged && getHeightParam().mode == tLayoutParam::MODE_FIXED)
        m->windowRect.height = getHeightParam().value;
    markNeedsLayout(true);
    requestLayout();
}

void Window::onDidPlatformWinRectChanged(int x, int y, int width, int height)
{
    if (m->creatingPlatformWindow || m->updatingPlatformRect) {
        MLOG(20, kTag, "Window::onDidPlatformWinRectChanged(%d,%d,%d,%d),ignore for creating:%s", x, y, width,
            height, toString().c_str());
        return;
    }
    MLOG(20, kTag, "Window::onDidPlatformWinRectChanged(%d,%d,%d,%d),%s", x, y, width, height, toString().c_str());
    m->windowRect = RectInt { x, y, width, height };
    // Recording the report as the platform's current rectangle keeps updatePlatformWindowRect()
    // from sending the same values back.
    m->platformRect = m->windowRect;
    m->platformRectKnown = true;
    {
        // The view follows the platform window (a window manager's resize,
        // maximize) and is laid out again at the new size.
        tViewHold hold(this);
        // The previous value is put back rather than false, so a report nested inside another does
        // not end the outer one's protection early. Listeners are told only after that, when a
        // move they ask for can reach the platform window again.
        const bool applying = m->applyingPlatformChange;
        m->applyingPlatformChange = true;
        setRect(RectInt { x, y, width, height });
        markNeedsLayout(true);
        requestLayout();
        layoutIfNeeded(false);
        m->applyingPlatformChange = applying;
    }
    onDidWindowRectChanged(x, y, width, height);
}

void Window::onDidPlatformWinPosChanged(int x, int y)
{
    if (m->creatingPlatformWindow || m->updatingPlatformRect) {
        MLOG(20, kTag, "Window::onDidPlatformWinPosChanged(%d,%d),ignore for creating.", x, y);
        return;
    }
    MLOG(20, kTag, "Window::onDidPlatformWinPosChanged(%d,%d),this:%s", x, y, toString().c_str());
    m->windowRect.x = x;
    m->windowRect.y = y;
    // Only the position is taken over; the known size stays valid and no layout is requested for a
    // move.
    m->platformRect.x = x;
    m->platformRect.y = y;
    {
        tViewHold hold(this);
        const bool applying = m->applyingPlatformChange;
        m->applyingPlatformChange = true;
        setPosition(x, y);
        m->applyingPlatformChange = applying;
    }
    onDidWindowRectChanged(x, y, getRect().width, getRect().height);
}

void Window::onPlatformWinMaximize()
{
    tViewHold hold(this);
    // True only for the length of this report, so that reading "maxmize" gives true to the
    // bindings and to onMaximize(), whatever the platform window says meanwhile. Afterwards the
    // platform window is asked again.
    m->maximizing = true;
    // Bindings that read the window's state ("@ct:window.maxmize").
    ViewBindings::updateOtherDependants(this);
    onMaximize();
    m->maximizing = false;
}

void Window::onPlatformWinRestore()
{
    tViewHold hold(this);
    // The counterpart for restoring: "maxmize" reads as false until onRestore() has returned.
    m->restoring = true;
    ViewBindings::updateOtherDependants(this);
    onRestore();
    m->restoring = false;
}

void Window::onPlatformWinMinimize()
{
    onMinimize();
}

} // namespace kelm
