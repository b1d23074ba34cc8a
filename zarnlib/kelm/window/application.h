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
class tImage;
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

    // ---- Start.
    // Opens the application's package from the bytes of a zip archive (they
    // must outlive it), makes the resource context and reads app.xml; the
    // package's answer (a missing or broken app.xml is logged, not failed).
    bool initWithResourceData(const void* data, int size);
    // Reads app.xml: its "application" element names the start layout
    // ("start"), the theme ("theme") and the icon ("appicon"); the start
    // window is shown once per application. False when the file is missing
    // or does not parse.
    bool loadxml();
    const TAnsiString& getStartLayout() const;
    bool isStartWindowShown() const;
    // The application icon drawn at 64 x 64 from app.xml's "appicon", or
    // null; no new reference. The platform windows take it as their icon.
    tImage* getAppIcon() const;
    // The icon resource the program names; kept for ports that have one.
    void setIconResourceId(uint32_t id);
    uint32_t getIconResourceId() const;

    // ---- Resources and theme.
    // The theme of the application's resource context (made on first use);
    // null without an application.
    static TAttrList* theme();
    // Makes the resource context once.
    void prepareResContext();
    ResContext* getResContext() const;
    // Applies a theme (null: the built-in default) and re-themes both
    // packages and every window; the current theme changes nothing.
    void setTheme(TAttrList* theme);
    // The style of that name ("@kelm:style/theme.default" for null) as the
    // theme; the current name changes nothing.
    void setThemeByName(const char* name);
    const TAnsiString& getThemeName() const;

    // ---- Windows.
    // Creates, loads and shows a window by layout name. A window without
    // parent or owner belongs to the main window. Modal: runs its loop and
    // answers its result (showDark shades the owner meanwhile); else 1.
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
    // Closes every window and ends the platform loop with the code; once.
    void quit(int returnCode);
    // A nested pump for long work on the UI thread: handles queued messages
    // until none waits or something new is posted. True when it handled
    // one; a call from inside it returns true at once. Closes asked for
    // meanwhile wait for a later turn.
    bool processMessage();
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
