#pragma once
// How a platform window reports to the framework; kelm::Window implements it.
// Coordinates are client pixels of the window unless said otherwise. Mouse
// flags: 0x1 Ctrl, 0x2 Shift, 0x10 left, 0x20 middle, 0x40 right button (an
// up event still names its button). Drag modifiers: 1 Ctrl, 2 Shift, 4 Alt.
// "handled" answers: true means the event was consumed.

#include <cstdint>
#include "kelm/platform/platformmessage.h"
#include "kelm/core/rectint.h"

namespace kelm {

// Bits of the key-data word of the key calls. Win32 kept the Ctrl and Shift
// state out of it (the framework asked the system); the ports put it here.
enum : uint32_t {
    kKeyDataExtended = 1u << 24,
    kKeyDataCtrl = 1u << 25,
    kKeyDataShift = 1u << 26,
    kKeyDataAlt = 1u << 29,
    kKeyDataRepeat = 1u << 30,
    kKeyDataUp = 1u << 31,
};

class Canvas;
class PlatformDragParams;
class PlatformDropFiles;
struct PlatformDropData;

class PlatformWindowClient {
public:
    // Offered every event the window passes on toward default handling
    // (posted messages to the window included); handled.
    virtual bool onHandlePlatformWinMessage(PlatformHandle window, uint32_t message, uint64_t wParam,
                                            int64_t lParam) = 0;
    // Where the input method's composition window goes (x and y used).
    virtual RectInt getImeCompositionRect() = 0;
    // The user asked to close: true lets the window hide and destroy itself.
    virtual bool onPlatformWinWillClose() = 0;
    // The platform window takes one reference when the native window is made.
    virtual void addRef() = 0;
    // The native window is gone (last call): the client drops that reference.
    virtual void onPlatformWinDestroy() = 0;
    virtual void onWinKillFocus() = 0;
    virtual void onWinSetFocus() = 0;
    virtual bool onPlatformWinActiveChanged(bool active) = 0;
    virtual void onPlatformAppActiveChanged(bool active) = 0;
    // delta: 120 per notch, positive away from the user.
    virtual bool onPlatformWinMouseWheel(int x, int y, int delta, uint32_t mouseFlags) = 0;
    virtual bool onWinContextMenu(int x, int y, uint32_t mouseFlags) = 0;
    // messageId: 516 left down, 517 middle down, 518 right down, 519-521
    // double clicks, 522 left up, 523 middle up, 524 right up, 525 move,
    // 527 leave.
    virtual bool onPlatformWinMouse(uint32_t messageId, int x, int y, uint32_t mouseFlags) = 0;
    // A character (UTF-16 unit).
    virtual bool onPlatformWinKeyPress(uint32_t charCode, uint32_t flags, uint32_t repeat) = 0;
    // virtualKey: the framework's virtual-key codes; keyData: the kKeyData
    // bits above.
    virtual bool onPlatformWinKeyUp(uint32_t virtualKey, uint32_t keyData) = 0;
    virtual bool onPlatformWinKeyDown(uint32_t virtualKey, uint32_t keyData) = 0;
    // The cursor over the client area needs setting; true when the client set it.
    virtual bool onPlatformWinSetCursor(int x, int y) = 0;
    virtual bool onPlatformWinPaste() = 0;
    // Sized or moved: owner-window coordinates when the window has an owner,
    // else screen coordinates.
    virtual void onDidPlatformWinRectChanged(int x, int y, int width, int height) = 0;
    virtual void onDidPlatformWinPosChanged(int x, int y) = 0;
    virtual void onPlatformWinMaximize() = 0;
    virtual void onPlatformWinRestore() = 0;
    virtual void onPlatformWinMinimize() = 0;
    // Lay out and draw the dirty part into the window canvas.
    virtual void onPlatformWinPaint(const RectInt& dirty) = 0;
    // x and y relative to the window; sourceData is the drag's own pointer
    // when the drag started in this process, else null.
    virtual bool onPlatformWinDropFiles(void* sourceData, PlatformDropFiles* files, int x, int y,
                                        uint32_t dragModifiers) = 0;
    virtual bool onPlatformWinDragOver(void* sourceData, PlatformDragParams* params, int x, int y,
                                       uint32_t dragModifiers) = 0;
    virtual bool onPlatformWinDragDrop(void* sourceData, PlatformDropData* data, int x, int y,
                                       uint32_t dragModifiers) = 0;
    // The canvas PlatformWindow::onPaint presents, or null.
    virtual Canvas* getPlatformCanvas() = 0;

protected:
    ~PlatformWindowClient() = default;
};

} // namespace kelm
