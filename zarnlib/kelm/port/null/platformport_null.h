#pragma once
// The headless port: real loops, windows and screens without a display, for
// tests. The test sets the screen (scale, monitors), drives the pump (one
// message, or until idle), reads what the framework asked of each window and
// injects mouse, wheel and key events through the window clients. The port
// also runs the "mainthread" task queue (it is the queue's pump) from its
// loops. UI thread only, except wakeUp and queueEvent.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "kelm/platform/platformapplication.h"
#include "kelm/platform/platformport.h"
#include "kelm/port/null/nullevent.h"
#include "kelm/core/rectint.h"
#include "zarn_common/tmainthreadpump.h"

namespace kelm {

class PlatformApplication_Null;
class PlatformWindow_Null;

class PlatformPort_Null : public PlatformPort, public zarn::tMainThreadPump {
public:
    struct tMonitor {
        RectInt rect;
        RectInt workArea;
    };

    // The process-wide null port (never destroyed); install it with
    // PlatformPort::setInstance.
    static PlatformPort_Null* instance();

    // PlatformPort
    TWideString getClipboardText() override;
    bool setClipboardText(const TWideString& text) override;
    PlatformWindow* createWindow(PlatformWindowClient* client) override;
    PlatformApplication* createApplication(PlatformApplicationClient* client) override;
    PlatformScreen* createScreen() override;
    bool beginDragFiles(TWideStrings& files, void* sourceData) override;
    BitmapPlatformDevice* createBitmapDevice(int width, int height, bool isOpaque) override;
    zarn::tMainThreadPump* mainThreadPump() override { return this; }

    // zarn::tMainThreadPump
    void startTimer(int periodMs) override;
    void stopTimer() override;
    void wakeUp() override;

    // Test side. Forgets queued events, cursor, clipboard and drag records and
    // restores one 1920 x 1080 monitor at scale 1 (windows stay).
    void reset();
    void setDpiScale(float scale);
    float getDpiScale() const { return m_scale; }
    // The first monitor is the primary one.
    void setMonitors(const std::vector<tMonitor>& monitors);
    const std::vector<tMonitor>& getMonitors() const { return m_monitors; }
    // Handles at most one message of the innermost live loop (a loop without
    // client when none lives); true when one was handled.
    bool pumpOne();
    // Pumps until nothing waits that is due now; answers the count handled.
    int pumpUntilIdle(int maxMessages = 100000);
    PlatformWindow_Null* findWindow(PlatformHandle handle) const;
    bool isTimerStarted() const { return m_timerStarted; }
    // The cursor last shown (a kind in 0..21) and how often a kind was loaded.
    int getCursorKind() const { return m_cursorKind; }
    int getCursorLoadCount(int kind) const;
    // Files of the last beginDragFiles, and how many drags ran.
    const std::vector<TWideString>& getDraggedFiles() const { return m_draggedFiles; }
    int getDragCount() const { return m_dragCount; }

    // Used by the null port's own objects.
    PlatformHandle addWindow(PlatformWindow_Null* window);
    void removeWindow(PlatformHandle handle);
    void queueEvent(const tNullEvent& event);
    bool peekEvent(tNullEvent& event);
    bool takeEvent(tNullEvent& event);
    bool hasPaintQueued(PlatformHandle window);
    void waitForEvents(int timeoutMs);
    bool showCursor(int kind);
    void addLoop(PlatformApplication_Null* loop);
    void removeLoop(PlatformApplication_Null* loop);

private:
    PlatformPort_Null();

    std::mutex m_lock; // guards m_events and m_woken
    std::condition_variable m_wake;
    std::deque<tNullEvent> m_events;
    bool m_woken { false };
    std::atomic<bool> m_timerStarted { false };

    float m_scale { 1.0f };
    std::vector<tMonitor> m_monitors;
    TWideString m_clipboard;
    std::map<PlatformHandle, PlatformWindow_Null*> m_windows;
    PlatformHandle m_nextHandle { 1 };
    std::vector<PlatformApplication_Null*> m_loops;
    int m_cursorKind { 0 };
    int m_cursorLoads[kCursorKindCount] {};
    std::vector<TWideString> m_draggedFiles;
    int m_dragCount { 0 };
};

} // namespace kelm
