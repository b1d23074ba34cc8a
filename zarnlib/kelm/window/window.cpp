// Window: construction and lifetime, the message dispatcher, capture, focus
// and hover, the mouse, wheel and key paths with hot keys, showing and
// closing, the platform callbacks that are not paint or layout.

#include "kelm/window/window.h"

#include <strings.h>
#include "kelm/window/application.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/platform/platformapplication.h"
#include "kelm/platform/platformport.h"
#include "kelm/platform/platformwindow.h"
#include "kelm/window/window_impl.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"

namespace kelm {

namespace {

// Carries a window from construction through showing and commands to its destruction, around one
// private record, m, that most methods here read or write. Construction makes the platform window
// object, but the native handle comes with the first show, which lays the tree out before onCreate
// runs. Closing, minimising, maximising and restoring are normally posted to a later turn, and the
// closing flag in the record turns away further requests while a close is waiting. Destroying the
// native window comes back through onPlatformWinDestroy, which clears the handle, ends a running
// modal loop and drops a reference.
const char* const kTag = "kl.window..";

// The caller supplies the storage because the returned pointer points into it: it is good only
// while that string lives and is not reassigned. A null view gives "null", so the result can go
// straight to a %s.
const char* textOf(const View* view, TAnsiString& storage)
{
    storage = view ? view->toString() : TAnsiString("null");
    return storage.c_str();
}

} // namespace

// The map holds raw owning pointers, so each handler has to be deleted here; clearing the map
// alone would leak them.
twindowimpl::~twindowimpl()
{
    for (auto& entry : hotKeys)
        delete entry.second;
    hotKeys.clear();
}

// ---- Construction and destruction.

Window::Window(Window* parent, int kind, ResContext* context) : StackLayout(static_cast<ResContext*>(nullptr))
{
    m = new twindowimpl(this);
    // The owner's handle may still be 0 here if the owner was not shown yet; createWindowIfNeeded
    // then asks for it again through m_window.
    if (parent)
        m->ownerHandle = parent->getPlatformHandle();
    TAnsiString text;
    MLOG_SCOPE_F(19, kTag, "Window::Window()", ",this:%s", textOf(this, text));
    if (Application* application = Application::instance())
        application->registerWindow(this);
    // An explicit kind wins over the parent: (parent, 0) gives 4, (nullptr, 0) gives 1, and
    // (parent, 3) stays 3.
    m->kind = kind != 0 ? kind : (parent ? KIND_POPUP : KIND_TOPLEVEL);
    if (PlatformPort* port = PlatformPort::instance())
        m->platformWindow.reset(port->createWindow(this));
    m_clickable = true;
    // For a window, m_window names its owner instead of itself. show, createWindowIfNeeded and the
    // owner's destructor all rely on that.
    m_window = parent;
    // The window's own layer is the root of its layer tree, also while the
    // window sits under another window's view.
    d->hasLayer = true;
    if (parent && parent->isKindOf(CLASSID_POPUPMENU))
        ZASSERT_AT("Window::Window");
    if (context)
        initWithResContext(context);
}

// The order matters. Owned windows are detached while the application list can still be walked,
// and the children go while m still exists, because accessors such as getCaptureView read m
// without a check.
Window::~Window()
{
    d->dying = true;
    TAnsiString text;
    MLOG_SCOPE_F(19, kTag, "Window::~Window()", ",this:%s", textOf(this, text));
    if (Application* application = Application::instance()) {
        // Windows this one owned forget it.
        for (int i = 0; i < application->windowCount(); ++i) {
            Window* owned = application->windowAt(i);
            if (owned && owned != this && owned->m_window == this) {
                // Both links are cut: m_window would dangle, and a kept ownerHandle would be
                // passed to onCreateWindow at a later first show.
                owned->m_window = nullptr;
                owned->m->ownerHandle = 0;
            }
        }
        application->unregisterWindow(this);
    }
    // Cleared before the children are removed, so nothing that runs during the removal finds a
    // capture or focus view that is on its way out.
    m->captureView = nullptr;
    m->focusView = nullptr;
    removeAllChildren();
    delete m;
    m = nullptr;
}

// Both base classes declare addRef; this one override sends a reference taken through the platform
// client interface to the same Object counter.
void Window::addRef()
{
    Object::addRef();
}

// ---- Accessors.

View* Window::getCaptureView() const { return m->captureView; }
View* Window::getFocusView() const { return m->focusView; }
uint32_t Window::getModifierMask() const { return m->modifierMask; }
int Window::getKind() const { return m->kind; }
bool Window::isResizable() const { return m->resizable; }
void Window::setResizable(bool resizable) { m->resizable = resizable; }
PlatformWindow* Window::getPlatformWindow() const { return m->platformWindow.get(); }
PlatformHandle Window::getPlatformHandle() const { return m->platformHandle; }
PlatformHandle Window::getOwnerHandle() const { return m->ownerHandle; }
const TWideString& Window::getTitle() const { return m->title; }
bool Window::isClosing() const { return m->closing; }

// A null owner or the window itself is ignored. The handle is taken now; if it is 0, the first
// show looks it up again.
void Window::attachToOwner(Window* owner)
{
    if (!owner || owner == this)
        return;
    m->ownerHandle = owner->getPlatformHandle();
    owner->addChild(this, -1);
}

void Window::setTitle(const TWideString& title)
{
    if (title == m->title)
        return;
    m->title = title;
    // The cast needs the string's units to be 16 bits wide.
    if (m->platformWindow)
        m->platformWindow->setTitle(reinterpret_cast<const char16_t*>(m->title.c_str()));
}

void Window::setMessageFilter(tWindowMessageFilter filter, void* context)
{
    m->messageFilter = filter;
    m->messageFilterContext = context;
}

// Either out pointer may be null when the caller wants only the other value.
void Window::getMessageFilter(tWindowMessageFilter* filter, void** context) const
{
    if (filter)
        *filter = m->messageFilter;
    if (context)
        *context = m->messageFilterContext;
}

View* Window::viewOrSelf(int id)
{
    // Tested before the range check, so the window is found under its own id whatever its value;
    // other ids of 0 or below answer null without a search.
    if (id == getId())
        return this;
    if (id <= 0)
        return nullptr;
    // The earlier quiet setting is put back afterwards, so a caller that had already silenced
    // lookups keeps them silenced.
    const bool quiet = quietLookup();
    setQuietLookup(true);
    View* view = findViewById(id, true);
    setQuietLookup(quiet);
    return view;
}

TAttrList* Window::getTheme()
{
    if (TAttrList* theme = View::getTheme())
        return theme;
    return Application::theme();
}

// ---- Default virtual operations.

bool Window::onViewDragOver(View*, View*, void*, const PointInt&, uint32_t) { return false; }
bool Window::onViewDragDrop(View*, View*, void*, const PointInt&, uint32_t) { return false; }
bool Window::onBtnClick(View*, const char*, const PointInt&, int64_t, uint32_t) { return false; }
bool Window::onPreMouseEvent(uint32_t, int, int, uint32_t) { return false; }
bool Window::onPreBeginDrag(View*, PointInt&, PointInt&, uint32_t) { return false; }
void Window::onDidWindowRectChanged(int, int, int, int) {}

void Window::onDidActivtedChanged()
{
    TAnsiString text;
    MLOG(20, kTag, "Window::onDidActivtedChanged,this:%s", textOf(this, text));
}

// ---- Showing.

void Window::show()
{
    TAnsiString text;
    MLOG_SCOPE_F(19, kTag, "Window::show", "this:%s", textOf(this, text));
    tViewHold hold(this);
    d->setVisibility(VISIBILITY_SHOWN, false);
    // Applies only to a window that also sits in a view tree: the owner is laid out first, so this
    // window is created against up-to-date owner geometry.
    if (auto* owner = dynamic_cast<Window*>(m_window); owner && m_parent)
        owner->layoutIfNeeded(false);
    m->createWindowIfNeeded();
    if (m->platformWindow && m->platformHandle)
        m->platformWindow->show();
}

// Runs on each show, but once a handle exists it returns true at once, so the creation callbacks
// are not repeated. The handle, not the platform window object, decides whether the window counts
// as made.
bool twindowimpl::createWindowIfNeeded()
{
    if (!platformWindow) {
        if (PlatformPort* port = PlatformPort::instance())
            platformWindow.reset(port->createWindow(window));
        if (!platformWindow)
            return false;
    }
    if (platformHandle)
        return true;
    TAnsiString text;
    MLOG_SCOPE_F(19, kTag, "createWindowIfNeeded", ",%s", textOf(window, text));
    auto* owner = dynamic_cast<Window*>(window->getWindow());
    if (!ownerHandle && owner)
        ownerHandle = owner->getPlatformHandle();
    // Set only around onCreateWindow, so that callbacks arriving from inside the creation can be
    // told from later ones.
    creatingPlatformWindow = true;
    platformHandle = platformWindow->onCreateWindow(window, ownerHandle);
    creatingPlatformWindow = false;
    if (platformHandle) {
        platformWindow->setClientView(window);
        window->onDidCreatePlatformWindow();
        created = true;
        // maximizeWindow only posts its work, so the forced layout and onCreate below still run
        // first, at the unmaximized size.
        if (maximizeAtFirstShow)
            window->maximizeWindow();
        window->markNeedsLayout(true);
        window->markNeedsMeasure(true);
        window->requestLayout();
        window->layoutIfNeeded(true);
        // Whatever the layers drew before the window existed is composed anew.
        window->invalidate();
        window->onCreate();
    } else {
        // Dropping the object makes the next show start over with a new one from the port.
        platformWindow.reset();
    }
    window->invalidateWindow(nullptr);
    return platformHandle != 0;
}

void Window::onDidVisibleChanged()
{
    if (m_visibility == VISIBILITY_SHOWN)
        return;
    // A hidden window must not go on holding the capture, so it is released before the native
    // window is hidden.
    if (m->captureView)
        releaseCapture(m->captureView);
    if (m->platformWindow && m->platformHandle)
        m->platformWindow->hide();
}

// ---- Commands, closing, minimise, maximise, restore.

bool Window::doCommand(const char* command, const char* arg1, const char* arg2, const char* arg3, const char* arg4)
{
    // A null command becomes an empty word, matches nothing below and is handed to View as null.
    // Matching ignores case, so "Close" works like "close".
    const char* word = command ? command : "";
    TAnsiString text;
    MLOG_SCOPE_F(19, kTag, "Window::doCommand", "cmd:%s,p1:%s,p2:%s,this:%s", word, arg1 ? arg1 : "",
        arg2 ? arg2 : "", textOf(this, text));
    if (strcasecmp(word, "close") == 0) {
        close(false);
        return true;
    }
    if (strcasecmp(word, "min") == 0) {
        minimizeWindow();
        return true;
    }
    if (strcasecmp(word, "restore") == 0) {
        const bool maximized = m->platformWindow && m->platformWindow->isMaximized();
        // "restore" is a toggle. A change under way outranks the platform's state: while
        // maximizing it restores, while restoring it maximizes even if the platform still reports
        // maximized, and otherwise a maximized window is restored and another one maximized.
        if (m->maximizing || (!m->restoring && maximized))
            restoreWindow();
        else
            maximizeWindow();
        return true;
    }
    return View::doCommand(command, arg1, arg2, arg3, arg4);
}

void Window::close(bool immediate)
{
    TAnsiString text;
    MLOG_SCOPE_F(19, kTag, "Window::closeWindow", "%s", textOf(this, text));
    if (m->closing) {
        MLOG(20, kTag, "Window::close(),already closing,ignore.");
        return;
    }
    m->closing = true;
    // The owner is looked up by id, so one that has gone in the meantime is skipped instead of
    // being reached through a stale pointer.
    if (Window* owner = m->modalLoop && m->modalOwnerId ? Application::findWindow2(m->modalOwnerId) : nullptr) {
        if (owner->getPlatformWindow())
            owner->getPlatformWindow()->setEnabled(true);
        owner->activedWindow();
    }
    Application* application = Application::instance();
    const bool pumping = application && application->isInProcessMessage();
    // An immediate close is honoured only outside the application's nested pump; inside it the
    // close is posted like an ordinary one.
    if (!immediate || pumping) {
        const int posted = postRunnable(
            [this]() {
                // Cleared first, because the close(false) below would otherwise be ignored as
                // already closing. While the pump still runs, each turn posts the close again;
                // canClose is asked only once it has ended.
                m->closing = false;
                Application* app = Application::instance();
                if (app && app->isInProcessMessage()) {
                    close(false);
                    return;
                }
                if (canClose() && m->platformWindow)
                    m->platformWindow->destroy();
            },
            nullptr);
        // A nonzero answer means no runnable will come to clear the flag, and leaving it set would
        // block later closes.
        if (posted != 0)
            m->closing = false;
        return;
    }
    // Cleared before canClose, so a refusal leaves the window closable again.
    m->closing = false;
    if (canClose() && m->platformWindow)
        m->platformWindow->destroy();
}

// The member pointer picks the platform operation, so the three commands share one closing check.
// The platform window is tested when the runnable runs, since it may be gone by then.
void Window::runPlatformCommand(const char* name, const char* closingLine, void (PlatformWindow::*command)())
{
    TAnsiString text;
    MLOG(20, kTag, "Window::%s,%s", name, textOf(this, text));
    if (m->closing) {
        MLOG(20, kTag, "%s", closingLine);
        return;
    }
    postRunnable(
        [this, command]() {
            if (m->platformWindow)
                (m->platformWindow.get()->*command)();
        },
        nullptr);
}

void Window::minimizeWindow()
{
    runPlatformCommand("minimizeWindow", "Window::minWindow(),already closing,ignore.", &PlatformWindow::minimize);
}

void Window::restoreWindow()
{
    runPlatformCommand("restoreWindow", "Window::restoreWindow(),already closing,ignore.", &PlatformWindow::restore);
}

void Window::maximizeWindow()
{
    runPlatformCommand("maximizeWindow", "Window::maxWindow(),already closing,ignore.", &PlatformWindow::maximize);
}

void Window::activedWindow()
{
    MLOG_SCOPE_F(19, kTag, "Window::activedWindow", "hwnd:%p", reinterpret_cast<void*>(m->platformHandle));
    if (m->platformWindow)
        m->platformWindow->activate();
}

// ---- Platform callbacks that are neither input nor paint.

// The focused view's composition point (an edit box's caret) in window
// coordinates; without one the window's top left corner.
RectInt Window::getImeCompositionRect()
{
    View* focus = m->focusView;
    RectInt rect;
    // The focused view must still belong to this window and report a rectangle of its own; the
    // window itself as focus view gets the fallback, 5 wide and 30 high at the origin.
    if (focus && focus != this && focus->getWindow() == this && focus->getCompositionRect(rect))
        return View::mapRectToAncestor(focus, this, rect);
    return RectInt { 0, 0, 5, 30 };
}

void Window::compositionRectChanged()
{
    if (m->platformWindow)
        m->platformWindow->compositionRectChanged();
}

bool Window::onPlatformWinWillClose()
{
    return canClose();
}

// The subclass hook runs while the handle is still set. The loop is told to quit with the stored
// result, and release comes last because it may delete this window.
void Window::onPlatformWinDestroy()
{
    onNativeWindowDestroyed();
    m->platformHandle = 0;
    if (m->modalLoop)
        m->modalLoop->quit(false, m->modalResult);
    release();
}

bool Window::onPlatformWinActiveChanged(bool active)
{
    TAnsiString text;
    MLOG(20, kTag, "Window::onPlatformWinActiveChanged, actived:%d,win:%s", active ? 1 : 0, textOf(this, text));
    onDidActivtedChanged();
    return false;
}

void Window::onPlatformAppActiveChanged(bool active)
{
    TAnsiString text;
    MLOG(20, kTag, "Window::onPlatformAppActiveChanged, actived:%d,win:%s", active ? 1 : 0, textOf(this, text));
    Application* application = Application::instance();
    // Only the main window passes the change on to the application; other windows just log it.
    if (application && application->getMainWindowId() == getId())
        application->onAppActiveChanged(active);
}

} // namespace kelm
