/*
 * Lets a test stand in for both clients of the platform layer. The window client turns callbacks
 * into tCall entries in one ordered list, while the application client collects message codes and
 * counts idle calls. A test chooses the answers beforehand through plain fields such as allowClose
 * and handles. Hooks such as onMouse run inside the callback, after the recording, so they can
 * quit a loop or draw. Afterwards count and last search the window client's list by name.
 */
#pragma once
// Window and application clients that record what a port tells them.

#include <functional>
#include <string>
#include <vector>

#include "kelm/platform/platformapplicationclient.h"
#include "kelm/platform/platformwindowclient.h"

namespace porttest {

// One callback, named by what, which also decides the meaning of the numbers. A rect call has
// width and height in a and b, x in c and y in flags; a paint call has x, y, width and height in
// that order.
struct tCall {
    std::string what;
    int a { 0 };
    int b { 0 };
    int c { 0 };
    uint32_t flags { 0 };
};

class recordingWindowClient : public kelm::PlatformWindowClient {
public:
    std::vector<tCall> calls;
    // Raised by addRef and lowered by onPlatformWinDestroy, so 0 after a destroy means the two
    // balance.
    int refs { 0 };
    bool allowClose { true };
    bool setsCursor { true };
    kelm::Canvas* canvas { nullptr };
    // Runs inside each mouse call, after it is recorded.
    std::function<void(const tCall&)> onMouse;
    std::function<void(const kelm::RectInt&)> onPaint;

    int count(const std::string& what) const
    {
        int n = 0;
        for (const tCall& call : calls)
            n += call.what == what;
        return n;
    }
    // Searches from the newest call back and gives null if there is none. The pointer leads into
    // calls, so don't keep it past the next recorded call.
    const tCall* last(const std::string& what) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->what == what)
                return &*it;
        return nullptr;
    }

    bool onHandlePlatformWinMessage(kelm::PlatformHandle, uint32_t message, uint64_t wParam, int64_t lParam) override
    {
        // The 64-bit parameters are cut to int, so a test has to use small values if it compares
        // them.
        calls.push_back({ "message", static_cast<int>(message), static_cast<int>(wParam), static_cast<int>(lParam) });
        return true;
    }
    kelm::RectInt getImeCompositionRect() override { return {}; }
    bool onPlatformWinWillClose() override
    {
        calls.push_back({ "willClose" });
        return allowClose;
    }
    void addRef() override { ++refs; }
    void onPlatformWinDestroy() override
    {
        --refs;
        calls.push_back({ "destroy" });
    }
    void onWinKillFocus() override { calls.push_back({ "killFocus" }); }
    void onWinSetFocus() override { calls.push_back({ "setFocus" }); }
    // Not recorded, so a change of activation leaves no trace in calls.
    bool onPlatformWinActiveChanged(bool active) override { return false; }
    void onPlatformAppActiveChanged(bool) override {}
    bool onPlatformWinMouseWheel(int x, int y, int delta, uint32_t flags) override
    {
        calls.push_back({ "wheel", x, y, delta, flags });
        return true;
    }
    bool onWinContextMenu(int x, int y, uint32_t flags) override
    {
        calls.push_back({ "contextMenu", x, y, 0, flags });
        return true;
    }
    bool onPlatformWinMouse(uint32_t id, int x, int y, uint32_t flags) override
    {
        calls.push_back({ "mouse", static_cast<int>(id), x, y, flags });
        // The hook gets a reference into calls. One that makes the window report something else
        // must copy what it needs first, since a new entry can move the list's storage.
        if (onMouse)
            onMouse(calls.back());
        return true;
    }
    bool onPlatformWinKeyPress(uint32_t ch, uint32_t flags, uint32_t repeat) override
    {
        calls.push_back({ "char", static_cast<int>(ch), static_cast<int>(repeat), 0, flags });
        return true;
    }
    bool onPlatformWinKeyUp(uint32_t key, uint32_t data) override
    {
        calls.push_back({ "keyUp", static_cast<int>(key), 0, 0, data });
        return true;
    }
    bool onPlatformWinKeyDown(uint32_t key, uint32_t data) override
    {
        calls.push_back({ "keyDown", static_cast<int>(key), 0, 0, data });
        return true;
    }
    bool onPlatformWinSetCursor(int x, int y) override
    {
        calls.push_back({ "setCursor", x, y });
        return setsCursor;
    }
    bool onPlatformWinPaste() override { return false; }
    void onDidPlatformWinRectChanged(int x, int y, int w, int h) override
    {
        calls.push_back({ "rect", w, h, x, static_cast<uint32_t>(y) });
    }
    void onDidPlatformWinPosChanged(int x, int y) override { calls.push_back({ "pos", x, y }); }
    void onPlatformWinMaximize() override {}
    void onPlatformWinRestore() override {}
    void onPlatformWinMinimize() override {}
    void onPlatformWinPaint(const kelm::RectInt& dirty) override
    {
        calls.push_back({ "paint", dirty.x, dirty.y, dirty.width, static_cast<uint32_t>(dirty.height) });
        if (onPaint)
            onPaint(dirty);
    }
    bool onPlatformWinDropFiles(void*, kelm::PlatformDropFiles*, int, int, uint32_t) override { return false; }
    bool onPlatformWinDragOver(void*, kelm::PlatformDragParams*, int, int, uint32_t) override { return false; }
    bool onPlatformWinDragDrop(void*, kelm::PlatformDropData*, int, int, uint32_t) override { return false; }
    kelm::Canvas* getPlatformCanvas() override { return canvas; }
};

class recordingAppClient : public kelm::PlatformApplicationClient {
public:
    std::vector<uint32_t> codes;
    int idleCalls { 0 };
    std::function<bool()> idle;
    // Answers true (handled) for the codes listed here.
    std::vector<uint32_t> handles;
    std::function<void(kelm::PlatformQueueMsg*)> onMessage;

    bool onIdle() override
    {
        // Counted before the hook runs, so idle sees 1 on its first call.
        ++idleCalls;
        return idle ? idle() : false;
    }
    bool preTranslateMessage(uint32_t code, kelm::PlatformQueueMsg* message) override
    {
        // The code is stored before onMessage and handles is read after it, so the hook can count
        // the current message and still change the answer for it.
        codes.push_back(code);
        if (onMessage)
            onMessage(message);
        for (uint32_t handled : handles)
            if (handled == code)
                return true;
        return false;
    }
};

} // namespace porttest
