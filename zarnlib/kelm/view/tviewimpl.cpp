/*
 * Holds the working state behind a view and carries out its changes: visibility, invalidation,
 * scrolling, control states, parent and window, theme, styles, animator and named listeners. A
 * change is typically stored first, then repainted or laid out, and then announced to listeners
 * and bindings. Drawing, layers and animations are reached through optional ViewHooks, which are
 * tested before use. Announcements run foreign code that may remove children or drop the view, so
 * those steps hold the view and walk a held snapshot of its children.
 */
#include "kelm/view/tviewimpl.h"

#include <algorithm>
#include <cmath>
#include <strings.h>
#include "kelm/resource/animationstatelist.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/viewhooks.h"
#include "kelm/drawable/drawable.h"
#include "kelm/view/layer.h"
#include "kelm/core/tattrvaluehooks.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/core/style.h"
#include "kelm/view/tmouse_model.h"
#include "kelm/view/tviewbindings.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"

namespace kelm {

namespace {

const char* const kTag = "kl.view....";

// Clears the field before releasing, so code that runs during the release and looks at the field
// finds null and not a dying object.
template <typename T>
void releaseAndClear(T*& object)
{
    T* old = object;
    object = nullptr;
    releaseObject(old);
}

constexpr tControlStatesMask kEnabledOn = 0x40000;
constexpr tControlStatesMask kEnabledOff = 0x80000;

} // namespace

uint32_t tviewimpl::colorForStates(const ColorStateList& list, tControlStatesMask states, ResContext* context)
{
    // Without an entry for these states the result is opaque black.
    tAttrValue* item = const_cast<ColorStateList&>(list).valueForState(states);
    if (!item)
        return 0xFF000000u;
    // Resolves a copy, so the list's own item is left as it was.
    tAttrValue copy(*item);
    // A colour given without alpha would come out fully transparent, so it is made opaque:
    // 0x00336699 becomes 0xFF336699. Colours of other types keep the alpha they carry, even zero.
    const bool rgb = copy.resolve(context, ACCEPT_COLOR).type == TYPE_INT_COLOR_RGB8;
    const uint32_t color = copy.readColor(context);
    return rgb ? (color | 0xFF000000u) : color;
}

// Tells a top-level window from a control window, which is of the window class as well but lives
// in another window's tree.
bool tviewimpl::isWindowView(const View* view)
{
    return view && view->isKindOf(CLASSID_WINDOW) && !view->isKindOf(CLASSID_CONTROLWINDOW);
}

tviewimpl::tviewimpl(View* view) : owner(view)
{
    // The tint is a member and not a heap object. This extra reference keeps its count above zero
    // while others add and release theirs; the destructor takes it back without deleting.
    backgroundTint.addRef();
}

tviewimpl::~tviewimpl()
{
    // Goes first, so that the teardown below can no longer reach these listeners.
    clearAllListeners();
    for (View** bar : { &vScrollbarView, &hScrollbarView }) {
        View* scrollbar = *bar;
        *bar = nullptr;
        if (scrollbar) {
            // The bar may outlive this view if someone else holds it, so its parent pointer is cut
            // before the reference is given up.
            scrollbar->m_parent = nullptr;
            scrollbar->release();
        }
    }
    ViewHooks& hooks = ViewHooks::instance();
    // Runs while the layer fields are still filled; they are released further down.
    if (hooks.destroyLayers)
        hooks.destroyLayers(owner);
    if (activeAnimator) {
        // The animator may be held elsewhere too, so it is detached from its target before this
        // reference goes.
        if (hooks.unbindAnimation)
            hooks.unbindAnimation(activeAnimator);
        releaseAndClear(activeAnimator);
    }
    backgroundTint.releaseKeepingObject();
    delete focusOrder;
    focusOrder = nullptr;
    releaseAndClear(stateListAnimator);
    delete mouseModel;
    mouseModel = nullptr;
    delete bindings;
    bindings = nullptr;
    releaseAndClear(layer);
    releaseAndClear(backgroundLayer);
    // The view's own package goes with the view, its cached contexts too.
    if (ownsResources && resources)
        ResContextCache::dropContextsOf(resources);
    // Comes after the cached contexts were dropped, since that call still needs the package
    // pointer.
    releaseAndClear(resources);
    releaseAndClear(resContext);
    releaseAndClear(theme);
    releaseAndClear(mergedTheme);
    releaseAndClear(style);
    // Someone else may hold the drawable: it must not call back into this view.
    if (background && background->getCallback() == owner)
        background->setCallback(nullptr);
    releaseAndClear(background);
    releaseAndClear(animation);
    delete[] backgroundMargins;
    backgroundMargins = nullptr;
}

void tviewimpl::clearAllListeners()
{
    if (namedNotifies) {
        // The map is taken out of the field before its lists are deleted. An unregisterNotify that
        // arrives during the deletion then finds no map and returns.
        auto* map = namedNotifies;
        namedNotifies = nullptr;
        for (auto& entry : *map)
            delete entry.second;
        delete map;
    }
    stateChangedListeners.clear();
    rectChangedListeners.clear();
    mouseDownListeners.clear();
    mouseUpListeners.clear();
    mouseOutListeners.clear();
    mouseInListeners.clear();
    childAddedListeners.clear();
}

// ---- Visibility.

void tviewimpl::setVisibility(int visibility, bool force)
{
    // With force the whole sequence runs even when the value stays the same, including the
    // notifications.
    const int old = owner->m_visibility;
    if (visibility == old && !force)
        return;
    ViewHooks& hooks = ViewHooks::instance();
    if (activeAnimator) {
        // Passing null keeps the current animator: it is stopped and then played again for the
        // view that is now shown. For other visibilities it is only stopped.
        if (visibility == VISIBILITY_SHOWN)
            setStateListAnimator(nullptr, false);
        else if (hooks.stopAnimation)
            hooks.stopAnimation(activeAnimator);
    }
    owner->m_visibility = visibility;
    applyInitCreateLayersIfNeeded();
    // Forced, because the new value is already stored and the usual test would skip a view that is
    // no longer shown, leaving its old picture on screen.
    invalidateRect(nullptr, INVALIDATE_ALL, true);
    // A half-finished press must not become a click or drag after the visibility changed, so the
    // model's timers are stopped and the press forgotten.
    if (mouseModel)
        mouseModel->reset();
    View* parent = owner->m_parent;
    if (visibility != VISIBILITY_HIDDEN && topMost && parent)
        parent->bringChildToFront(owner);
    // Only a change to or from VISIBILITY_HIDDEN affects the parent's layout. Shown to hidden
    // gives false != true and triggers it; a change between two other values gives false != false
    // and does not.
    const bool crossesHidden = (old == VISIBILITY_HIDDEN) != (visibility == VISIBILITY_HIDDEN);
    if (crossesHidden && parent) {
        parent->markNeedsMeasure(true);
        parent->requestLayout();
        parent->markNeedsLayout(true);
        parent->requestLayout();
    }
    if (hooks.visibilityChanged)
        hooks.visibilityChanged(owner, old, visibility);

    Message message(MSG_VISIBLE_CHANGED, reinterpret_cast<int64_t>(owner), visibility);
    // A window without parent has no m_window of its own and receives the message itself.
    View* window = owner->m_window;
    if (!window && !parent && owner->isKindOf(CLASSID_WINDOW))
        window = owner;
    // Listeners below may drop the last reference of the view.
    tViewHold hold(owner);
    if (window)
        window->onMessage(message);
    // Bindings that read this view are evaluated before the "vv" listeners run, so those listeners
    // find the dependent values already updated.
    if (bindings && bindings->otherDependants && hooks.reevaluateOtherDependants)
        hooks.reevaluateOtherDependants(owner);
    owner->fireNotify("vv", 0);
    owner->onDidVisibleChanged();
    const bool shown = visibility != VISIBILITY_HIDDEN;
    // Declared after the hold and therefore destroyed before it: the children are released while
    // the view is still held. A child that is hidden itself is skipped below, as its own state
    // does not change with the parent's.
    const tHeldChildren children(owner);
    for (View* child : children) {
        if (children.stillChild(child) && child->m_visibility != VISIBILITY_HIDDEN)
            child->onDidShownChanged(shown);
    }
    owner->onDidShownChanged(shown);
}

// ---- Invalidation.

void tviewimpl::invalidateRect(const RectInt* area, int part, bool force)
{
    ViewHooks& hooks = ViewHooks::instance();
    const bool ownsLayer = hooks.ownsLayer && hooks.ownsLayer(owner);
    // A view that is not shown, or has such an ancestor, has nothing to repaint. The test is
    // skipped for a forced call and for a view with its own layer.
    if (!force && !ownsLayer) {
        for (const View* view = owner; view; view = view->m_parent) {
            if (view->m_visibility != VISIBILITY_SHOWN)
                return;
        }
    }
    RectInt target;
    if (area) {
        target = *area;
    } else {
        // Turns the bounds from parent into content coordinates. With the view at (100,50),
        // scrolled by (0,30), bounds starting at (98,48) become (98+0-100, 48+30-50) = (-2,28). An
        // area passed in by the caller is used as it stands.
        target = owner->getDrawBoundsInParent();
        target.x += scrollX - rect.x;
        target.y += scrollY - rect.y;
    }
    if (target.isEmpty())
        return;
    if (hooks.invalidateLayer)
        hooks.invalidateLayer(owner, target, part);
}

// ---- Scrolling.

void tviewimpl::scrollTo(int x, int y)
{
    const PointInt current = owner->getScrollPosition();
    if (current.x == x && current.y == y)
        return;
    // True means the view has dealt with the scroll itself; then no offset is stored and no scroll
    // notification follows from here.
    if (owner->onScrollTo(x, y))
        return;
    ViewHooks& hooks = ViewHooks::instance();
    if (hooks.ownsLayer && hooks.ownsLayer(owner)) {
        // Called before and after the change because the area depends on the offset. For a view
        // 100 high scrolled from 0 to 40, the first call covers rows 0 to 100 and the second 40 to
        // 140.
        invalidateRect(nullptr, INVALIDATE_CONTENT, false);
        scrollX = x;
        scrollY = y;
        invalidateRect(nullptr, INVALIDATE_CONTENT, false);
    } else {
        scrollX = x;
        scrollY = y;
        owner->invalidate();
    }
    // From here on the new offset is in place: the bars and floating children are moved to it
    // before the hook and onDidScroll report the scroll.
    if ((vScrollbarShown && vScrollbarView) || (hScrollbarShown && hScrollbarView)) {
        owner->doLayoutScrollbars();
        syncScrollbarPositions();
    }
    if (owner->m_firstChild)
        owner->repositionFloatingChildren();
    if (hooks.afterScroll)
        hooks.afterScroll(owner);
    owner->onDidScroll();
}

// ---- Disabled look, mouse model, background shape, layers.

bool tviewimpl::updateDefaultDisabledLook()
{
    // Stays true as long as neither the text colours nor the background distinguish enabled from
    // disabled, so the view needs the default look for it.
    bool look = true;
    // With fewer than two colours there is nothing to tell apart, and without text the colours do
    // not show. An entry counts only if its mask is exactly one of the two bits, not a combination
    // with others.
    if (!text.isEmpty() && owner->m_textColor.items().size() >= 2) {
        for (const tStateListItem& item : owner->m_textColor.items()) {
            if (item.mask == kEnabledOn || item.mask == kEnabledOff)
                look = false;
        }
    }
    ViewHooks& hooks = ViewHooks::instance();
    if (look && background && hooks.drawableIsStateful)
        look = !(hooks.drawableIsStateful(background, kEnabledOn) || hooks.drawableIsStateful(background, kEnabledOff));
    // The result reports a change of the flag, not its value; applyControlStates repaints on it.
    const bool changed = look != defaultDisabledLook;
    defaultDisabledLook = look;
    return changed;
}

void tviewimpl::updateMouseModel()
{
    View* window = owner->m_window;
    // The model is created only once a window is known, since it needs the window's id to post its
    // gestures. setParent and registerNotify call this again when the conditions may have changed.
    if ((scrollable || doubleClickable) && window) {
        if (!mouseModel)
            mouseModel = new tmouse_model();
        if (mouseModel->windowId() != window->getId())
            mouseModel->setIds(window->getId(), owner->getId());
    }
    // An existing model is kept when the view stops being scrollable or double-clickable; only the
    // matching gesture is turned off.
    if (mouseModel) {
        // A scrollable view drags its content.
        mouseModel->setDragEnabled(scrollable);
        mouseModel->setDoubleClickEnabled(doubleClickable);
    }
}

Drawable* tviewimpl::ensureShapeBackground()
{
    ViewHooks& hooks = ViewHooks::instance();
    if (background && hooks.isShapeDrawable && hooks.isShapeDrawable(background))
        return background;
    if (!hooks.newShapeDrawable)
        return nullptr;
    TAnsiString name;
    // The drawable's name is derived from the view: a view named "ok" gives "ok.back", a nameless
    // one of class View with id 12 gives "View12.back".
    if (owner->getName().isEmpty())
        name.format("%s%d.back", owner->className(), owner->getId());
    else
        name.format("%s.back", owner->getName().c_str());
    Drawable* shape = hooks.newShapeDrawable(name.c_str(), owner->getResContext());
    if (!shape)
        return nullptr;
    // The hook hands over a new reference: the view keeps that one.
    Drawable* old = background;
    // The new drawable is in place before the old one is released, so the field never refers to a
    // released object.
    background = shape;
    releaseObject(old);
    ownsBackgroundShape = true;
    return background;
}

// ---- Control states.

void tviewimpl::applyControlStates()
{
    // While layout is suspended the two masks are left different, so a later call still sees the
    // change and applies it.
    if (controlStates == appliedControlStates || layoutSuspended)
        return;
    ViewHooks& hooks = ViewHooks::instance();
    // Dependent bindings are evaluated first, before this view's own listeners hear of the change.
    if (bindings && bindings->otherDependants && hooks.reevaluateOtherDependants)
        hooks.reevaluateOtherDependants(owner);
    // A listener may remove the view and drop its last reference.
    tViewHold hold(owner);
    const tControlStatesMask old = appliedControlStates;
    stateChangedListeners.fire(owner, old, controlStates);
    if (autoEffect && updateDefaultDisabledLook())
        owner->invalidate();
    owner->onDidControlStatesChanged();
    // Set only after the listeners and onDidControlStatesChanged, which can thus still read the
    // previous states from this field.
    appliedControlStates = controlStates;
    if (background && hooks.drawableSetState && hooks.drawableSetState(background, controlStates))
        invalidateRect(nullptr, INVALIDATE_BACKGROUND, false);
    if (!text.isEmpty()) {
        ResContext* context = owner->getResContext();
        // Compares the resolved colours and not the masks, so a state change that leaves the text
        // colour the same causes no repaint of the content.
        if (colorForStates(owner->m_textColor, old, context)
            != colorForStates(owner->m_textColor, controlStates, context))
            invalidateRect(nullptr, INVALIDATE_CONTENT, false);
    }
}

// ---- Parent, context, theme, styles.

View* tviewimpl::setParent(View* parent)
{
    // Changes only the link upwards and what follows from it. The child lists of both parents and
    // the reference counts are left to the caller, who gets the old parent back.
    View* old = owner->m_parent;
    if (old == parent)
        return old;
    owner->m_parent = parent;
    // Only a view with both its own package and its own theme is independent of where it hangs;
    // otherwise the context is marked as due for renewal.
    if (!resources || !theme)
        resContextDirty = true;
    View* window = nullptr;
    if (parent) {
        // A real window is the window of its children; below any other parent the view shares that
        // parent's window, which may be null. Without a parent the window is cleared.
        window = isWindowView(parent) ? parent : parent->m_window;
        if (window && window->isKindOf(CLASSID_POPUPMENU))
            ZASSERT_AT("tviewimpl::setParent");
    }
    // Has to precede updateMouseModel, which reads the window's id through the view.
    owner->setWindow(window);
    updateMouseModel();
    return old;
}

bool tviewimpl::setResContext(ResContext* context)
{
    if (context == resContext) {
        resContextDirty = false;
        return false;
    }
    // Both count as changed when either context is null, because then there is nothing to compare.
    bool themeChanged = true;
    bool resourcesChanged = true;
    if (context && resContext) {
        themeChanged = context->getTheme() != resContext->getTheme();
        // A context without package stands for the application's package, so switching from none
        // to an explicit application package is not a change.
        Resources* oldPackage = resContext->getResources() ? resContext->getResources() : Resources::appResources();
        Resources* newPackage = context->getResources() ? context->getResources() : Resources::appResources();
        resourcesChanged = oldPackage != newPackage;
    }
    // The new context is stored even if theme and package are the same; only the notification is
    // skipped in that case.
    assignCounted(resContext, context);
    resContextDirty = false;
    if (!themeChanged && !resourcesChanged)
        return false;
    return owner->onResContextChanged();
}

void tviewimpl::onThemeChanged()
{
    // The package and the merged lists are brought up to date first, since the colours, the
    // background and the children below are resolved again from the context.
    if (resources)
        resources->updateTheme(resContext);
    releaseAndClear(mergedTheme);
    if (theme)
        theme->dropMergedList();
    owner->doUpdateTheme(resContext);
    owner->m_textColor.updateTheme(resContext);
    owner->m_textStrokeColor.updateTheme(resContext);
    bool changed = false;
    if (background)
        runThemeUpdater(background, resContext, &changed);
    for (View* bar : { vScrollbarView, hScrollbarView }) {
        if (bar)
            bar->onThemeChanged();
    }
    const tHeldChildren children(owner);
    for (View* child : children) {
        if (children.stillChild(child))
            child->onThemeChanged();
    }
}

// Builds one attribute list from the styles that the theme names and the view's own style. The
// caller receives a reference and has to release it; the result is null when nothing was found.
TAttrList** tviewimpl::retriveMergedStyleWithStyleNames(TAttrList** out, ResContext* context,
    const std::vector<TAnsiString>* names)
{
    *out = nullptr;
    if (!context)
        context = resContext;
    if (!context)
        ZASSERT_AT("tviewimpl::retriveMergedStyleWithStyleNames");
    bool copied = false;
    // A single match is returned as it is, without copying. From the second on, a private copy
    // takes the merges, because the first list may be shared. For styles a and b plus the view's
    // style, the result is "a.dup" holding a, then b, then the view's style.
    auto mergeIn = [&](TAttrList* found) {
        if (!*out) {
            found->addRef();
            *out = found;
            return;
        }
        if (!copied) {
            TAnsiString copyName((*out)->getName());
            copyName += ".dup";
            Style* copy = new Style(copyName.c_str());
            copy->addRef();
            (*out)->mergeChainInto(*copy);
            (*out)->release();
            *out = copy;
            copied = true;
        }
        found->mergeChainInto(**out);
    };
    TAttrList* themeList = context ? context->getTheme() : nullptr;
    if (themeList && names) {
        for (const TAnsiString& name : *names) {
            // The names are attributes of the theme whose values lead to styles. One that is
            // missing is logged and skipped, and one that resolves to something other than an
            // attribute list is ignored.
            const tAttrValue* entry = themeList->findAttr(name.c_str());
            if (!entry) {
                MLOG(17, kTag, "unable reslove style:%s", name.c_str());
                continue;
            }
            tAttrValue value(*entry);
            Object* object = value.resolve(context, ACCEPT_ALL_BUT_STRING).objectValue();
            if (object && object->isKindOf(CLASSID_TATTRLIST))
                mergeIn(static_cast<TAttrList*>(object));
        }
    }
    if (style)
        mergeIn(style);
    return out;
}

// ---- Animations.

void tviewimpl::setStateListAnimator(Object* newAnimation, bool start)
{
    ViewHooks& hooks = ViewHooks::instance();
    // The running animator is stopped before it is replaced or played again. A null animation
    // means no replacement: the current one is just started anew.
    if (activeAnimator && hooks.stopAnimation)
        hooks.stopAnimation(activeAnimator);
    if (newAnimation) {
        // The view plays its own clone, so one animation resource can serve several views. Without
        // a clone hook the view ends up with no animator.
        Object* copy = hooks.cloneAnimation ? hooks.cloneAnimation(newAnimation) : nullptr;
        releaseAndClear(activeAnimator);
        activeAnimator = copy;   // the clone's reference
    }
    if (activeAnimator && hooks.playAnimation)
        hooks.playAnimation(activeAnimator, owner, start);
}

// ---- Named notifications.

void tviewimpl::registerNotify(const char* name, tViewNotify* listener, const char* key)
{
    // The map is created with the first registration. The listener passes to this object, which is
    // why it is deleted on the failure path below.
    if (!namedNotifies)
        namedNotifies = new std::unordered_map<std::string, tNamedNotifyList*>(8);
    auto found = namedNotifies->find(name);
    tNamedNotifyList* list = nullptr;
    if (found == namedNotifies->end()) {
        list = new tNamedNotifyList();
        namedNotifies->emplace(name, list);
    } else {
        list = found->second;
    }
    if (!list) {
        MLOG(MLOG_ERROR, kTag, "registerNotify(),notifylist is empty.");
        delete listener;
        return;
    }
    // A listener for "vdc" makes the view double-clickable and clickable and gives it a mouse
    // model if it is in a window; otherwise setParent creates that later. A "vc" listener only
    // makes it clickable.
    if (strcasecmp(name, "vdc") == 0 && !doubleClickable) {
        doubleClickable = true;
        owner->m_clickable = true;
        updateMouseModel();
    } else if (strcasecmp(name, "vc") == 0) {
        owner->m_clickable = true;
    }
    list->add(listener, key);
}

void tviewimpl::unregisterNotify(const char* name, const char* key)
{
    if (!namedNotifies || !name)
        return;
    auto found = namedNotifies->find(name);
    if (found == namedNotifies->end() || !found->second)
        return;
    // Without a key all listeners of that name go. The empty list stays in the map for later
    // registrations, and the click flags set by registerNotify are not taken back.
    if (!key || !*key)
        found->second->clear();
    else
        found->second->removeById(key);
}

} // namespace kelm
