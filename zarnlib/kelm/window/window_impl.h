#pragma once
// The private record of a Window: platform window, capture, focus and hover,
// hot keys, the pending layout and repaint requests and the placement of the
// window. Shared by the input side (window.cpp) and the paint and layout side
// (window_paint.cpp). UI thread only.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include "kelm/view/layertree.h"
#include "kelm/platform/platformmessage.h"
#include "kelm/core/rectint.h"
#include "kelm/window/window.h"
#include "zarn_common/twidestring.h"

namespace kelm {

class PlatformApplication;
class PlatformWindow;

struct twindowimpl {
    explicit twindowimpl(Window* owner) : window(owner) {}
    ~twindowimpl();
    twindowimpl(const twindowimpl&) = delete;
    twindowimpl& operator=(const twindowimpl&) = delete;

    // Makes the platform window on the first show; false when it could not
    // be made (the platform window object is then deleted).
    bool createWindowIfNeeded();
    // Where the window goes on the screen (or in its owner) for its
    // measured size, align bits and margins.
    RectInt computeWindowRect();

    // ---- Fields, in declaration order.
    bool created { false };
    bool layoutPending { false };
    bool invalidatePending { false };
    RectInt dirtyRect;
    bool wholeDirty { false };
    std::unique_ptr<PlatformWindow> platformWindow;
    bool closing { false };
    bool updatingPlatformRect { false };
    int modalResult { 0 };
    PlatformApplication* modalLoop { nullptr };
    // The owner a running modal loop disabled, found again by id.
    int modalOwnerId { 0 };
    TWideString title;
    View* captureView { nullptr };
    View* focusView { nullptr };
    int hoverViewId { -1 };
    int kind { Window::KIND_TOPLEVEL };
    RectInt windowRect;
    // What the platform window was last given or reported.
    RectInt platformRect;
    bool platformRectKnown { false };
    bool applyingPlatformChange { false };
    bool creatingPlatformWindow { false };
    bool inLayout { false };
    bool resizable { false };
    bool maximizeAtFirstShow { false };
    uint32_t modifierMask { 0 };
    PlatformHandle ownerHandle { 0 };
    PlatformHandle platformHandle { 0 };
    Window* window { nullptr };
    tWindowMessageFilter messageFilter { nullptr };
    void* messageFilterContext { nullptr };
    bool maximizing { false };
    bool restoring { false };
    // (modifier mask << 32) | key code to its handler; owned.
    std::unordered_map<uint64_t, tHotKeyHandler*> hotKeys;
    // Debug aid: a red frame around the indicated view and a hatch over the
    // window's background.
    bool componentIndicator { false };
    int indicatedViewId { 0 };
    // The window's layers: its root is the window view's content layer, its
    // repaint requests go to Window::invalidateWindow (window_paint.cpp).
    LayerTree layerTree;
    // Makes the window view's content layer once and gives it to the tree.
    void ensureRootLayer();
};

} // namespace kelm
