/*
 * Picks one drawable out of a state list and draws it in the selector's place, fading over from
 * the previous one when the durations and a callback allow. Loading only fills the list; the first
 * size query, draw, or change of bounds, state or context runs prepare(), which turns the items
 * into drawables, parts the list from clones and ends in abtainActiveDrawable(). That method
 * replaces `current`, may move the old one to `exiting` and starts the timer, whose fadeStep()
 * writes the alphas that onDraw() reads. A reload or a new theme clears `prepared`, so the next
 * use takes the same path again.
 */
#include "kelm/drawable/selectordrawable.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <strings.h>
#include "kelm/drawable/drawablefactory.h"
#include "kelm/drawable/selectordrawable_impl.h"
#include "kelm/drawable/talphascope.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/ttaskthread.h"

namespace kelm {

namespace {

// The share data of the selectors choosing their item right now, innermost
// last: a selector whose item is itself, a copy of itself or a selector
// naming it back would choose (and size and draw) without end. UI thread only.
std::vector<const void*> g_choosing;

// Keeps one entry on g_choosing for as long as the object lives. When entry is refused nothing is
// pushed, and the caller has to check entered() and give up its choice.
class tchoosingScope {
public:
    explicit tchoosingScope(const void* share) : m_entered(canEnter(share))
    {
        if (m_entered)
            g_choosing.push_back(share);
    }
    ~tchoosingScope()
    {
        // A refused scope pushed nothing, so popping here would remove the entry of an outer
        // selector.
        if (m_entered)
            g_choosing.pop_back();
    }
    // A copy would pop the same entry a second time.
    tchoosingScope(const tchoosingScope&) = delete;
    tchoosingScope& operator=(const tchoosingScope&) = delete;
    bool entered() const { return m_entered; }

private:
    // Compares share data, which clones have in common until onMutate() gives one its own. For
    // copies parted that way, the nesting limit is what ends a cycle.
    static bool canEnter(const void* share)
    {
        return g_choosing.size() < size_t(kMaxDrawableNesting)
            && std::find(g_choosing.begin(), g_choosing.end(), share) == g_choosing.end();
    }
    bool m_entered;
};

constexpr const char* kTag = "kl.lydrable";
constexpr int kFadeIntervalMs = 16;

Drawable* asDrawable(Object* object)
{
    return object && object->isKindOf(CLASSID_DRAWABLE) ? static_cast<Drawable*>(object) : nullptr;
}

// An object value of another class counts as no drawable, so a single such item makes prepare()
// convert the list.
bool holdsDrawable(const tAttrValue& value)
{
    return value.type == TYPE_OBJECT && asDrawable(value.objectValue());
}

} // namespace

// The base is built afresh instead of copied, so the name has to be carried over by hand.
SelectorDrawableShareData::SelectorDrawableShareData(const SelectorDrawableShareData& other)
    : Object()
    , dither(other.dither)
    , autoMirrored(other.autoMirrored)
    , constantSize(other.constantSize)
    , variablePadding(other.variablePadding)
    , visible(other.visible)
    , exitFadeDuration(other.exitFadeDuration)
    , enterFadeDuration(other.enterFadeDuration)
    , tintMode(other.tintMode)
{
    setName(other.getName().c_str());
    tint.assign(other.tint);
}

double tselectordrawableimpl::now()
{
    // The queue's clock, so that fades and their timer agree (and tests can
    // replace it).
    return ttaskThread::getMainThread()->now();
}

void tselectordrawableimpl::prepare()
{
    // Set before the work, so that a call coming back through prepareIfNeeded() does not start a
    // second preparation.
    prepared = true;
    ResContext* context = owner->getResContext();
    if (!items->items().empty()) {
        bool allDrawables = true;
        for (const tStateListItem& item : items->items())
            allDrawables = allDrawables && holdsDrawable(item.value);
        // Converted while the list may still be shared: a clone that prepares later finds
        // drawables and only has to take its own copies.
        if (!allDrawables)
            items->convertSelfToDrawables(context);
        if (items->getRefCount() > 1) {
            // Shared with clones: this selector takes drawables of its own.
            tObjectRef<AttrStateList> copy(new AttrStateList());
            copy->assign(*items);
            copy->mutateDrawables();
            items = copy;
        }
    }
    owner->abtainActiveDrawable();
}

// One choice is made on either branch, because prepare() ends with abtainActiveDrawable() itself.
void tselectordrawableimpl::chooseAgain()
{
    if (prepared)
        owner->abtainActiveDrawable();
    else
        prepare();
}

// Also restarts a fade that is under way: the clock begins again at zero and the existing timer is
// reused, so there is one timer per selector at most.
void tselectordrawableimpl::startFade()
{
    enterAlpha = 0;
    fadeStart = now();
    if (timer) {
        timer->start(timer->getInterval(), timer->getRepeat());
        return;
    }
    auto* notify = zarn::makeNotify<tTimerResult>([this]() { return fadeStep(); });
    timer.reset(new Timer(notify, kFadeIntervalMs, 0, 1, 0, "selectorTimer"));
}

// Runs on each timer tick. Both fades count from the same fadeStart but have their own durations,
// so one may end while the other goes on.
tTimerResult tselectordrawableimpl::fadeStep()
{
    // Whole microseconds: clock seconds differ by a rounding error from the
    // milliseconds they stand for, which would keep a fade one step too long.
    double elapsedMs = std::round((now() - fadeStart) * 1e6) / 1000.0;
    if (exiting) {
        int duration = share->exitFadeDuration;
        // With a duration of 300 and 75 ms gone, exitAlpha is int(255 - 63.75) = 191 and, for the
        // same enter duration, enterAlpha is int(63.75) = 63. A duration of 0 fails this test, so
        // it is never divided by.
        if (elapsedMs < duration)
            exitAlpha = int(255.0 - elapsedMs * 255.0 / duration);
        else
            exiting.reset();
    }
    bool fadingIn = false;
    if (current) {
        int duration = share->enterFadeDuration;
        if (elapsedMs < duration) {
            enterAlpha = int(elapsedMs * 255.0 / duration);
            fadingIn = true;
        } else {
            enterAlpha = -1;
        }
    }
    if (Drawable::AnimationSupporter* host = owner->getCallback())
        host->invalidateDrawable(owner);
    // The timer ends only when the old drawable is gone and the new one has reached its full
    // duration.
    return (exiting || fadingIn) ? TIMER_CONTINUE : TIMER_END;
}

SelectorDrawable::SelectorDrawable() : m_sd(new tselectordrawableimpl())
{
    m_sd->owner = this;
    m_sd->share.reset(new SelectorDrawableShareData());
    m_sd->items.reset(new AttrStateList());
}

// Shares the attributes and the item list, but not the chosen drawable, the fade or `prepared`.
// The clone therefore chooses for itself at first use, and prepare() then gives it a list of its
// own.
SelectorDrawable::SelectorDrawable(const SelectorDrawable* source)
    : Drawable(source), m_sd(new tselectordrawableimpl())
{
    m_sd->owner = this;
    m_sd->share = source->m_sd->share;
    m_sd->items = source->m_sd->items;
}

SelectorDrawable::~SelectorDrawable()
{
    // The timer's callback points at the private part: it goes first.
    m_sd->timer.reset();
    delete m_sd;
}

// Only copies the items; values that are not drawables yet are converted at first use by
// prepare().
Drawable* SelectorDrawable::fromStateList(const AttrStateList& list)
{
    auto* selector = new SelectorDrawable();
    selector->m_sd->items->assign(list);
    return selector;
}

AttrStateList* SelectorDrawable::items() const { return m_sd->items.get(); }
SelectorDrawableShareData* SelectorDrawable::shareData() const { return m_sd->share.get(); }
Drawable* SelectorDrawable::getCurrent() const { return m_sd->current.get(); }
Drawable* SelectorDrawable::getExiting() const { return m_sd->exiting.get(); }
int SelectorDrawable::getEnterAlpha() const { return m_sd->enterAlpha; }
int SelectorDrawable::getExitAlpha() const { return m_sd->exitAlpha; }
bool SelectorDrawable::isFading() const { return m_sd->timer && m_sd->timer->isRunning(); }

tparseResult SelectorDrawable::onWillLoadXMLNode(XmlNode* element, ResContext* context)
{
    AttrStateList& list = *m_sd->items;
    // Cleared before the element is checked, so a refused element leaves the selector without
    // items.
    list.clearItems();
    list.updateTheme(context);
    if (!element || strcasecmp(element->name(), "selector") != 0) {
        MLOG(MLOG_ERROR, kTag, "onWillLoadXMLNode(),'selector' node expected,but meet %s",
            element ? element->name() : "(null)");
        return PARSE_REFUSED;
    }
    // The new items have not been converted; the next use has to run prepare() again.
    m_sd->prepared = false;
    // The selector's own attributes are offered to this drawable first.
    list.setAttrParseHook([this](const char* name, tAttrValue& value, ResContext* ctx) {
        return onInitWithAttrObject(name, value, ctx);
    });
    bool loaded = list.initWithXmlNode(element, context);
    // The hook captures `this` and the list can outlive this selector through a clone, so it must
    // not stay installed after loading.
    list.setAttrParseHook(nullptr);
    return loaded ? PARSE_HANDLED : PARSE_UNHANDLED;
}

void SelectorDrawable::onDidXmlLoaded(tparseResult childrenResult)
{
    Drawable::onDidXmlLoaded(childrenResult);
    if (childrenResult == PARSE_HANDLED)
        m_sd->tintDirty = true;
}

// Called through the hook set in onWillLoadXMLNode(). Names are compared without regard to case,
// and one not known here goes on to the base class.
tparseResult SelectorDrawable::onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context)
{
    SelectorDrawableShareData& share = *m_sd->share;
    struct tBoolAttr {
        const char* name;
        bool SelectorDrawableShareData::*field;
    };
    static const tBoolAttr booleans[] = {
        { "dither", &SelectorDrawableShareData::dither },
        { "autoMirrored", &SelectorDrawableShareData::autoMirrored },
        { "constantSize", &SelectorDrawableShareData::constantSize },
        { "variablePadding", &SelectorDrawableShareData::variablePadding },
        { "visible", &SelectorDrawableShareData::visible },
    };
    for (const tBoolAttr& b : booleans) {
        if (strcasecmp(name, b.name) == 0) {
            share.*b.field = value.readBool(context);
            return PARSE_HANDLED;
        }
    }
    if (strcasecmp(name, "exitFadeDuration") == 0) {
        share.exitFadeDuration = value.readInt(context, 0x16);
    } else if (strcasecmp(name, "enterFadeDuration") == 0) {
        share.enterFadeDuration = value.readInt(context, 0x16);
    } else if (strcasecmp(name, "resType") == 0) {
        // accepted, no effect
    } else if (strcasecmp(name, "name") == 0) {
        share.setName(value.readText(context).c_str());
        setName(share.getName().c_str());
    } else {
        MLOG(17, kTag, "SelectorDrawable,unknow attr:%s", name);
        return Drawable::onInitWithAttrObject(name, value, context);
    }
    return PARSE_HANDLED;
}

// `current` is emptied first and filled again only on success: with no matching item, a refused
// scope or a value that gives no drawable, the selector shows nothing. `old` holds on to the
// previous drawable meanwhile, for the comparison and the fade.
void SelectorDrawable::abtainActiveDrawable()
{
    tObjectRef<Drawable> old = m_sd->current;
    m_sd->current.reset();
    tAttrValue* item = m_sd->items->valueForState(getState());
    if (!item) {
        MLOG(19, kTag, "abtainActiveDrawable(),no default drawable:%s", toString().c_str());
        return;
    }
    const tchoosingScope choosing(m_sd->share.get());
    if (!choosing.entered()) {
        MLOG(MLOG_ERROR, kTag, "drawable refers to itself:%s", getName().c_str());
        return;
    }
    Drawable* drawable = asDrawable(item->resolve(getResContext(), ACCEPT_ALL_BUT_STRING).objectValue());
    // Items written inline are made unloaded; they read their element here.
    if (drawable)
        drawable->ensureLoaded(getResContext());
    // Same drawable as before: it is put back without touching a running fade, so a state change
    // that keeps the item does not restart it.
    if (drawable && drawable == old.get()) {
        m_sd->current = old;
        return;
    }
    if (!drawable)
        return;
    const SelectorDrawableShareData& share = *m_sd->share;
    // Without a callback there is nobody to ask for redraws, so the old drawable is dropped at
    // once. During a running fade, the drawable that was still fading out is replaced here by the
    // one just left.
    if (old && share.exitFadeDuration > 0 && getCallback()) {
        m_sd->exiting = old;
        m_sd->exitAlpha = 255;
        MLOG(20, kTag, "abtainActiveDrawable:exitDrawable:%s", old->toString().c_str());
    } else {
        m_sd->exiting.reset();
    }
    m_sd->current.reset(drawable);
    drawable->setBounds(getBounds());
    if (share.enterFadeDuration <= 0)
        m_sd->enterAlpha = -1;
    if ((m_sd->exiting || share.enterFadeDuration > 0) && getCallback())
        m_sd->startFade();
}

int SelectorDrawable::getIntrinsicWidth()
{
    m_sd->prepareIfNeeded();
    return m_sd->current ? m_sd->current->getIntrinsicWidth() : 0;
}

int SelectorDrawable::getIntrinsicHeight()
{
    m_sd->prepareIfNeeded();
    return m_sd->current ? m_sd->current->getIntrinsicHeight() : 0;
}

// The list goes into data that clones share until onMutate(), while only this selector is marked
// to pass it on at its next draw.
void SelectorDrawable::setTintList(const AttrStateList& list)
{
    m_sd->share->tint.assign(list);
    m_sd->tintDirty = true;
}

void SelectorDrawable::setTintMode(int blendMode)
{
    m_sd->share->tintMode = blendMode;
    m_sd->tintDirty = true;
}

Drawable* SelectorDrawable::clone()
{
    return new SelectorDrawable(this);
}

// The share data's reference count decides for both parts: when it is shared, the item list is
// copied along with it.
void SelectorDrawable::onMutate()
{
    if (m_sd->share->getRefCount() < 2)
        return;
    m_sd->share.reset(new SelectorDrawableShareData(*m_sd->share));
    tObjectRef<AttrStateList> copy(new AttrStateList());
    copy->assign(*m_sd->items);
    m_sd->items = copy;
}

// Works on the list directly, without prepare(), so asking does not choose an item or start a
// fade.
bool SelectorDrawable::isStateful(tControlStatesMask state)
{
    AttrStateList& list = *m_sd->items;
    tAttrValue* normal = list.valueForState(0);
    tAttrValue* other = list.valueForState(state);
    if (!normal || !other)
        return false;
    // Pointers into the list are compared: two separate items count as a difference even if they
    // hold equal values. When one item serves both states, the answer is left to its drawable.
    if (normal != other)
        return true;
    Drawable* drawable = asDrawable(normal->resolve(getResContext(), ACCEPT_ALL_BUT_STRING).objectValue());
    if (!drawable)
        return false;
    drawable->ensureLoaded(getResContext());
    return drawable->isStateful(state);
}

void SelectorDrawable::onDraw(Canvas& canvas)
{
    // Must come before `current` is read, since preparing is what chooses it.
    m_sd->prepareIfNeeded();
    Drawable* current = m_sd->current.get();
    if (m_sd->tintDirty) {
        m_sd->tintDirty = false;
        if (current && !m_sd->share->tint.items().empty()) {
            current->setTintList(m_sd->share->tint);
            current->setTintMode(m_sd->share->tintMode);
        }
    }
    // Drawn first, so the new drawable lies on top. It is not given the new state and keeps the
    // look it had when it was left.
    if (Drawable* exiting = m_sd->exiting.get()) {
        exiting->setBounds(getBounds());
        tAlphaScope alpha(exiting, m_sd->exitAlpha);
        exiting->draw(canvas, false);
    }
    if (current) {
        current->setBounds(getBounds());
        current->setState(getState());
        tAlphaScope alpha(current, m_sd->enterAlpha);
        current->draw(canvas, false);
    }
}

void SelectorDrawable::onBoundsChange()
{
    m_sd->prepareIfNeeded();
    if (m_sd->current)
        m_sd->current->setBounds(getBounds());
    m_sd->tintDirty = true;
}

// True when the shown drawable was replaced or when it reports a change of its own for the new
// state. `before` keeps the old drawable alive, so its address cannot be reused and the comparison
// at the end holds.
bool SelectorDrawable::onSateChanged()
{
    tObjectRef<Drawable> before = m_sd->current;
    m_sd->chooseAgain();
    if (Drawable* current = m_sd->current.get()) {
        current->setResContext(getResContext(), true);
        if (current->getState() != getState() && current->setState(getState()))
            return true;
    }
    return m_sd->current.get() != before.get();
}

// Item values are resolved in the context, so a new context means a new choice before it is handed
// down.
bool SelectorDrawable::onResContextChanged()
{
    m_sd->chooseAgain();
    if (m_sd->current)
        m_sd->current->setResContext(getResContext(), true);
    return false;
}

// The drawable chosen so far stays in place until the next use prepares and chooses again.
bool SelectorDrawable::onUpdateTheme()
{
    bool changed = m_sd->items->updateTheme(getResContext());
    m_sd->prepared = false;
    return changed;
}

} // namespace kelm
