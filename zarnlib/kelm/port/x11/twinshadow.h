#pragma once
// The drop shadow of a frameless window: a second, click-through window on
// the 32-bit ARGB visual, override-redirect and stacked just below its owner,
// larger than the owner by the shadow image's corner insets and painted from
// the image as eight border parts without a middle (the owner covers it). It
// follows the owner's moves, sizes, maps and unmaps.
//
// Only a compositing manager turns the shadow's alpha into a shadow; without
// one (no owner of _NET_WM_CM_S<screen>, as in plain Xvfb) a shadow would be
// a black frame, so shadows are off then and say so once in the log.
// UI thread only.

#include <functional>

#include "kelm/core/rectint.h"
#include "zarn_common/twidestring.h"

namespace kelm {

class PlatformPort_X11;
class PlatformWindow_X11;
class ResContext;
class tImage;

// How far a shadow reaches beyond its owner on each side; also the sizes of
// the image's fixed border parts.
struct tShadowInsets {
    int left { 0 };
    int top { 0 };
    int right { 0 };
    int bottom { 0 };
    bool operator==(const tShadowInsets& other) const
    {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
};

class tWinShadow {
public:
    explicit tWinShadow(PlatformPort_X11* port);
    virtual ~tWinShadow();
    tWinShadow(const tWinShadow&) = delete;
    tWinShadow& operator=(const tWinShadow&) = delete;

    // The "shadow" property: switched on with an image reference ("@kelm:
    // drawable/shadow.png", a package path or a file), resolved in the
    // context (not owned; null: the built-in package). A null reference
    // changes nothing and answers false. The image is loaded once.
    bool SetImage(const char16_t* reference, ResContext* context);
    // Any negative inset is refused (false) and the old insets stay.
    bool SetShadowCorner(const tShadowInsets& insets);
    const tShadowInsets& getInsets() const { return m_insets; }
    void setSwitchedOn(bool on) { m_switchedOn = on; }
    bool isSwitchedOn() const { return m_switchedOn; }
    // The shadow window, 0 when there is none.
    unsigned long getWindow() const { return m_window; }
    bool isShown() const { return m_shown; }

    // The owner's side: its first show makes the shadow window when the
    // shadow is switched on, has an image and a compositor runs.
    void createIfNeeded(PlatformWindow_X11* owner);
    void destroyWindow();
    void onOwnerConfigured(PlatformWindow_X11* owner);
    void onOwnerMapped(PlatformWindow_X11* owner, bool mapped);
    // A grown owner redraws its shadow only once it has painted its new
    // size, so the shadow never shows around an owner not yet grown.
    void onOwnerPainted(PlatformWindow_X11* owner);
    // Redraws and places the shadow window.
    void Update(PlatformWindow_X11* owner);

    // The shadow window's rectangle around an owner's.
    static RectInt shadowRect(const RectInt& owner, const tShadowInsets& insets);
    // The eight border parts of a nine-part image drawn over `destination`
    // from `source` (top-left, top, top-right, left, right, bottom-left,
    // bottom, bottom-right); a corner needs both its insets above 0, an edge
    // its own. The middle is never drawn.
    static void forEachPart(const RectInt& destination, const RectInt& source, const tShadowInsets& insets,
                            const std::function<void(const RectInt& destination, const RectInt& source)>& part);
    // Logs once that shadows are off without a compositor; tests reset it.
    static void resetCompositorNote();

private:
    bool loadImage();
    void restack(PlatformWindow_X11* owner);

    PlatformPort_X11* m_port { nullptr };
    unsigned long m_window { 0 };
    unsigned long m_colormap { 0 };
    void* m_gc { nullptr };
    bool m_switchedOn { false };
    bool m_imageMode { false };
    bool m_imageLoaded { false };
    bool m_shown { false };
    bool m_updatePending { false };
    int m_lastWidth { 0 };
    int m_lastHeight { 0 };
    TWideString m_reference;
    ResContext* m_context { nullptr };
    tImage* m_image { nullptr }; // one reference held
    tShadowInsets m_insets;
};

} // namespace kelm
