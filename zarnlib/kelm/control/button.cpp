// Button: properties, hover and press feedback, hot keys, the Enter key, the
// drop view and its indicator. PushButton, RadioButton and CheckBox follow.

#include "kelm/control/button.h"

#include <cctype>
#include <memory>
#include <string>
#include "kelm/control/buttongroup.h"
#include "kelm/graphics/canvas.h"
#include "kelm/graphics/timage.h"
#include "kelm/resource/propertylist.h"
#include "kelm/view/tviewbindings.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/window/window.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistrings.h"

namespace kelm {

namespace {

// Turns keys, pointer moves and clicks into button behaviour on top of a text view. onClickBefore
// opens the named drop view when the style, the enable flag and the pointer's place allow it, and
// otherwise leaves the click to TextView. Hot keys stay in the window's table and post a click
// message to the button found by its id. The drop-down state and the key sit in one private struct
// that clicking, measuring and painting share, so it has to exist before properties are applied.
// Changes of the control states decide whether hover and press need an alpha effect. The latching
// classes switch their state first and pass the click on afterwards.
const char* const kTag = "kl.button";
constexpr int kEnterKey = 13;
constexpr int kSpaceKey = 32;

tAttrValue boolValue(bool on)
{
    tAttrValue value;
    value.setInt(TYPE_INT_BOOLEAN, on ? 1 : 0);
    return value;
}

// Resolves the value in place, so the caller's value changes too. Whatever does not resolve to the
// integer class reads as false.
bool readBool(tAttrValue& value, ResContext* context)
{
    value.resolve(context, ACCEPT_BOOLEAN);
    return value.isIntClass() && value.intValue() != 0;
}

// The class is checked before the cast, so a view that is detached, or whose root is another kind
// of view, gives null.
Window* windowOf(View* view)
{
    View* window = view ? view->getWindow() : nullptr;
    return window && window->isKindOf(CLASSID_WINDOW) ? static_cast<Window*>(window) : nullptr;
}

// Returns the pointer it was given, not a second object. The host becomes the callback, which
// dropDrawable later compares before clearing it.
Drawable* privateCopy(Drawable* drawable, View* host)
{
    if (!drawable)
        return nullptr;
    drawable->mutate();
    drawable->setCallback(host);
    return drawable;
}

// The callback is cleared only while it is still this host, so a drawable that has since been
// handed to another host keeps its new one.
void dropDrawable(Drawable*& slot, View* host)
{
    if (slot && slot->getCallback() == host)
        slot->setCallback(nullptr);
    releaseObject(slot);
    slot = nullptr;
}

} // namespace

// The drop-down indicator and the drop view's name.
struct tdropindicator {
    Drawable* indicator { nullptr };   // counted
    Drawable* indicatorOver { nullptr };   // counted
    RectInt rect;   // button coordinates
    // Follows the pointer in onMouseMove and is cleared when the button loses its hovered state.
    // In the dropList style it decides whether a click opens the drop view.
    bool mouseOver { false };
    // Looked up in the window at click time, so the drop view may be created after the button.
    // While empty, clicks stay ordinary ones.
    TAnsiString dropViewName;
};

struct tbuttonimpl {
    explicit tbuttonimpl(Button* button) : owner(button) {}
    ~tbuttonimpl()
    {
        if (dropInfo) {
            dropDrawable(dropInfo->indicator, owner);
            dropDrawable(dropInfo->indicatorOver, owner);
        }
    }

    // Created on first need and not replaced afterwards, so the reference stays good as long as
    // the button lives. Readers that do not come through here have to test dropInfo for null.
    tdropindicator& ensureDropInfo()
    {
        if (!dropInfo)
            dropInfo = std::make_unique<tdropindicator>();
        return *dropInfo;
    }
    // A normal button can still open a drop view by click; it just shows no indicator and reserves
    // no width for one.
    bool showsIndicator() const { return owner->getButtonStyle() != Button::STYLE_NORMAL && dropListEnabled; }
    // Loads the theme's indicators when none is set, and places them.
    void ensureIndicator()
    {
        if (!showsIndicator())
            return;
        tdropindicator& info = ensureDropInfo();
        // A drawable set through the dropIndicator property suppresses both theme drawables, the
        // hover one included. The two are loaded together or not at all.
        if (!info.indicator) {
            ResContext* context = owner->getResContext();
            tAttrValue normal("?dropListIndicator");
            info.indicator = privateCopy(normal.asDrawableResolved(context), owner);
            tAttrValue over("?dropListIndicatorOver");
            info.indicatorOver = privateCopy(over.asDrawableResolved(context), owner);
            // The drawable arrives with a state of its own; without this its first picture could
            // differ from the button's.
            if (info.indicator)
                info.indicator->setState(owner->getControlStates());
        }
        placeIndicator();
    }
    // 0 stands for no indicator, and drawing and measuring take it as no room to reserve.
    int indicatorWidth() const
    {
        return dropInfo && dropInfo->indicator ? dropInfo->indicator->getIntrinsicWidth() : 0;
    }
    void placeIndicator()
    {
        if (!dropInfo || !dropInfo->indicator)
            return;
        const RectInt& r = owner->getRect();
        const int width = indicatorWidth();
        // Flush with the right edge and as high as the button: one of 100 by 24 with an indicator
        // 16 wide gives x 84, y 0, width 16, height 24. It has to be recomputed when the button's
        // size or the drawable changes.
        dropInfo->rect = RectInt { r.width - width, 0, width, r.height };
    }
    // Takes the key of this button out of the window it was registered in.
    void unregisterHotKey()
    {
        if (!registered)
            return;
        // Cleared even when no window is found below, so a later call does not try again with a
        // stale key.
        registered = false;
        // Uses the pair noted at registration: parseHotKeys has already overwritten hotKeyCode and
        // hotKeyMods when it gets here.
        if (Window* window = windowOf(owner))
            window->unregisterHotKey(static_cast<uint32_t>(registeredCode), static_cast<uint32_t>(registeredMods));
    }
    // The handler finds the button by its id when it runs: the button may be
    // gone by then while the key stays in a window's table.
    void registerHotKey(Window* window, bool consume)
    {
        // Comes before the early return, so a null window or an empty key still removes the old
        // registration. That also keeps a button to one key at a time.
        unregisterHotKey();
        if (!window || (hotKeyCode == 0 && hotKeyMods == 0))
            return;
        const int id = owner->getId();
        window->registerHotKey(static_cast<uint32_t>(hotKeyCode), static_cast<uint32_t>(hotKeyMods),
            [id, consume](View* target, const tKeyNotifyParams* key) {
                // Acts on release; the press only gives the agreed answer.
                if (!key || key->down)
                    return consume;
                // The state is checked when the key comes, not when it was registered: the button
                // may have been hidden or disabled since, or the id may now belong to another kind
                // of view.
                View* found = target ? target->findViewById(id, true) : nullptr;
                if (!found || !found->isKindOf(CLASSID_BUTTON) || !found->isEnabled()
                    || found->getVisibility() != VISIBILITY_SHOWN)
                    return consume;
                // Posted as a message instead of calling the button from inside the window's key
                // handling. The 0x10 is the value the Enter key passes as key flags.
                Message click(MSG_CLICK, 0, 0);
                click.flags = MSGFLAG_PATH;
                click.params[2] = 0x10;
                click.params[3] = id;
                found->postMessage(click);
                return consume;
            });
        registered = true;
        // Kept apart from the wanted key, so the entry can still be found in the table after new
        // text has been parsed.
        registeredCode = hotKeyCode;
        registeredMods = hotKeyMods;
    }

    Button* owner { nullptr };
    std::unique_ptr<tdropindicator> dropInfo;
    // On by default, so the style alone brings up the indicator until setDropListEnabled(false).
    bool dropListEnabled { true };
    // The wanted key; with both fields 0 there is none. A modifier alone counts as a key.
    int hotKeyCode { 0 };
    int hotKeyMods { 0 };   // 1 ctrl, 2 shift, 4 alt
    // The key as it stands in the window's table, while it does.
    bool registered { false };
    int registeredCode { 0 };
    int registeredMods { 0 };
    Button::tDropViewBefore m_onDropViewBeforeCallback;
    Button::tDropViewItemClick dropViewItemClick;
};

// ---- Button.

Button::Button(ResContext* context) : TextView(nullptr)
{
    // TextView is given no context, and properties are applied at the very end: their handlers use
    // b, and a virtual call made from the base constructor would not reach Button's overrides.
    b = new tbuttonimpl(this);
    m_image = new tImage();
    m_image->addRef();
    m_clickable = true;
    impl()->controlStates = setControlState(impl()->controlStates, STATE_FOCUSABLE, true);
    impl()->autoEffect = true;
    if (context)
        initWithResContext(context);
}

Button::~Button()
{
    // Must come before b is deleted, as the registered key is stored there. Deleting b in turn
    // needs the button still alive, because its destructor compares the drawables' callbacks with
    // the owner.
    b->unregisterHotKey();
    delete b;
    b = nullptr;
    releaseObject(m_image);
    m_image = nullptr;
}

void Button::onInitPropertyList(PropertyList* list)
{
    // The flag lets the list be filled again without declaring these properties twice. It is set
    // in onPropertiesDeclared, not here, so both blocks of this method see the same value.
    if (!m_buttonPropertiesDeclared) {
        list->addProperty("normalImage", PROPTYPE_IMAGE, &m_image);
        Property* style = list->addEnumProperty("buttonStyle", PROPTYPE_ENUM, &m_buttonStyle, 4);
        // Another style can add or remove the indicator, which changes the measured width as well
        // as the picture.
        style->setAfterApply([this](ResContext*, Component*, Property*, const char*, tAttrValue&, void*) {
            b->ensureIndicator();
            markNeedsMeasure(true);
            requestLayout();
        });
        style->addEnumValue(STYLE_NORMAL, "bsNormal", false);
        style->addEnumValue(STYLE_DROPLIST, "dropList", false);
        style->addEnumValue(STYLE_DROPLIST_ONLY, "dropListOnly", false);
        list->addProperty("dropIndicator", PROPTYPE_VALUE, nullptr, tAttrValue(),
            [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
                tdropindicator& info = b->ensureDropInfo();
                Drawable* drawable = privateCopy(value.asDrawableResolved(context), this);
                dropDrawable(info.indicator, this);
                info.indicator = drawable;
                if (drawable)
                    drawable->setState(getControlStates());
                b->placeIndicator();
                return PARSE_HANDLED;
            });
        list->addProperty("dropView", PROPTYPE_VALUE, nullptr, tAttrValue(),
            [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
                setDropView(value.readText(context).c_str());
                // setDropView has just created dropInfo, so it can be used without a test. An
                // empty name leaves the enable flag as it was.
                if (!b->dropInfo->dropViewName.isEmpty())
                    setDropListEnabled(true);
                return PARSE_HANDLED;
            });
        list->addProperty("hotKeys", PROPTYPE_VALUE, nullptr, tAttrValue(),
            [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
                return parseHotKeys(value.readText(context).c_str()) == 1 ? PARSE_HANDLED : PARSE_REFUSED;
            });
    }
    TextView::onInitPropertyList(list);
    if (!m_buttonPropertiesDeclared) {
        // Buttons are clickable unless said otherwise.
        if (Property* clickable = list->findProperty("clickable"))
            list->registerProperty(new Property("clickable", PROPTYPE_BOOL, clickable->member(), boolValue(true),
                nullptr, clickable->flags()));
    }
}

void Button::onPropertiesDeclared()
{
    m_buttonPropertiesDeclared = true;
    TextView::onPropertiesDeclared();
}

bool Button::arePropertiesDeclared()
{
    // Each class adds its own flag to the base's answer, so a list filled while only the base part
    // existed does not count as complete for a derived class.
    return m_buttonPropertiesDeclared && TextView::arePropertiesDeclared();
}

std::vector<TAnsiString> Button::getDefaultStyleNames()
{
    return { TAnsiString("kelm:viewStyle"), TAnsiString("kelm:buttonStyle") };
}

// ---- Hot keys.

int Button::parseHotKeys(const char* text)
{
    // Both are reset first, so text that fails to parse leaves no key behind, not the previous
    // one.
    b->hotKeyCode = 0;
    b->hotKeyMods = 0;
    // Commas and plus signs both separate. "Ctrl+Shift+S" gives the modifiers 1 | 2 = 3 and the
    // code 83, the capital S.
    TAnsiStrings parts(text ? text : "", ",+");
    for (int i = 0; i < parts.count(); ++i) {
        TAnsiString part = parts[i];
        part.trim();
        if (part.isEmpty())
            continue;
        std::string upper = part.c_str();
        // The cast matters: toupper is undefined for negative values, which a signed char gives
        // for bytes above 127.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper == "CTRL")
            b->hotKeyMods |= 1;
        else if (upper == "ALT")
            b->hotKeyMods |= 4;
        else if (upper == "SHIFT")
            b->hotKeyMods |= 2;
        else if (upper == "SPACE")
            b->hotKeyCode = kSpaceKey;
        else
            b->hotKeyCode = static_cast<unsigned char>(upper[0]);
    }
    // Reached with empty text or nothing but separators. The old key is taken out of the window
    // too, so it does not outlive the text that set it.
    if (b->hotKeyCode == 0 && b->hotKeyMods == 0) {
        MLOG(MLOG_ERROR, kTag, "invalid hot keys:%s", text ? text : "");
        b->unregisterHotKey();
        return 2;
    }
    Window* window = windowOf(this);
    // Without a live window the key is only remembered; onDidAttachWindow registers it later.
    if (window && !window->impl()->dying)
        b->registerHotKey(window, false);
    else
        b->unregisterHotKey();
    return 1;
}

int Button::getHotKeyCode() const
{
    return b->hotKeyCode;
}

int Button::getHotKeyMods() const
{
    return b->hotKeyMods;
}

void Button::onDidAttachWindow(View* window)
{
    TextView::onDidAttachWindow(window);
    // Picks up keys parsed before there was a window. If the root is not a Window, null is passed,
    // which only removes an older registration.
    if (b->hotKeyCode != 0 || b->hotKeyMods != 0)
        b->registerHotKey(window && window->isKindOf(CLASSID_WINDOW) ? static_cast<Window*>(window) : nullptr, true);
}

void Button::onWillDetachWindow(View* window)
{
    // Before the base call, because unregistering finds the window through the button's own link
    // to it.
    b->unregisterHotKey();
    TextView::onWillDetachWindow(window);
}

// ---- Messages: the Enter key and the drop indicator's hover.

bool Button::onMessage(Message& message)
{
    if (message.id == MSG_KEY) {
        const auto* key = reinterpret_cast<const tKeyNotifyParams*>(message.params[0]);
        // Enter clicks on release, and only with keyDown set. With any of the three low modifier
        // bits on, the key is left to TextView.
        if (key && key->keyCode == kEnterKey && !key->down && (key->modifiers & 7) == 0 && isEnabled()
            && getVisibility() == VISIBILITY_SHOWN && impl()->keyDown) {
            // Enters the same path that can open the drop view. The point 0, 0 does not choose the
            // indicator: in the dropList style Enter opens the view only while the pointer rests
            // on it. The key counts as handled whatever the click answers.
            onClickBefore(0x10, 0, 0);
            return true;
        }
    }
    return TextView::onMessage(message);
}

bool Button::onMouseMove(uint32_t keyFlags, int x, int y)
{
    if (m_buttonStyle == STYLE_DROPLIST && b->dropInfo && b->dropInfo->indicator) {
        tdropindicator& info = *b->dropInfo;
        const RectInt& r = info.rect;
        // The right and bottom edges are outside: with x 84 and width 16, the columns 84 to 99 hit
        // and 100 does not.
        const bool over = x - r.x >= 0 && x - r.x < r.width && y - r.y >= 0 && y - r.y < r.height;
        if (over && info.indicatorOver)
            info.indicatorOver->setState(setControlState(getControlStates(), STATE_HOVERED, true));
        // Repaints only when the pointer crosses the indicator's edge, not on each move.
        if (over != info.mouseOver) {
            info.mouseOver = over;
            invalidate();
        }
    }
    return TextView::onMouseMove(keyFlags, x, y);
}

// ---- Clicks and the drop view.

bool Button::onDropViewBefore(View*)
{
    return false;
}

void Button::setDropView(const char* name)
{
    // A null name is stored as an empty one, which turns opening off without touching the enable
    // flag.
    b->ensureDropInfo().dropViewName = name ? name : "";
    invalidate();
}

void Button::setDropListEnabled(bool enabled)
{
    if (enabled == b->dropListEnabled)
        return;
    b->dropListEnabled = enabled;
    if (b->dropInfo && b->dropInfo->indicatorOver) {
        Drawable* over = b->dropInfo->indicatorOver;
        // The hover drawable carries its own enabled bit between paintings, so it is adjusted
        // here; the normal one takes the button's states when drawn.
        if (over->setState(setControlState(over->getState(), STATE_ENABLED, enabled)))
            invalidate();
    }
    // Loads the drawables if enabling has made the indicator visible. When disabling it returns at
    // once and they stay loaded. Either way the width changes, hence the new layout.
    b->ensureIndicator();
    markNeedsMeasure(true);
    requestLayout();
}

bool Button::isDropListEnabled() const
{
    return b->dropListEnabled;
}

void Button::setOnDropViewBeforeCallback(tDropViewBefore callback)
{
    b->m_onDropViewBeforeCallback = std::move(callback);
}

void Button::setOnDropViewItemClick(tDropViewItemClick callback)
{
    b->dropViewItemClick = std::move(callback);
}

bool Button::onClickBefore(uint32_t keyFlags, int x, int y)
{
    MLOG(19, kTag, "Button::onClickBefore this:%s", toString().c_str());
    tdropindicator* info = b->dropInfo.get();
    // In the normal and dropListOnly styles the whole button opens the view. In dropList only the
    // indicator does, so a click on the text stays an ordinary one.
    const bool opens = info && b->dropListEnabled && !info->dropViewName.isEmpty()
        && (m_buttonStyle == STYLE_NORMAL || m_buttonStyle == STYLE_DROPLIST_ONLY
            || (m_buttonStyle == STYLE_DROPLIST && info->mouseOver));
    View* window = getWindow();
    View* dropView = nullptr;
    if (opens && window) {
        // The switch is static and so shared with other lookups; the value found is put back, not
        // simply false, in case a caller had already set it.
        const bool quiet = View::quietLookup();
        View::setQuietLookup(true);
        dropView = window->findViewByName(info->dropViewName.c_str(), true);
        View::setQuietLookup(quiet);
    }
    // A name that matches no view falls back to the ordinary click, so the button does not go
    // dead.
    if (!dropView)
        return TextView::onClickBefore(keyFlags, x, y);
    // The hooks and callbacks below run other code that may let go of either view while this
    // method still uses both.
    tViewHold holdSelf(this);
    tViewHold holdDrop(dropView);
    Object* source = nullptr;
    // One drop view can serve several buttons. It is tied anew only when it does not already hang
    // on this one: its right edge to the button's right edge, its top to the button's bottom.
    if (!(ViewBindings::findConstrait(dropView, TAnsiString("winRight"), &source) && source == this)) {
        ViewBindings::addConstrait(dropView, TAnsiString("winRight"), this, TAnsiString("winRight"), 0, tAttrValue());
        ViewBindings::addConstrait(dropView, TAnsiString("winTop"), this, TAnsiString("winBottom"), 0, tAttrValue());
    }
    // Asked after the view is tied to the button, so a hook sees it already bound. True from
    // either hook ends the click here, with nothing shown and no listener added.
    if (onDropViewBefore(dropView))
        return true;
    if (b->m_onDropViewBeforeCallback && b->m_onDropViewBeforeCallback(*this, *dropView)) {
        MLOG(20, kTag, "m_onDropViewBeforeCallback handled,so ignore popupmenu.");
        return true;
    }
    // The ids are built from the button's name, "open" giving "open.click" and "open.hide", so
    // each can later be removed by name.
    TAnsiString clickId(getName());
    clickId += ".click";
    if (b->dropViewItemClick)
        dropView->setOnClickListener(b->dropViewItemClick, clickId.c_str());
    else
        dropView->unregisterNotifyById("vc", clickId.c_str());
    TAnsiString hideId(getName());
    hideId += ".hide";
    // The handler below keeps the id and the text, not the button itself, which may be gone by the
    // time the drop view hides.
    const int buttonId = getId();
    dropView->registerNotify(
        "vv",
        [buttonId, clickId](View* drop, int64_t) {
            // Showing the view is reported here as well; only hiding cleans up.
            if (drop->getVisibility() == VISIBILITY_SHOWN)
                return;
            drop->unregisterNotifyById("vc", clickId.c_str());
            View* window = drop->getWindow();
            View* button = window ? window->findViewById(buttonId, true) : nullptr;
            Object* bound = nullptr;
            // Another button may have taken over the drop view meanwhile. Its constraints must
            // stay, so they are removed only while still bound to this button.
            if (button && ViewBindings::findConstrait(drop, TAnsiString("winRight"), &bound) && bound == button) {
                ViewBindings::removeConstrait(drop, TAnsiString("winRight"));
                ViewBindings::removeConstrait(drop, TAnsiString("winTop"));
            }
        },
        hideId.c_str());
    // Last, so the listeners are in place before the view can be clicked or hidden.
    dropView->show();
    return true;
}

// ---- Feedback and drawing.

int Button::getStateAlpha()
{
    if (!impl()->autoEffect)
        return 255;
    const int base = TextView::getStateAlpha();
    // An alpha already lowered by the base class wins, and a button that cannot be clicked gives
    // no hover feedback.
    if (base != 255 || !m_clickable || !isEnabled())
        return base;
    const tControlStatesMask states = getControlStates();
    // Tested before hover because a pressed button is usually hovered too: pressing brings it from
    // 191 back to 255, and that jump is the feedback.
    if (m_pressEffect && isControlStateOn(states, STATE_PRESSED))
        return base;
    if (m_hoverEffect && isControlStateOn(states, STATE_HOVERED))
        return 191;
    return 255;
}

void Button::updateEffects()
{
    // Starts from "the alpha effect is needed" and clears each flag once something visible shows
    // that state itself. A background that reacts to hover only leaves hover false and press true.
    m_hoverEffect = true;
    m_pressEffect = true;
    const tControlStatesMask hovered = stateOnBits(STATE_HOVERED);
    const tControlStatesMask pressed = stateOnBits(STATE_PRESSED);
    // Colour counts only if there is text to show it and more than one entry to choose from.
    if (!getText().isEmpty() && m_textColor.items().size() >= 2) {
        ResContext* context = getResContext();
        const uint32_t normal = tviewimpl::colorForStates(m_textColor, 0, context);
        if (tviewimpl::colorForStates(m_textColor, hovered, context) != normal)
            m_hoverEffect = false;
        if (tviewimpl::colorForStates(m_textColor, pressed, context) != normal)
            m_pressEffect = false;
    }
    Drawable* drawables[] = { getBackground(), getDrawable(DRAWABLE_LEFT), getDrawable(DRAWABLE_RIGHT),
        getDrawable(DRAWABLE_TOP), getDrawable(DRAWABLE_BOTTOM), getDrawable(DRAWABLE_CENTER) };
    for (Drawable* drawable : drawables) {
        // Nothing is left to find out once both flags are cleared.
        if (!m_hoverEffect && !m_pressEffect)
            break;
        if (!drawable)
            continue;
        if (drawable->isStateful(hovered))
            m_hoverEffect = false;
        if (drawable->isStateful(pressed))
            m_pressEffect = false;
    }
}

void Button::onDidControlStatesChanged()
{
    TextView::onDidControlStatesChanged();
    const tControlStatesMask states = getControlStates();
    if (b->dropInfo) {
        tdropindicator& info = *b->dropInfo;
        // Once the pointer leaves the button, onMouseMove cannot be relied on to clear this; left
        // set, a later click could open the drop view with the pointer elsewhere.
        if (!isControlStateOn(states, STATE_HOVERED))
            info.mouseOver = false;
        if (info.indicator && info.indicator->setState(states))
            invalidate();
    }
    if (!impl()->autoEffect)
        return;
    // Worked out again on each change, as text, colours or drawables may have been replaced since
    // the last one.
    updateEffects();
    if (isEnabled() && (m_hoverEffect || m_pressEffect))
        invalidate();
}

void Button::drawFocusFrame(Canvas& canvas)
{
    const tControlStatesMask states = getControlStates();
    Drawable* background = getBackground();
    if (!isControlStateOn(states, STATE_FOCUSED) || (background && background->isStateful(stateOnBits(STATE_FOCUSED))))
        return;
    // Check boxes and radio buttons have no background of their own to show
    // the focus: a dotted frame in the text colour, at half strength.
    const RectInt& r = getRect();
    // Keeps red, green and blue and sets alpha to 0x80: 0xFF336699 becomes 0x80336699.
    const uint32_t color = (tviewimpl::colorForStates(m_textColor, states, getResContext()) & 0x00FFFFFFu) | 0x80000000u;
    for (int x = 0; x < r.width; x += 2) {
        canvas.fillRect(RectInt { x, 0, 1, 1 }, color);
        canvas.fillRect(RectInt { x, r.height - 1, 1, 1 }, color);
    }
    // Leaves out the first and last rows, already drawn above; the colour is half transparent, and
    // a dot painted twice would come out stronger. At height 20, y runs from 2 to 18.
    for (int y = 2; y < r.height - 1; y += 2) {
        canvas.fillRect(RectInt { 0, y, 1, 1 }, color);
        canvas.fillRect(RectInt { r.width - 1, y, 1, 1 }, color);
    }
}

bool Button::onDrawBackground(Canvas& canvas, const RectInt& rect)
{
    tdropindicator* info = b->showsIndicator() && b->dropInfo ? b->dropInfo.get() : nullptr;
    Drawable* background = getBackground();
    const tControlStatesMask states = getControlStates();
    bool drew = false;
    if (info && info->mouseOver && background && isControlStateOn(states, STATE_PRESSED)) {
        // Only the indicator looks pressed while the pointer is over it.
        background->setState(setControlState(states, STATE_PRESSED, false));
        drew = TextView::onDrawBackground(canvas, rect);
        // The states are set on the drawable alone, not on the button, so they must be put back
        // before anything else relies on them.
        background->setState(states);
    } else {
        drew = TextView::onDrawBackground(canvas, rect);
    }
    // Over the background and below the indicator, which is painted last.
    drawFocusFrame(canvas);
    if (!info || !info->indicator)
        return drew;
    const bool over = m_buttonStyle == STYLE_DROPLIST && info->mouseOver && info->indicatorOver;
    Drawable* indicator = over ? info->indicatorOver : info->indicator;
    // The hover drawable gets the hovered bit forced on, so it shows that look whatever the
    // button's own states say.
    indicator->setState(over ? setControlState(states, STATE_HOVERED, true) : states);
    indicator->setBounds(info->rect);
    MLOG(20, kTag, "onDrawBackground():btnIndicatorStates:isover:%d,%s,%s", over ? 1 : 0,
        controlStatesText(states).c_str(), toString().c_str());
    indicator->draw(canvas);
    // The indicator has been painted, so the answer is true even if the base drew no background.
    return true;
}

void Button::onDrawText(Canvas& canvas)
{
    if (getVisibility() != VISIBILITY_SHOWN)
        return;
    const int indicator = b->showsIndicator() ? b->indicatorWidth() : 0;
    if (indicator > 0) {
        // The indicator's width replaces the right padding for this one call instead of adding to
        // it: a padding of 8 becomes 16 with an indicator 16 wide. It is put back at once, so
        // measuring does not see it.
        const int saved = m_paddings.right;
        m_paddings.right = indicator;
        TextView::onDrawText(canvas);
        m_paddings.right = saved;
    } else {
        TextView::onDrawText(canvas);
    }
    // Painted over the text, at the top left corner and in its own size; an image without a file
    // name is skipped.
    if (m_image && !m_image->getFileName().isEmpty() && !m_image->isEmpty())
        canvas.drawImage(*m_image, RectInt { 0, 0, m_image->getWidth(), m_image->getHeight() }, 2);
}

RectInt Button::measureContentSize(const tMeasureSpec& width)
{
    RectInt content = TextView::measureContentSize(width);
    const int indicator = b->showsIndicator() ? b->indicatorWidth() : 0;
    if (indicator <= 0)
        return content;
    // Text needs room beside the indicator: 50 and 16 give 66. Without text the two may share the
    // space, so the wider one counts.
    if (!getText().isEmpty())
        content.width += indicator;
    else
        content.width = std::max(content.width, indicator);
    return content;
}

void Button::onDidRectChanged(const RectInt& previous)
{
    TextView::onDidRectChanged(previous);
    // The rectangle is stored and not worked out when painting, so a resize would leave indicator
    // and hit test at the old edge.
    b->placeIndicator();
}

bool Button::onResContextChanged()
{
    const bool answer = TextView::onResContextChanged();
    // The theme references need a resource context, so an indicator that could not be loaded
    // earlier gets another chance here.
    b->ensureIndicator();
    return answer;
}

void Button::onThemeChanged()
{
    TextView::onThemeChanged();
    if (b->dropInfo) {
        ResContext* context = getResContext();
        // Either may be null, for instance after dropIndicator has set only the normal one. They
        // are updated in place, so callbacks and slots stay as they are.
        for (Drawable* drawable : { b->dropInfo->indicator, b->dropInfo->indicatorOver }) {
            if (drawable)
                drawable->doUpdateTheme(context);
        }
    }
    if (impl()->autoEffect)
        updateEffects();
}

// ---- PushButton.

PushButton::PushButton(ResContext* context) : Button(context)
{
    // While Button's constructor runs, virtual calls stop at Button. Only this second call can
    // reach the properties and style names PushButton adds.
    if (context)
        initWithResContext(context);
}

PushButton::~PushButton() = default;

void PushButton::onInitPropertyList(PropertyList* list)
{
    if (!m_pushPropertiesDeclared) {
        Property* down = list->addProperty("down", PROPTYPE_BOOL, nullptr, boolValue(false),
            [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
                const bool on = readBool(value, context);
                ButtonGroup* group = findGroup();
                // Switching on inside a group goes through the group, which keeps the choice
                // exclusive; switching off is applied directly.
                if (on && group)
                    ButtonGroup::checkButton(group, this);
                else
                    setDown(on);
                return PARSE_HANDLED;
            },
            PROPFLAG_PLAIN | PROPFLAG_PROPERTY_CONSTRAINT);
        // The property has no member behind it, so reading needs this getter to report m_down.
        down->setGetter([this](Property*, void*, tAttrValue& out) {
            out.clear();
            out.setInt(TYPE_INT_BOOLEAN, m_down ? 1 : 0);
        });
    }
    Button::onInitPropertyList(list);
}

void PushButton::onPropertiesDeclared()
{
    m_pushPropertiesDeclared = true;
    Button::onPropertiesDeclared();
}

bool PushButton::arePropertiesDeclared()
{
    return m_pushPropertiesDeclared && Button::arePropertiesDeclared();
}

std::vector<TAnsiString> PushButton::getDefaultStyleNames()
{
    std::vector<TAnsiString> names = Button::getDefaultStyleNames();
    names.emplace_back("kelm:PushButtonStyle");
    return names;
}

void PushButton::setDown(bool down)
{
    if (down == m_down)
        return;
    // Set before the control states, so code run by the state change already sees the new value.
    // The test above ends a repeated call without notifying again.
    m_down = down;
    setControlStates(setControlState(getControlStates(), STATE_CHECKED, down));
}

ButtonGroup* PushButton::findGroup() const
{
    for (View* view = getParent(); view; view = view->getParent()) {
        if (view->isKindOf(CLASSID_BUTTONGROUP))
            return static_cast<ButtonGroup*>(view);
    }
    return nullptr;
}

bool PushButton::onClick(const PointInt& point, int64_t auxValue, uint32_t keyFlags)
{
    // Checking or latching can run other code that releases this button, and it is still needed
    // for the base call.
    tViewHold hold(this);
    // Inside a group a click does not toggle: the group decides, so a second click is not turned
    // into "up" here.
    if (ButtonGroup* group = findGroup())
        ButtonGroup::checkButton(group, this);
    else
        setDown(!m_down);
    // Comes after the state change, so click listeners read the new isDown().
    return Button::onClick(point, auxValue, keyFlags);
}

// ---- RadioButton.

RadioButton::RadioButton(ResContext* context) : PushButton(context)
{
    // Needed for the same reason as in PushButton, one level further down.
    if (context)
        initWithResContext(context);
}

RadioButton::~RadioButton() = default;

void RadioButton::onPropertiesDeclared()
{
    m_radioPropertiesDeclared = true;
    PushButton::onPropertiesDeclared();
}

bool RadioButton::arePropertiesDeclared()
{
    return m_radioPropertiesDeclared && PushButton::arePropertiesDeclared();
}

std::vector<TAnsiString> RadioButton::getDefaultStyleNames()
{
    // Built on the push button's list, so a radio button answers four names, from kelm:viewStyle
    // to kelm:radioButtonStyle.
    std::vector<TAnsiString> names = PushButton::getDefaultStyleNames();
    names.emplace_back("kelm:radioButtonStyle");
    return names;
}

// ---- CheckBox.

CheckBox::CheckBox(ResContext* context) : Button(nullptr)
{
    // Button was given a null context, so the properties are applied once, here, where CheckBox's
    // own overrides can be reached.
    if (context)
        initWithResContext(context);
}

CheckBox::~CheckBox() = default;

void CheckBox::onPropertiesDeclared()
{
    m_checkPropertiesDeclared = true;
    Button::onPropertiesDeclared();
}

bool CheckBox::arePropertiesDeclared()
{
    return m_checkPropertiesDeclared && Button::arePropertiesDeclared();
}

std::vector<TAnsiString> CheckBox::getDefaultStyleNames()
{
    return { TAnsiString("kelm:viewStyle"), TAnsiString("kelm:buttonStyle"), TAnsiString("kelm:checkboxStyle") };
}

bool CheckBox::onClick(const PointInt& point, int64_t auxValue, uint32_t keyFlags)
{
    tViewHold hold(this);
    // Inverted before the base call, so click listeners see the new checked state.
    setChecked(!isChecked());
    return Button::onClick(point, auxValue, keyFlags);
}

} // namespace kelm
