// Application: start-up and shut-down, the layout-tag table, the window list,
// posting and running posted messages, the resource context and theme, and
// the "app." commands.

#include "kelm/window/application.h"
#include "kelm/window/application_impl.h"

#include <strings.h>
#include <vector>
#include "kelm/animation/animation.h"
#include "kelm/resource/componentregister.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/viewhooks.h"
#include "kelm/view/message.h"
#include "kelm/view/objectpath.h"
#include "kelm/platform/platformapplication.h"
#include "kelm/platform/platformeventloop.h"
#include "kelm/platform/platformport.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/core/style.h"
#include "kelm/core/timerregistry.h"
#include "kelm/view/tmouse_model.h"
#include "kelm/window/dialog.h"
#include "kelm/window/layouttags.h"
#include "kelm/window/window.h"
#include "kelm/graphics/timage.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/ttaskthread.h"

namespace kelm {

namespace {

const char* const kTag = "kl.app.....";
const char* const kDefaultTheme = kDefaultThemeName;

// The live application, or null. The lambdas installed at start-up read it on each call instead of
// capturing a pointer, so a call that comes after destruction finds null and answers a default.
Application* g_application = nullptr;

// The thirty layout tags in registration order.
const char* const kLayoutTagNames[] = { "View", "StackLayout", "Edit", "TextView", "Button", "ComboBox",
    "RadioButton", "PushButton", "ButtonGroup", "CheckBox", "ListView", "BigListView", "IconListView",
    "RichListView", "GroupListView", "TreeView", "Splitter", "PopupMenu", "TabBar", "PageGroup", "Progressbar",
    "Window", "Dialog", "Scrollbar", "Text", "Label", "Control", "Option", "hstack", "vstack" };

// The tags made at this layer; the others come from the controls' rows.
const tLayoutTagRow kWindowLayoutTags[] = {
    { "View", [](ResContext* context) -> Component* { return new View(context); } },
    { "Window", [](ResContext* context) -> Component* { return new Window(nullptr, 0, context); } },
    { "Dialog", [](ResContext* context) -> Component* { return new Dialog(nullptr, Window::KIND_DIALOG, context); } },
    { "Control", [](ResContext*) -> Component* { return new View(nullptr); } },
};

// Makes the component for one layout tag. With a maker it simply forwards to it; without one the
// layout still loads, with a plain View in the tag's place.
class tLayoutTagCreator : public ComponentRegister::Creator {
public:
    tLayoutTagCreator(const char* tag, tLayoutTagMaker make) : m_tag(tag), m_make(make) {}
    Component* create(ResContext* context) override
    {
        if (m_make)
            return m_make(context);
        if (!m_warned) {
            m_warned = true;
            MLOG(17, kTag, "layout tag %s:no control built for it yet,a plain View instead.", m_tag);
        }
        auto* view = new View(context);
        // A menu is a popup window of its own, never part of its parent's
        // layout: its stand-in stays out of sight.
        if (strcasecmp(m_tag, "PopupMenu") == 0)
            view->setVisibility(VISIBILITY_HIDDEN);
        return view;
    }

private:
    // Not owned: it points at a string literal of kLayoutTagNames, which lives as long as the
    // process.
    const char* m_tag { nullptr };
    tLayoutTagMaker m_make { nullptr };
    // Kept per tag, so a tag that occurs many times in layouts logs its warning once.
    bool m_warned { false };
};

// Looks a tag up without regard to case. The rows of this file are searched first, so they win
// over a control row of the same name. Null means nobody builds the tag, which tLayoutTagCreator
// answers with a plain View.
tLayoutTagMaker findMaker(const char* tag)
{
    for (const tLayoutTagRow& row : kWindowLayoutTags) {
        if (strcasecmp(row.tag, tag) == 0)
            return row.make;
    }
    int count = 0;
    const tLayoutTagRow* rows = controlLayoutTags(&count);
    for (int i = 0; i < count; ++i) {
        if (rows[i].tag && strcasecmp(rows[i].tag, tag) == 0)
            return rows[i].make;
    }
    return nullptr;
}

// The flag keeps a second Application in the same process from registering the tags again. Makers
// are looked up here once, so a control row that appears later has no effect on a tag already
// registered.
void registerLayoutTags()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    for (const char* tag : kLayoutTagNames)
        ComponentRegister::registerCreator(tag, new tLayoutTagCreator(tag, findMaker(tag)));
}

Window* asWindow(View* view)
{
    // dynamic: test stand-ins answer the window class id without being windows.
    return view && view->isKindOf(CLASSID_WINDOW) ? dynamic_cast<Window*>(view) : nullptr;
}

} // namespace

const char* const* layoutTagNames(int* count)
{
    if (count)
        *count = static_cast<int>(sizeof(kLayoutTagNames) / sizeof(kLayoutTagNames[0]));
    return kLayoutTagNames;
}

// False does not mean that the tag fails to load: a listed tag without a maker still yields a
// plain View.
bool isLayoutTagBuilt(const char* tag)
{
    return tag && findMaker(tag) != nullptr;
}

// Messages still waiting here are never run. Their runners are deleted separately from the
// messages, as on a failed post.
tapplicationimpl::~tapplicationimpl()
{
    for (Message* message : pending) {
        delete message->runner;
        delete message;
    }
    releaseObject(resContext);
    releaseObject(appIcon);
}

// ---- Start-up and shut-down.

Application::Application(const char* themeName)
{
    a = new tapplicationimpl(this);
    MLOG_SCOPE(19, kTag, "Application::Application");
    if (g_application)
        ZASSERT_AT("Application::Application");
    PlatformPort* port = PlatformPort::instance();
    if (!ttaskThread::initMainUI(port ? port->mainThreadPump() : nullptr))
        ZASSERT_AT("Application::Application");
    // Without a port there is no platform application, and postMessage then answers 2 for
    // everything, the start message included.
    if (port)
        a->platformApplication = port->createApplication(this);
    g_application = this;
    a->themeName = themeName ? themeName : "";
    registerLayoutTags();
    installAnimationFactory();

    ViewHooks& hooks = ViewHooks::instance();
    // The copy must be taken before installControlHooks and the assignments below replace entries,
    // because the destructor restores from it.
    a->savedHooks = hooks;
    installControlHooks(hooks);
    hooks.postMessage = [](const Message& message, View* window) {
        return g_application ? g_application->postMessage(message, asWindow(window)) : 2;
    };
    hooks.applicationTheme = []() { return Application::theme(); };
    hooks.requestLayout = [](View* window) {
        if (Window* target = asWindow(window))
            target->requestPendingLayout();
    };
    // A capture held by a view outside the subtree stays untouched; a missing window or capture
    // makes this a no-op.
    hooks.releaseCaptureWithin = [](View* window, View* subtree) {
        Window* target = asWindow(window);
        View* capture = target ? target->getCaptureView() : nullptr;
        if (capture && (capture == subtree || capture->isDescendantOf(subtree)))
            target->releaseCapture(capture);
    };
    // Mouse model events carry ids, not pointers. postMessage looks the window up by winId; if it
    // is already gone, the message is posted to the thread and dropped on delivery.
    tmouse_model::setPoster([](const tMouseModelEvent& event, int windowId, int viewId) {
        if (!g_application)
            return 2;
        Message message(event.id);
        message.flags = event.flags;
        for (int i = 0; i < 6; ++i)
            message.params[i] = event.params[i];
        message.winId = static_cast<uint32_t>(windowId);
        message.viewId = static_cast<uint32_t>(viewId);
        return g_application->postMessage(message, nullptr);
    });
    // Lets the task thread ask whether a window id is still registered. It walks the list itself
    // and, unlike findWindow2, logs nothing for a dead id.
    ttaskThread::setWindowAliveCheck(new zarn::tNotifyFunction<bool, long long>([](long long id) {
        if (!g_application)
            return false;
        for (const auto& entry : g_application->a->windows) {
            if (entry.id == id)
                return true;
        }
        return false;
    }));

    // Posted instead of calling onStarted directly: a virtual call from this constructor would not
    // reach a derived class. The loop brings the message back through onPostedMessage.
    postMessage(Message(MSG_APP_STARTED), nullptr);
}

Application::~Application()
{
    // Cleared first, so hooks, the mouse poster and findWindow2 see no application while the rest
    // is torn down.
    g_application = nullptr;
    tmouse_model::setPoster(nullptr);
    ttaskThread::setWindowAliveCheck(nullptr);
    ViewHooks& hooks = ViewHooks::instance();
    // These go back to what they were before start-up. It has to happen before a is deleted, since
    // savedHooks lives in it.
    hooks.postMessage = a->savedHooks.postMessage;
    hooks.applicationTheme = a->savedHooks.applicationTheme;
    hooks.requestLayout = a->savedHooks.requestLayout;
    hooks.releaseCaptureWithin = a->savedHooks.releaseCaptureWithin;
    hooks.newScrollbar = a->savedHooks.newScrollbar;
    delete a->platformApplication;
    a->platformApplication = nullptr;
    // Posted messages the loop never took (the start message, when the loop
    // never ran) carry copies the application made.
    PlatformEventLoop::discardPostedMessages([](const PlatformQueueMsg& queued) {
        // Only posted copies are freed here. A queued pending message also carries a pointer in
        // lParam, but that copy belongs to a->pending and is freed by the delete of a below;
        // freeing it here too would be a double delete.
        if (!queued.isNative && queued.message.code == kPostedMessageCode)
            delete reinterpret_cast<Message*>(queued.message.lParam);
    });
    delete a;
    a = nullptr;
    TimerRegistry::releaseAll();
    ttaskThread::uninitMainUI();
}

Application* Application::instance()
{
    return g_application;
}

// ---- Virtual operations.

tAttrValue Application::getResourceValue(const char*, ResContext*)
{
    return tAttrValue();
}

// True means the message was taken. On false the caller goes on to the window the message names,
// if there is one.
bool Application::onPostedMessage(Message& message)
{
    if (message.id != MSG_APP_STARTED)
        return false;
    onStarted();
    return true;
}

// The layout name is ignored here, because showWindow loads it afterwards. An override can choose
// a window class by it; if it returns null, showWindow makes a plain Window.
Window* Application::onCreateWindow(const char*)
{
    return new Window(nullptr, 0, nullptr);
}

// Answers 1 when the attribute was taken and 0 otherwise, which setProperty turns into a bool. A
// "theme" value that does not resolve to a theme object counts as taken too: setTheme then gets
// null and picks the default theme.
int Application::initAttr(const char* name, const tAttrValue& value, ResContext* context)
{
    if (!name || strcasecmp(name, "theme") != 0)
        return 0;
    tAttrValue resolved(value);
    resolved.resolve(context, ACCEPT_ALL_BUT_STRING);
    Object* object = resolved.objectValue();
    setTheme(object && object->isKindOf(CLASSID_THEME) ? static_cast<TAttrList*>(object) : nullptr);
    return 1;
}

bool Application::setProperty(const char* name, const tAttrValue& value, ResContext* context)
{
    return initAttr(name, value, context) == 1;
}

namespace {

// The window a command's parameter names: a path from the sender, else the
// sender's own window.
Window* resolveTargetWindow(View* sender, const char* name)
{
    // A name that leads nowhere, or to something other than a window, answers null; there is no
    // fallback to the sender's own window in that case.
    if (name && *name) {
        Object* found = sender ? resolveObjectPath(sender, TAnsiString(name)) : nullptr;
        return found && found->isKindOf(CLASSID_WINDOW) ? dynamic_cast<Window*>(found) : nullptr;
    }
    if (!sender)
        return nullptr;
    if (Window* window = asWindow(sender))
        return window;
    return asWindow(sender->getWindow());
}

} // namespace

// For "show" the arguments are layout and parent window; for "showModal" they are layout, dark
// flag and parent window, with a missing flag counting as true. The result of a modal window is
// not passed on. An unknown word is only logged, and the answer is true even then.
bool Application::doCommand(View* sender, ResContext* context, const char* command, const char* arg1,
    const char* arg2, const char* arg3)
{
    const char* word = command ? command : "";
    if (strcasecmp(word, "show") == 0) {
        showWindow(arg1, resolveTargetWindow(sender, arg2), false, true);
    } else if (strcasecmp(word, "showModal") == 0) {
        const bool showDark = !arg2 || parseBoolAttrText(arg2, context);
        showWindow(arg1, resolveTargetWindow(sender, arg3), true, showDark);
    } else {
        MLOG(17, kTag, "application:unknow fun:%s", word);
    }
    return true;
}

// ---- Resources and theme.

void Application::prepareResContext()
{
    // Built once on first need and then kept until setTheme replaces it. Until then getResContext
    // answers null.
    if (a->resContext)
        return;
    Resources* package = Resources::appResources();
    const char* name = a->themeName.isEmpty() ? kDefaultTheme : a->themeName.c_str();
    Style* style = package ? package->getStyle(name) : nullptr;
    // A theme name the package does not know falls back to the default style.
    if (!style && package)
        style = package->getStyle(kDefaultTheme);
    a->resContext = ResContextCache::abtainContext(package, style);
}

ResContext* Application::getResContext() const
{
    return a->resContext;
}

TAttrList* Application::theme()
{
    if (!g_application)
        return nullptr;
    // Reading the theme can be what creates the context, so this works before any window was
    // shown.
    g_application->prepareResContext();
    if (!g_application->a->resContext) {
        ZASSERT_AT("Application::theme");
        return nullptr;
    }
    return g_application->a->resContext->getTheme();
}

void Application::setTheme(TAttrList* theme)
{
    MLOG_SCOPE_F(19, kTag, "Application::setTheme", "%p(%s)", static_cast<void*>(theme),
        theme ? theme->toString().c_str() : "null");
    // Creates the start-up context if needed, so there is a current theme to compare with and a
    // package to take over.
    prepareResContext();
    // Setting the theme already in use ends here: no new context, and no window is told.
    if (a->resContext && theme && theme == a->resContext->getTheme())
        return;
    if (!theme) {
        MLOG(17, kTag, "Application::setTheme:theme is null,will use default:theme.default");
        theme = Resources::builtinResources()->getStyle(kDefaultTheme);
        if (a->resContext && theme == a->resContext->getTheme())
            return;
    }
    Resources* package =
        a->resContext && a->resContext->getResources() ? a->resContext->getResources() : Resources::appResources();
    // The new context is obtained while the old one is still held, because the package and theme
    // passed in may come from the old one.
    ResContext* context = ResContextCache::abtainContext(package, theme);
    releaseObject(a->resContext);
    a->resContext = context;
    package->updateTheme(context);
    // When both are the same object it was updated just above and is not updated twice.
    if (Resources* builtin = Resources::builtinResources(); builtin && builtin != package)
        builtin->updateTheme(context);
    // Iterates over a copy, since a window's onThemeChanged may open or close windows and change
    // the list. The lookup by id skips entries closed meanwhile, whose pointers must not be used;
    // windows opened during the loop are not called by it.
    const std::vector<tapplicationimpl::tWindowEntry> windows = a->windows;
    for (const auto& entry : windows) {
        if (findWindow2(entry.id))
            entry.window->onThemeChanged();
    }
    onThemeChanged(theme);
}

// ---- Windows.

int Application::showWindow(const char* layout, Window* parent, bool modal, bool showDark)
{
    Window* window = onCreateWindow(layout ? layout : "");
    if (!window)
        window = new Window(parent, 0, nullptr);
    Window* mainWindow = findMainWindow();
    // With no parent named, the main window becomes the owner. The last test keeps the main
    // window, which may be this very one, from being attached to itself.
    if (!parent && !window->getWindow() && mainWindow && mainWindow != window)
        window->attachToOwner(mainWindow);
    // The context has to be in place before load, which builds the layout with the window's
    // context.
    prepareResContext();
    window->impl()->setResContext(a->resContext);
    if (layout && *layout)
        window->load(layout, window->getResContext());
    if (modal) {
        // The loop's own hold leaves a window nobody referenced at 0 without
        // deleting it; this reference makes the window go once it closed.
        window->addRef();
        const int result = window->showModal(showDark);
        window->release();
        return result;
    }
    // A modeless show answers 1, while the modal branch above answers whatever showModal returned.
    window->show();
    return 1;
}

// Turns an id kept in a message back into a window, or null once that window has unregistered. It
// searches g_application, not this, so nothing is found during destruction.
Window* Application::findWindow2(int64_t windowId)
{
    if (!g_application)
        return nullptr;
    for (const auto& entry : g_application->a->windows) {
        if (entry.id == windowId)
            return entry.window;
    }
    MLOG(18, kTag, "Application::findWindow2():invalid winid:%d", static_cast<int>(windowId));
    return nullptr;
}

Window* Application::findMainWindow() const
{
    for (const auto& entry : a->windows) {
        if (entry.id == a->mainWindowId)
            return entry.window;
    }
    return nullptr;
}

void Application::registerWindow(Window* window)
{
    if (!window || a->quitting)
        return;
    a->windows.push_back({ window->getId(), window });
    // The first window registered becomes the main one. Emptying the list starts quit, which bars
    // further registration, so this does not pick a second main window later.
    if (a->windows.size() == 1)
        a->mainWindowId = window->getId();
}

void Application::unregisterWindow(Window* window)
{
    bool found = false;
    for (auto it = a->windows.begin(); it != a->windows.end(); ++it) {
        if (it->window == window) {
            a->windows.erase(it);
            found = true;
            break;
        }
    }
    if (!found) {
        // While quitting, a missing entry is expected, because the loop in quit may have erased it
        // already.
        if (!a->quitting)
            MLOG(17, kTag, "can not find win : %s", window ? window->toString().c_str() : "null");
        return;
    }
    // Losing the last window or the main one ends the application, even if other windows are still
    // open. During a quit the nested call returns at once.
    if (a->windows.empty() || (window && window->getId() == a->mainWindowId))
        quit(0);
}

int Application::windowCount() const
{
    return static_cast<int>(a->windows.size());
}

Window* Application::windowAt(int index) const
{
    return index >= 0 && index < windowCount() ? a->windows[static_cast<size_t>(index)].window : nullptr;
}

int64_t Application::getMainWindowId() const { return a->mainWindowId; }
bool Application::isQuitting() const { return a->quitting; }
bool Application::isInProcessMessage() const { return a->inProcessMessage; }
PlatformApplication* Application::getPlatformApplication() const { return a->platformApplication; }
uint32_t Application::postCount() const { return a->postCounter; }

void Application::quit(int returnCode)
{
    if (a->quitting)
        return;
    MLOG_SCOPE_F(19, kTag, "Application::quit", "returnCode:%d", returnCode);
    // Set before any window closes: unregisterWindow calls quit again when the main window goes,
    // and registerWindow must refuse windows created while closing.
    a->quitting = true;
    while (!a->windows.empty()) {
        Window* window = a->windows.front().window;
        window->close(true);
        // close normally takes the window off the list through unregisterWindow. If it is still in
        // front it is erased here, otherwise the loop would never end.
        if (!a->windows.empty() && a->windows.front().window == window)
            a->windows.erase(a->windows.begin());
    }
    if (a->platformApplication)
        a->platformApplication->quit(true, returnCode);
}

// ---- Posting and delivery.

int Application::postMessage(const Message& message, Window* window)
{
    // The heap copy travels through the platform queue as a number in lParam, so the caller's
    // message may die right after the call.
    Message* copy = new Message(message);
    if (window) {
        if (copy->winId == 0)
            copy->winId = static_cast<uint32_t>(window->getId());
        // A message addressed to window 7 but handed over with window 9 asserts here.
        if (static_cast<int>(copy->winId) != window->getId())
            ZASSERT_AT("Application::postMessage");
    } else if (static_cast<int>(copy->winId) > 0) {
        window = findWindow2(copy->winId);
    }
    // A pending copy is owned by a->pending, and the platform message merely wakes the loop. If
    // that post fails the copy is not freed below: it stays listed until the next
    // preTranslateMessage or the destructor.
    const bool pending = (copy->flags & MSGFLAG_PENDING) != 0;
    PlatformMessage platformMessage;
    platformMessage.code = pending ? kPendingMessageCode : kPostedMessageCode;
    platformMessage.lParam = reinterpret_cast<int64_t>(copy);
    if (pending)
        a->pending.push_back(copy);
    int result = 2;
    if (window && !window->getPlatformHandle()) {
        MLOG(17, kTag, "Application::postPlatformMessage(),destWinHandle is null.");
    } else if (a->platformApplication) {
        // Counts attempts, so a post the platform then refuses is included.
        ++a->postCounter;
        result = a->platformApplication->postMessage(window ? window->getPlatformHandle() : 0, platformMessage);
    }
    // Nothing reached the queue, so nobody else will free the copy or its runner.
    if (result != 0 && !pending) {
        delete copy->runner;
        delete copy;
    }
    return result;
}

bool Application::preTranslateMessage(uint32_t code, PlatformQueueMsg* message)
{
    // Pending messages run before whatever message has just arrived, not only when their own
    // wake-up comes. True from this method means the message was consumed.
    if (!a->pending.empty())
        processPendingMessages();
    // Just the wake-up: its copy is handled from the list, so lParam must not be touched here.
    if (code == kPendingMessageCode)
        return true;
    if (code != kPostedMessageCode || !message)
        return onPreTranslateMessage(message);
    Message* posted = reinterpret_cast<Message*>(message->message.lParam);
    if (!posted)
        return true;
    if (onPlatformClientHandleMessage(posted)) {
        delete posted;
        return true;
    }
    // A message for a window that is gone, or for the thread, that nobody
    // took: dropped here, since no window will free it.
    Window* window = posted->winId > 0 ? findWindow2(posted->winId) : nullptr;
    if (!window || !window->getPlatformHandle()) {
        MLOG(19, kTag, "Application::preTranslateMessage(),drop msg:%d,win:%d", static_cast<int>(posted->id),
            static_cast<int>(posted->winId));
        delete posted;
        return true;
    }
    // The copy is not deleted on this path; the window receives it through lParam and takes it
    // over.
    return window->onHandlePlatformWinMessage(window->getPlatformHandle(), code, message->message.wParam,
        message->message.lParam);
}

void Application::processPendingMessages()
{
    std::vector<Message*> moved;
    // The list is emptied before anything runs. A handler that posts another pending message fills
    // the new list, to be handled on a later pass, and a nested loop cannot run the same message
    // twice.
    moved.swap(a->pending);
    for (Message* message : moved) {
        // The application gets the first chance; the window sees only what it did not take.
        if (!onPlatformClientHandleMessage(message)) {
            if (Window* window = message->winId > 0 ? findWindow2(message->winId) : nullptr) {
                window->onMessage(*message);
            }
        }
        // Freed here in both cases, unlike a posted message that goes on to its window, so
        // onMessage must not keep the reference.
        delete message;
    }
}

// A message with a runner is always reported as taken, even when the runner is skipped because its
// window or view is gone. One without a runner goes to onPostedMessage, whose answer is passed on.
bool Application::onPlatformClientHandleMessage(Message* message)
{
    tMessageRunner* runner = message->runner;
    if (!runner)
        return onPostedMessage(*message);
    // From here the runner belongs to this method, which deletes it at the end whether it ran or
    // not.
    message->runner = nullptr;
    Window* window = nullptr;
    bool run = true;
    if (message->winId != 0) {
        window = findWindow2(message->winId);
        if (!window) {
            MLOG(19, kTag, "Application::onPlatformClientHandleMessage(),ignore msg.runner,win invalid:%d",
                static_cast<int>(message->winId));
            run = false;
        }
    }
    // The window's own id counts as a valid target. Without a window id there is nowhere to
    // search, so a message with winId 0 and viewId 5 runs unchecked.
    if (run && message->viewId != 0 && window) {
        const int viewId = static_cast<int>(message->viewId);
        const bool quiet = View::quietLookup();
        View::setQuietLookup(true);
        const bool found = viewId == window->getId() || window->findViewById(viewId, true);
        // Puts back the earlier setting instead of false, so a caller that had already turned it
        // on keeps it.
        View::setQuietLookup(quiet);
        if (!found) {
            MLOG(19, kTag, "Application::onPlatformClientHandleMessage(),ignore msg.runner,view invalid:%d,win:%s",
                viewId, window->toString().c_str());
            run = false;
        }
    }
    if (run) {
        const int cost = runMessageRunner(runner);
        // The time is only reported after the fact; a slow runner is not interrupted.
        if (cost > kSlowMessageMs)
            MLOG(18, kTag, "AppMsg:TooLong:runner:0x%x,%s,cost time:%d",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(runner)), message->text ? message->text : "",
                cost);
    }
    delete runner;
    return true;
}

} // namespace kelm
