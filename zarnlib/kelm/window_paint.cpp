// Window: the paint and layout side (layout requests and passes, placement,
// repaint requests, painting, platform rectangle reports, the component
// indicator). Plain first bodies: the layer tree and placement come later.

#include "kelm/control/tviewimpl.h"
#include "kelm/platformscreen.h"
#include "kelm/platformwindow.h"
#include "kelm/screen.h"
#include "kelm/window.h"
#include "kelm/window_impl.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.window..";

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

} // namespace

void Window::postPendingRequestIfNeeded(bool* flag, std::function<void()> runnable)
{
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
        m->layoutPending = false;
    });
}

void Window::layoutIfNeeded(bool force)
{
    if (m->creatingPlatformWindow) {
        MLOG(20, kTag, "ignore layout for platformwin creating.");
        return;
    }
    if (m->inLayout || m_visibility == VISIBILITY_HIDDEN || (m_layoutDirty == 0 && m_measureDirty == 0))
        return;
    m->inLayout = true;
    if (m_measureDirty != 0)
        measureInScreen();
    if (force || m_measuredWidth != m->windowRect.width || m_measuredHeight != m->windowRect.height)
        m->windowRect = m->computeWindowRect();
    if (m_layoutDirty != 0)
        layout(RectInt { 0, 0, m->windowRect.width, m->windowRect.height }, 0);
    m->inLayout = false;
}

void Window::measureInScreen()
{
    measure(specOf(getWidthParam(), true), specOf(getHeightParam(), false), 0);
}

RectInt twindowimpl::computeWindowRect()
{
    return RectInt { windowRect.x, windowRect.y, window->getMeasuredWidth(), window->getMeasuredHeight() };
}

void Window::updatePlatformWindowRect()
{
    if (m->updatingPlatformRect || !m->platformWindow)
        return;
    m->updatingPlatformRect = true;
    m->platformWindow->setRect(m->windowRect, false);
    m->updatingPlatformRect = false;
}

void Window::invalidateWindow(const RectInt* rect)
{
    if (!rect)
        m->wholeDirty = true;
    else if (!m->wholeDirty)
        m->dirtyRect.unite(*rect);
    if (m->invalidatePending || !m->platformHandle)
        return;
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

void Window::setComponentIndicator(bool on, int viewId)
{
    m->componentIndicator = on;
    m->indicatedViewId = on ? viewId : 0;
    invalidateWindow(nullptr);
}

void Window::onPlatformWinPaint(const RectInt&)
{
    layoutIfNeeded(false);
    m->layoutPending = false;
}

Canvas* Window::getPlatformCanvas()
{
    return nullptr;
}

void Window::onDidRectChanged(const RectInt& previous)
{
    View::onDidRectChanged(previous);
    if (!m->applyingPlatformChange)
        updatePlatformWindowRect();
    else
        MLOG(20, kTag, "Window::onDidRectChanged(),ignore platformwin changed call.");
}

void Window::onDidXmlLoaded(tparseResult childrenResult)
{
    View::onDidXmlLoaded(childrenResult);
    fireNotify("wxl", 0);
}

void Window::onDidLayout()
{
    m->layoutPending = false;
}

void Window::onDidLayoutParamsChanged(bool sizeChanged)
{
    (void)sizeChanged;
    markNeedsLayout(true);
    requestLayout();
}

bool Window::onDrawBackground(Canvas& canvas, const RectInt& rect)
{
    return View::onDrawBackground(canvas, rect);
}

void Window::onDrawWindowOverlay(Canvas& canvas, const RectInt& dirty)
{
    (void)canvas;
    (void)dirty;
}

void Window::onDidPlatformWinRectChanged(int x, int y, int width, int height)
{
    if (m->creatingPlatformWindow || m->updatingPlatformRect) {
        MLOG(20, kTag, "Window::onDidPlatformWinRectChanged(%d,%d,%d,%d),ignore for creating:%s", x, y, width,
            height, toString().c_str());
        return;
    }
    m->windowRect = RectInt { x, y, width, height };
    onDidWindowRectChanged(x, y, width, height);
}

void Window::onDidPlatformWinPosChanged(int x, int y)
{
    if (m->creatingPlatformWindow || m->updatingPlatformRect) {
        MLOG(20, kTag, "Window::onDidPlatformWinPosChanged(%d,%d),ignore for creating.", x, y);
        return;
    }
    m->windowRect.x = x;
    m->windowRect.y = y;
    onDidWindowRectChanged(x, y, getRect().width, getRect().height);
}

void Window::onPlatformWinMaximize()
{
    m->maximizing = true;
    onMaximize();
    m->maximizing = false;
}

void Window::onPlatformWinRestore()
{
    m->restoring = true;
    onRestore();
    m->restoring = false;
}

void Window::onPlatformWinMinimize()
{
    onMinimize();
}

} // namespace kelm
