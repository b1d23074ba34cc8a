// Window: the modal loop, placement on the screen or in the owner, and the
// window's own attributes ("resizable", "maxmize", "caption").

#include <strings.h>
#include "kelm/platform/platformapplication.h"
#include "kelm/platform/platformport.h"
#include "kelm/platform/platformscreen.h"
#include "kelm/platform/platformwindow.h"
#include "kelm/platform/screen.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/window/application.h"
#include "kelm/window/window.h"
#include "kelm/window/window_impl.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.window..";

// The low byte places the vertical axis and the next byte the horizontal one, with each horizontal
// value being its vertical partner shifted by 8. Both fit in one number: 0x402 means centred
// horizontally and at the bottom.
enum : int {
    kAlignTop = 0x1,
    kAlignBottom = 0x2,
    kAlignCenterVertical = 0x4,
    kAlignFillVertical = 0x8,
    kAlignLeft = 0x100,
    kAlignRight = 0x200,
    kAlignCenterHorizontal = 0x400,
    kAlignFillHorizontal = 0x800,
};

// One axis of the placement: the first of start, centre, fill, end wins.
void placeAxis(int align, int start, int center, int fill, int end, int areaStart, int areaSize, int marginStart,
    int marginEnd, int& position, int& size)
{
    // With an area from 0 to 1000, a size of 200 and margins of 10 and 20, start gives 10, centre
    // 400 + 10 = 410, fill gives position 10 and size 970, and end gives 1000 - 20 - 200 = 780.
    // When no bit of this axis is set, position and size keep the values passed in.
    if (align & start) {
        position = areaStart + marginStart;
    } else if (align & center) {
        position = areaStart + (areaSize - size) / 2 + marginStart;
    } else if (align & fill) {
        position = areaStart + marginStart;
        size = areaSize - marginEnd - marginStart;
    } else if (align & end) {
        position = areaStart + areaSize - marginEnd - size;
    }
}

} // namespace

// ---- The modal loop.

int Window::showModal(bool showDark)
{
    TAnsiString text(toString());
    MLOG(20, kTag, "Window:showModal(showDark:%d),%s", showDark ? 1 : 0, text.c_str());
    // A window runs one modal loop at a time; a second call returns 0 and leaves the running loop
    // alone.
    if (m->modalLoop) {
        ZASSERT_AT("Window::showModal");
        return 0;
    }
    tViewHold hold(this);
    Application* application = Application::instance();
    auto* owner = dynamic_cast<Window*>(m_window);
    // The id is remembered because the owner may be destroyed while the loop runs. Afterwards it
    // is looked up again by this id and the old pointer is no longer used.
    const int ownerId = owner ? owner->getId() : 0;
    if (owner) {
        if (owner->getPlatformWindow())
            owner->getPlatformWindow()->setEnabled(false);
        if (showDark)
            owner->setIsDark(true);
    }
    if (owner && m->platformWindow)
        m->platformWindow->setModalFor(owner->getPlatformHandle());
    // show() has to come before the test of the platform handle below, since the loop is created
    // only for a window that has one.
    show();
    PlatformPort* port = PlatformPort::instance();
    PlatformApplication* loop = nullptr;
    if (m->platformHandle && port && application)
        loop = port->createApplication(application);
    int result = m->modalResult;
    if (loop) {
        // Stored before Run(), because endModal() ends the loop through this member and
        // isModalRunning() reads it.
        m->modalLoop = loop;
        m->modalOwnerId = ownerId;
        result = loop->Run();
        // endModal() may have cleared the member already. The loop object itself is deleted only
        // here, after Run() has returned.
        if (m && m->modalLoop == loop)
            m->modalLoop = nullptr;
        delete loop;
    } else {
        // Without a platform window nothing could ever end the loop.
        MLOG(17, kTag, "Window::showModal(),no platform window,not run:%s", text.c_str());
    }
    if (m->platformWindow)
        m->platformWindow->setModalFor(0);
    Window* again = owner ? Application::findWindow2(ownerId) : nullptr;
    if (!again)
        return result;
    if (showDark)
        again->setIsDark(false);
    // The owner accepts input again before it is activated, so activation does not go to a
    // disabled window.
    if (again->getPlatformWindow())
        again->getPlatformWindow()->setEnabled(true);
    again->activedWindow();
    return result;
}

void Window::endModal(int code)
{
    close(false);
    m->modalResult = code;
    if (PlatformApplication* loop = m->modalLoop) {
        // Cleared before quit(), so a further call finds no loop to end. The code passed to quit()
        // is meant for Run() in showModal(); without a running loop the window is just closed and
        // the code kept for getModalResult().
        m->modalLoop = nullptr;
        loop->quit(false, code);
    }
}

bool Window::isModalRunning() const { return m->modalLoop != nullptr; }
int Window::getModalResult() const { return m->modalResult; }

// ---- Placement.

RectInt Window::computeWindowRect()
{
    return m->computeWindowRect();
}

RectInt twindowimpl::computeWindowRect()
{
    View* parent = window->getParent();
    auto* owner = dynamic_cast<Window*>(window->getWindow());
    int align = window->getAlign();
    RectInt area;
    const bool inParent = parent != nullptr;
    if (inParent) {
        area = parent->getRect();
        // Unless the window floats, the parent's alignment bits are added to its own. placeAxis()
        // lets the start bit win, so a parent aligned to the top overrides a window aligned to the
        // bottom.
        if (!window->impl()->isFloat)
            align |= parent->getAlign();
    } else {
        PlatformHandle handle = platformHandle;
        // The handle selects the screen whose work area is used: the owner's first, else the main
        // window's, else this window's own.
        if (owner) {
            handle = owner->getPlatformHandle();
        } else if (Application* application = Application::instance()) {
            if (Window* mainWindow = application->findMainWindow())
                handle = mainWindow->getPlatformHandle();
        }
        Screen* screen = Screen::instance();
        PlatformScreen* platform = screen ? screen->getPlatformScreen() : nullptr;
        area = platform ? platform->getWindowWorkArea(handle) : RectInt();
    }
    const tBoxSides& margins = window->getMargins();
    // Starts from the left and top parameters and the measured size, which stay in force on an
    // axis without alignment.
    RectInt rect { window->getLeftParam().value, window->getTopParam().value, window->getMeasuredWidth(),
        window->getMeasuredHeight() };
    const RectInt start = rect;
    placeAxis(align, kAlignTop, kAlignCenterVertical, kAlignFillVertical, kAlignBottom, area.y, area.height,
        margins.top, margins.bottom, rect.y, rect.height);
    placeAxis(align, kAlignLeft, kAlignCenterHorizontal, kAlignFillHorizontal, kAlignRight, area.x, area.width,
        margins.left, margins.right, rect.x, rect.width);
    // Alignment against the work area gives screen coordinates, while a window with an owner is
    // placed relative to the owner's client area. With that area's origin at (100,50), a result of
    // (400,300) becomes (300,250). A rectangle that alignment left unchanged is not converted.
    if (!inParent && owner && !(rect == start) && owner->getPlatformWindow()) {
        PointInt origin { 0, 0 };
        if (owner->getPlatformWindow()->clientToScreen(origin)) {
            rect.x -= origin.x;
            rect.y -= origin.y;
        }
    }
    return rect;
}

// ---- Attributes.

tparseResult Window::onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context)
{
    // The platform window is asked first and can claim an attribute by returning 1, which hides it
    // from the names below. Those are compared without regard to case.
    if (m->platformWindow && m->platformWindow->onInitAttr(this, name, value, context) == 1)
        return PARSE_HANDLED;
    if (strcasecmp(name, "resizable") == 0) {
        m->resizable = value.readBool(context);
        return PARSE_HANDLED;
    }
    if (strcasecmp(name, "maxmize") == 0) {
        setMaximize(value.readBool(context));
        return PARSE_HANDLED;
    }
    if (strcasecmp(name, "caption") == 0) {
        TWideString title;
        title.fromUtf8(value.readText(context).c_str());
        setTitle(title);
        return PARSE_HANDLED;
    }
    return View::onInitWithAttrObject(name, value, context);
}

bool Window::getAttrValue(const char* name, tAttrValue& out)
{
    if (strcasecmp(name, "maxmize") == 0) {
        bool on = false;
        // While a maximize or restore is being reported, the flags answer instead of the platform
        // window. Bindings updated from onPlatformWinMaximize() and onPlatformWinRestore() read
        // the value at that moment and get the state being entered.
        if (m->maximizing)
            on = true;
        else if (m->restoring)
            on = false;
        else
            on = m->platformWindow && m->platformWindow->isMaximized();
        out.setInt(TYPE_INT_BOOLEAN, on ? 1 : 0);
        return true;
    }
    if (strcasecmp(name, "resizable") == 0) {
        out.setInt(TYPE_INT_BOOLEAN, m->resizable ? 1 : 0);
        return true;
    }
    if (strcasecmp(name, "caption") == 0) {
        out.setString(TYPE_STRING, m->title.toUtf8().c_str());
        return true;
    }
    return View::getAttrValue(name, out);
}

void Window::setMaximize(bool on)
{
    if (!on) {
        // Turning it off also cancels a maximize that was still waiting for the first show.
        m->maximizeAtFirstShow = false;
        if (m->created && m->platformWindow && m->platformWindow->isMaximized())
            restoreWindow();
        return;
    }
    // Too early to act on, so the wish is only noted for the first show.
    if (!m->created || loadState() == 1)
        m->maximizeAtFirstShow = true;
    else
        maximizeWindow();
}

} // namespace kelm
