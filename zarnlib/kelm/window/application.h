#pragma once
// The single application object of the UI framework: registers the layout
// tags, keeps the list of live windows (the first one registered into an
// empty list is the main window), posts framework messages to windows
// through the platform loop and runs them when they come back, keeps the
// application's resource context and theme, and answers the "app." actions
// of layouts. It is the client of the platform loop. UI thread only.

#include <cstdint>
#include "kelm/core/object.h"
#include "kelm/platform/platformapplicationclient.h"
#include "kelm/core/tattrvalue.h"

namespace kelm {

class Message;
class PlatformApplication;
class ResContext;
class TAttrList;
class Theme;
class View;
class Window;
struct tapplicationimpl;

class Application : public Object, public PlatformApplicationClient {
public:
    // Binds the UI task queue to this thread, creates the platform loop,
    // registers the layout tags (once per process), installs the views'
    // hooks and posts the start message (613). Only one may exist.
    explicit Application(const char* themeName = nullptr);
    ~Application() override;

    int classId() const override { return CLASSID_APPLICATION; }
    const char* className() const override { return "Application"; }

    // The live application, or null.
    static Application* instance();

    // ---- Virtual operations, defaults in brackets.
    // The value reported for a name ("appName", "versiontext") [empty].
    virtual tAttrValue getResourceValue(const char* name, ResContext* context = nullptr);
    // "show", "showModal"; others are logged. Always true.
    virtual bool doCommand(View* sender, ResContext* context, const char* command, const char* arg1 = nullptr,
        const char* arg2 = nullptr, const char* arg3 = nullptr);
    // The assignment form of an "app." action: "theme" only.
    virtual bool setProperty(const char* name, const tAttrValue& value, ResContext* context);
    virtual void onAppActiveChanged(bool active) { (void)active; }
    // A posted message without runner; true when handled [613 calls onStarted].
    virtual bool onPostedMessage(Message& message);
    virtual bool onPreTranslateMessage(PlatformQueueMsg* message) { (void)message; return false; }
    // The window for a layout name [a plain top-level window].
    virtual Window* onCreateWindow(const char* layout);
    virtual void onStarted() {}
    virtual void onThemeChanged(TAttrList* theme) { (void)theme; }

    // "theme": resolves the value (everything but strings) and, when it is a
    // theme, switches to it; 1. Any other name: 0.
    int initAttr(const char* name, const tAttrValue& value, ResContext* context);

    // ---- Resources and theme.
    // The theme of the application's resource context (made on first use);
    // null without an application.
    static TAttrList* theme();
    // Makes the resource context once.
    void prepareResContext();
    ResContext* getResContext() const;
    // Applies a theme (null: the built-in default) and re-themes every window.
    void setTheme(TAttrList* theme);

    // ---- Windows.
    // Creates, loads and shows a window by layout name; 1 (the modal loop
    // comes later: a modal window is shown like any other).
    int showWindow(const char* layout, Window* parent, bool modal, bool showDark);
    // Null (logged) for an id that is not listed.
    static Window* findWindow2(int64_t windowId);
    void registerWindow(Window* window);
    void unregisterWindow(Window* window);
    int windowCount() const;
    Window* windowAt(int index) const;
    int64_t getMainWindowId() const;
    // The main window while it is listed, else null.
    Window* findMainWindow() const;
    bool isQuitting() const;
    bool isInProcessMessage() const;
    // Closes every window and ends the platform loop with the code.
    void quit(int returnCode);
    PlatformApplication* getPlatformApplication() const;

    // ---- Posting.
    // Posts a heap copy to the window (null: resolved from the message's
    // window id, else the thread). 0 posted, 2 not postable, else the
    // platform's error. Flag 0x4 keeps the copy pending.
    int postMessage(const Message& message, Window* window);
    // Runs one posted message (runner or onPostedMessage); true when handled.
    bool onPlatformClientHandleMessage(Message* message);
    void processPendingMessages();
    // Posts handed to the platform so far.
    uint32_t postCount() const;

    // ---- PlatformApplicationClient.
    bool onIdle() override { return false; }
    bool preTranslateMessage(uint32_t code, PlatformQueueMsg* message) override;

protected:
    tapplicationimpl* a { nullptr };
};

} // namespace kelm
