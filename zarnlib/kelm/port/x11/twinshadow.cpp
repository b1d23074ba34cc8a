/*
 * Keeps a separate X window, filled from a shadow image, in step with the window that owns it. The
 * setters store the image reference and the insets, and mark m_updatePending when a shadow is
 * already on screen. createIfNeeded() makes the window without mapping it, and the owner's
 * configure, map and paint notices then choose between a plain move, an immediate Update() and one
 * left for the next paint. Update() loads the image on first use, draws the border parts off
 * screen, then places, maps, stacks and fills the window. The notices return at once while
 * m_window is 0, so they may arrive before creation.
 */
#include "kelm/port/x11/twinshadow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <memory>

#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "gk/matrix.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/graphics/timage.h"
#include "kelm/port/x11/bitmapplatformdevice_x11.h"
#include "kelm/port/x11/platformport_x11.h"
#include "kelm/port/x11/platformwindow_x11.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"

namespace kelm {

namespace {

const char* const kTag = "twinshadow";
bool s_compositorNoted = false; // UI thread only

} // namespace

tWinShadow::tWinShadow(PlatformPort_X11* port) : m_port(port)
{
    MLOG(20, kTag, "tWinShadow::tWinShadow,this:%p", static_cast<void*>(this));
}

// The port must still have its display here if a shadow window exists, because destroyWindow()
// frees the X resources through it.
tWinShadow::~tWinShadow()
{
    MLOG(20, kTag, "tWinShadow::~tWinShadow,this:%p", static_cast<void*>(this));
    destroyWindow();
    if (m_image)
        m_image->release();
}

void tWinShadow::resetCompositorNote() { s_compositorNoted = false; }

// For an owner at (100,50) sized 400x300 with insets 10,8,10,12 this gives (90,42) sized 420x320.
RectInt tWinShadow::shadowRect(const RectInt& owner, const tShadowInsets& insets)
{
    return RectInt { owner.x - insets.left, owner.y - insets.top, owner.width + insets.left + insets.right,
                     owner.height + insets.top + insets.bottom };
}

// Corners keep their size from source to destination, while edges stretch along one axis. With
// insets 10,8,10,12, a 420x320 destination and a 64x64 source, the top edge stretches a 44x8 strip
// to 400x8 and the left edge a 10x44 strip to 10x300. An edge whose destination has no length left
// between the corners is skipped.
void tWinShadow::forEachPart(const RectInt& d, const RectInt& s, const tShadowInsets& n,
                             const std::function<void(const RectInt&, const RectInt&)>& part)
{
    const int l = n.left;
    const int t = n.top;
    const int r = n.right;
    const int b = n.bottom;
    auto both = [&](int first, int second, const RectInt& dst, const RectInt& src) {
        if (first > 0 && second > 0)
            part(dst, src);
    };
    auto one = [&](int inset, const RectInt& dst, const RectInt& src) {
        if (inset > 0 && dst.width > 0 && dst.height > 0)
            part(dst, src);
    };
    both(l, t, RectInt { d.x, d.y, l, t }, RectInt { s.x, s.y, l, t });
    one(t, RectInt { d.x + l, d.y, d.width - l - r, t }, RectInt { s.x + l, s.y, s.width - l - r, t });
    both(r, t, RectInt { d.right() - r, d.y, r, t }, RectInt { s.right() - r, s.y, r, t });
    one(l, RectInt { d.x, d.y + t, l, d.height - t - b }, RectInt { s.x, s.y + t, l, s.height - t - b });
    one(r, RectInt { d.right() - r, d.y + t, r, d.height - t - b },
        RectInt { s.right() - r, s.y + t, r, s.height - t - b });
    both(l, b, RectInt { d.x, d.bottom() - b, l, b }, RectInt { s.x, s.bottom() - b, l, b });
    one(b, RectInt { d.x + l, d.bottom() - b, d.width - l - r, b },
        RectInt { s.x + l, s.bottom() - b, s.width - l - r, b });
    both(r, b, RectInt { d.right() - r, d.bottom() - b, r, b }, RectInt { s.right() - r, s.bottom() - b, r, b });
}

// Loading waits for the first Update(), so true means the reference was stored, not that the image
// exists. The context is kept as a bare pointer and has to stay valid until loadImage() has used
// it.
bool tWinShadow::SetImage(const char16_t* reference, ResContext* context)
{
    if (!reference)
        return false;
    m_reference = TWideString(reference);
    MLOG(19, kTag, "tWinShadow::SetImage,image:%s", m_reference.toUtf8().c_str());
    m_imageMode = true;
    m_switchedOn = true;
    m_context = context;
    // Without a visible shadow no mark is needed here: createIfNeeded() and onOwnerMapped() set it
    // themselves.
    if (m_window && m_shown)
        m_updatePending = true;
    return true;
}

bool tWinShadow::SetShadowCorner(const tShadowInsets& insets)
{
    if (insets.left < 0 || insets.top < 0 || insets.right < 0 || insets.bottom < 0)
        return false;
    // The insets count pixels of the image after density scaling, because Update() cuts the scaled
    // bitmap and sizes the window with the same numbers.
    m_insets = insets;
    MLOG(20, kTag, "tWinShadow::SetShadowCorner,corner:(%d,%d,%d,%d)", insets.left, insets.top, insets.right,
         insets.bottom);
    if (m_window && m_shown)
        m_updatePending = true;
    return true;
}

// Once, whatever the outcome; the image is scaled by the display density.
bool tWinShadow::loadImage()
{
    if (m_imageLoaded)
        return m_image && !m_image->isEmpty();
    // Set before the attempt, so a failed load is remembered too and later updates neither read
    // the source nor log the error again.
    m_imageLoaded = true;
    auto* image = new tImage();
    image->addRef();
    bool hasAlpha = false;
    TAnsiString reference = m_reference.toUtf8();
    bool loaded = false;
    // A leading '@' selects a resource, looked up in the context's resources or else the built-in
    // ones; other references are opened as file names.
    if (reference.c_str()[0] == '@') {
        Resources* resources = m_context && m_context->getResources() ? m_context->getResources()
                                                                       : Resources::builtinResources();
        tdatabuffer bytes = resources ? resources->getResourceData(reference.c_str()) : tdatabuffer();
        loaded = bytes.length > 0 && image->loadFromData(bytes.data, bytes.length, &hasAlpha, reference.c_str());
    } else {
        image->setFileName(reinterpret_cast<const char16_t*>(m_reference.c_str()));
        loaded = image->load(&hasAlpha);
    }
    if (!loaded) {
        MLOG(MLOG_ERROR, kTag, "tWinShadow:cannot load the shadow image %s.", reference.c_str());
        image->release();
        return false;
    }
    const float density = DisplayMetrics::instance().density;
    if (density != 1.0f) {
        gk::Matrix scale;
        scale.setScale(density, density);
        // The copy gets its reference before the original loses its own, so m_image ends up with
        // exactly one to release in the destructor. If no copy is made, the unscaled image is
        // used.
        if (tImage* scaled = image->createScaledCopy(scale)) {
            scaled->addRef();
            image->release();
            image = scaled;
        }
    }
    m_image = image;
    return true;
}

// Does nothing once a window exists, so it may be called repeatedly. When it stops for lack of a
// compositor or an ARGB visual, m_window stays 0 and a later call tries again.
void tWinShadow::createIfNeeded(PlatformWindow_X11* owner)
{
    if (!m_switchedOn || !m_imageMode || m_window || !owner->getHandle())
        return;
    MLOG_SCOPE_F(19, kTag, "tWinShadow::createIfNeeded", ",wnd:%lu", owner->getHandle());
    if (!m_port->hasCompositor()) {
        if (!s_compositorNoted) {
            s_compositorNoted = true;
            MLOG_W(kTag, "tWinShadow:no compositing manager,window shadows are off.");
        }
        return;
    }
    Visual* visual = static_cast<Visual*>(m_port->argbVisual());
    if (!visual)
        return;
    Display* display = m_port->display();
    ::Window root = DefaultRootWindow(display);
    // A window whose visual differs from its parent's needs a colormap made for that visual;
    // inheriting the root's would fail with BadMatch.
    m_colormap = XCreateColormap(display, root, visual, AllocNone);
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.colormap = m_colormap;
    // An explicit border pixel is required although the border is 0 wide: the default copies the
    // parent's border pixmap, which is a BadMatch when the depths differ.
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    // Only the size matters here, since Update() sets the real position before mapping. X rejects
    // a zero width or height, hence the minimum of 1 below.
    RectInt rect = shadowRect(RectInt { 0, 0, owner->getRect().width, owner->getRect().height }, m_insets);
    m_window = XCreateWindow(display, root, 0, 0, static_cast<unsigned>(std::max(1, rect.width)),
                             static_cast<unsigned>(std::max(1, rect.height)), 0, 32, InputOutput, visual,
                             CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixmap, &attributes);
    if (!m_window) {
        MLOG(MLOG_ERROR, kTag, "tWinShadow:cannot create the shadow window.");
        return;
    }
    MLOG(18, kTag, "shadowWinId:0x%lx", m_window);
    // Clicks pass through: the input region is empty.
    XShapeCombineRectangles(display, m_window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    // A GC only works with drawables of the depth it was created for, so it is made from the
    // 32-bit shadow window and not from the root.
    m_gc = XCreateGC(display, m_window, 0, nullptr);
    m_updatePending = true;
}

// Resets the handles to 0, so a second call does nothing and createIfNeeded() can build a new
// window. The loaded image is kept for it.
void tWinShadow::destroyWindow()
{
    if (!m_window)
        return;
    Display* display = m_port->display();
    if (m_gc)
        XFreeGC(display, static_cast<GC>(m_gc));
    XDestroyWindow(display, m_window);
    if (m_colormap)
        XFreeColormap(display, m_colormap);
    XFlush(display);
    m_gc = nullptr;
    m_window = 0;
    m_colormap = 0;
    m_shown = false;
}

void tWinShadow::onOwnerConfigured(PlatformWindow_X11* owner)
{
    if (!m_window)
        return;
    const RectInt rect = owner->getRect();
    // Compared with the size last drawn by Update(), not with the previous notice. After 400x300,
    // a change to 500x280 counts as grown because one side is larger, while 380x300 is only sized
    // and is redrawn at once.
    const bool grown = rect.width > m_lastWidth || rect.height > m_lastHeight;
    const bool sized = rect.width != m_lastWidth || rect.height != m_lastHeight;
    if (owner->isMaximized() || owner->isMinimized()) {
        if (m_shown) {
            XUnmapWindow(m_port->display(), m_window);
            m_shown = false;
        }
        return;
    }
    if (grown) {
        m_updatePending = true; // at the owner's next paint
    } else if (sized) {
        Update(owner);
    } else if (m_shown) {
        // A pure move keeps the pixels, so the window is only shifted. The position comes from
        // clientToScreen(); getRect() is used just for its size.
        PointInt origin { 0, 0 };
        owner->clientToScreen(origin);
        XMoveWindow(m_port->display(), m_window, origin.x - m_insets.left, origin.y - m_insets.top);
        restack(owner);
        XFlush(m_port->display());
    }
}

void tWinShadow::onOwnerMapped(PlatformWindow_X11* owner, bool mapped)
{
    if (!m_window)
        return;
    if (!mapped) {
        if (m_shown)
            XUnmapWindow(m_port->display(), m_window);
        m_shown = false;
        XFlush(m_port->display());
        return;
    }
    m_updatePending = true;
    if (owner->isMaximized() || owner->isMinimized())
        return;
    // A full update is needed because moves are not followed while the shadow is hidden, so its
    // old position may be stale.
    Update(owner);
}

void tWinShadow::onOwnerPainted(PlatformWindow_X11* owner)
{
    if (m_window && m_updatePending)
        Update(owner);
}

void tWinShadow::Update(PlatformWindow_X11* owner)
{
    MLOG_SCOPE(19, kTag, "tWinShadow::Update");
    // Cleared before anything can fail, so an update that cannot draw is not repeated at every
    // paint.
    m_updatePending = false;
    if (!m_window || !m_imageMode || !loadImage())
        return;
    const RectInt ownerRect = owner->getRect();
    // This is the size onOwnerConfigured() compares with to tell growth, shrinking and a pure move
    // apart.
    m_lastWidth = ownerRect.width;
    m_lastHeight = ownerRect.height;
    PointInt origin { 0, 0 };
    owner->clientToScreen(origin);
    const RectInt rect = shadowRect(RectInt { origin.x, origin.y, ownerRect.width, ownerRect.height }, m_insets);
    MLOG(20, kTag, "tWinShadow::Update,parentwinrect:%d,%d,%d,%d", origin.x, origin.y, ownerRect.width,
         ownerRect.height);
    if (rect.width <= 0 || rect.height <= 0)
        return;
    Display* display = m_port->display();
    std::unique_ptr<BitmapPlatformDevice_X11> device(
        BitmapPlatformDevice_X11::create(display, rect.width, rect.height, false));
    gk::Bitmap* image = m_image->getBitmap();
    if (!device || !image)
        return;
    {
        // The inner block ends the canvas before the device's bitmap is presented, and the flush
        // completes the drawing first.
        gk::Canvas canvas(device->bitmap());
        const RectInt source { 0, 0, image->width(), image->height() };
        forEachPart(RectInt { 0, 0, rect.width, rect.height }, source, m_insets,
                    [&](const RectInt& dst, const RectInt& src) {
                        const gk::Rect from { static_cast<float>(src.x), static_cast<float>(src.y),
                                              static_cast<float>(src.right()), static_cast<float>(src.bottom()) };
                        canvas.drawBitmapRect(*image, &from,
                                              gk::Rect { static_cast<float>(dst.x), static_cast<float>(dst.y),
                                                         static_cast<float>(dst.right()),
                                                         static_cast<float>(dst.bottom()) });
                    });
        canvas.flush();
    }
    // Placed before mapping, so the window does not first appear at the provisional position from
    // createIfNeeded().
    XMoveResizeWindow(display, m_window, rect.x, rect.y, static_cast<unsigned>(rect.width),
                      static_cast<unsigned>(rect.height));
    if (!m_shown) {
        XMapWindow(display, m_window);
        m_shown = true;
    }
    restack(owner);
    // Presented after mapping, because X discards what is drawn into an unmapped window that has
    // no backing store.
    device->present(m_window, m_gc, RectInt { 0, 0, rect.width, rect.height }, true);
    XFlush(display);
}

// Just below the owner (or the window manager's frame around it).
void tWinShadow::restack(PlatformWindow_X11* owner)
{
    Display* display = m_port->display();
    ::Window top = static_cast<::Window>(owner->getHandle());
    ::Window root = DefaultRootWindow(display);
    // Climbs until the parent is the root. Under a window manager that reparents, owner, frame,
    // root gives the frame. The shadow is a child of the root, and X accepts only a true sibling
    // as the stacking reference. If a query fails, the stacking is left as it is.
    for (;;) {
        ::Window rootReturn = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, top, &rootReturn, &parent, &children, &count))
            return;
        if (children)
            XFree(children);
        if (!parent || parent == root)
            break;
        top = parent;
    }
    XWindowChanges changes {};
    changes.sibling = top;
    changes.stack_mode = Below;
    XConfigureWindow(display, m_window, CWSibling | CWStackMode, &changes);
}

} // namespace kelm
