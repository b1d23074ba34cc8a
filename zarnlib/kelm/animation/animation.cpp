/*
 * Runs animations over time, either alone or as trees that one root timer drives. The host's start
 * or resume goes to taniimpl::start, which sets the clocks of an animation and of the children due
 * to run, then arms the timer on the root only. Each tick enters taniimpl::step, which waits out
 * the start offset, draws through doFrame or hands on to stepChildren, and at the end of a run
 * either repeats it or reports onAnimationEnd. The rest reads definitions from XML, clones them
 * and creates animations for elements. An animation read from XML has to be loaded before it is
 * started.
 */
#include "kelm/animation/animation.h"

#include <cstring>
#include <strings.h>
#include "kelm/animation/animation_impl.h"
#include "kelm/animation/objectanimator.h"
#include "kelm/resource/resfactories.h"
#include "kelm/core/timer.h"
#include "kelm/animation/tinterpolator.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/ttaskthread.h"

namespace kelm {

namespace {

const char* const kTag = "animation..";

struct tnamedcode {
    const char* name;
    int code;
};

// The interpolator a resource name in the anim folder picks: the first of
// these names that the text contains. "accelerate_decelerate" comes before
// its tail "decelerate", "anticipate_overshoot" is no "anticipate_".
const tnamedcode kInterpolatorResources[] = {
    { "accelerate_decelerate_interpolator", INTERPOLATOR_ACCELERATE_DECELERATE },
    { "accelerate_interpolator", INTERPOLATOR_ACCELERATE },
    { "anticipate_interpolator", INTERPOLATOR_ANTICIPATE },
    { "anticipate_overshoot_interpolator", INTERPOLATOR_ANTICIPATE_OVERSHOOT },
    { "bounce_interpolator", INTERPOLATOR_BOUNCE },
    { "cycle_interpolator", INTERPOLATOR_CYCLE },
    { "decelerate_interpolator", INTERPOLATOR_DECELERATE },
    { "overshoot_interpolator", INTERPOLATOR_OVERSHOOT },
};

// Short names, compared whole and ignoring case.
const tnamedcode kInterpolatorNames[] = {
    { "Acc", INTERPOLATOR_ACCELERATE },
    { "AccDec", INTERPOLATOR_ACCELERATE_DECELERATE },
    { "Anti", INTERPOLATOR_ANTICIPATE },
    { "AntiOvershoot", INTERPOLATOR_ANTICIPATE_OVERSHOOT },
    { "Bounce", INTERPOLATOR_BOUNCE },
    { "Cycle", INTERPOLATOR_CYCLE },
    { "Dec", INTERPOLATOR_DECELERATE },
    { "Overshoot", INTERPOLATOR_OVERSHOOT },
    { "ViscousFluid", INTERPOLATOR_VISCOUS_FLUID },
};

// Numbers of timing attributes: integers, colours' digits and plain numbers.
constexpr int kNumberMask = 0x16;

// Resolves references through the context first; a number too large for int is clamped instead of
// wrapping.
int readWholeNumber(tAttrValue& value, ResContext* context)
{
    return value.resolve(context, kNumberMask).intValueSaturated();
}

// -1 when the text names no interpolator change.
int interpolatorCodeOf(tAttrValue& value, ResContext* context)
{
    // The text as written is looked at before it is resolved, because a reference such as
    // "@android:anim/bounce_interpolator" is recognised by its name alone and gives
    // INTERPOLATOR_BOUNCE.
    const char* written = value.text ? value.text : "";
    if (strstr(written, "interpolator") && strstr(written, "anim/")) {
        for (const auto& entry : kInterpolatorResources) {
            if (strstr(written, entry.name))
                return entry.code;
        }
        // A reference into the anim folder that matches no table entry runs linearly; it does not
        // fall through to the short names.
        return INTERPOLATOR_LINEAR;
    }
    const TAnsiString text = value.readText(context);
    if (text.isEmpty())
        return -1;
    for (const auto& entry : kInterpolatorNames) {
        if (strcasecmp(text.c_str(), entry.name) == 0)
            return entry.code;
    }
    return INTERPOLATOR_LINEAR;
}

} // namespace

// ---------------------------------------------------------------------------
// taniimpl

taniimpl::~taniimpl()
{
    // Gives back the references that addSubAnimation, setInterpolator and start took.
    for (Animation* child : children)
        child->release();
    releaseObject(interpolator);
    releaseObject(timer);
}

// The new interpolator gets its reference before the old one loses its own, so setting the one
// already in place cannot free it in between. Null just clears the field, and the next start then
// puts a linear one in.
void taniimpl::setInterpolator(TInterpolator* fresh)
{
    if (fresh)
        fresh->addRef();
    releaseObject(interpolator);
    interpolator = fresh;
}

// Starts an animation and, recursively, the children that run with it. With reset the run begins
// at zero; without it the clocks are moved back so that the run goes on from the last tick.
// Children pass isChild and return before the timer part, so a tree started at its root ticks on
// one timer.
void taniimpl::start(Animation* animation, bool isChild, bool reset)
{
    taniimpl* self = animation->m_impl;
    // A refusal leaves clocks, children and timer as they were, because nothing has been written
    // yet.
    if (!animation->onWillStart())
        return;
    if (!self->interpolator)
        self->setInterpolator(new LinearInterpolator());
    const double now = Animation::now();
    self->runStart = self->startedAt = now;
    if (reset) {
        self->repeatIndex = 0;
        self->childIndex = 0;
        self->waitingOffset = true;
    } else {
        // Example: a run stopped at elapsed 0.4 and resumed at clock 10.0 gets runStart 9.6, so
        // the next tick computes a little over 0.4 and no jump is seen.
        self->runStart = self->startedAt = now - self->elapsed;
    }
    if (!self->isSet || self->together) {
        // A sequential set starts just the child at childIndex; stepChildren starts each later one
        // when its turn comes.
        for (Animation* child : self->children)
            start(child, true, reset);
    } else if (self->childIndex < static_cast<int>(self->children.size())) {
        start(self->children[self->childIndex], true, reset);
    }
    if (isChild)
        return;
    // Later starts and repeats reuse the timer with its own interval, so the tick closure is made
    // once per animation.
    if (self->timer) {
        self->timer->start(self->timer->getInterval(), self->timer->getRepeat());
        return;
    }
    auto tick = [animation]() -> tTimerResult {
        // A host may drop the animation when it ends: it stays alive for the tick.
        const bool held = animation->getRefCount() > 0;
        // With no reference held, addRef and release would take the count to 1 and back to 0, so
        // such an animation is stepped without the pair.
        if (held)
            animation->addRef();
        const bool goesOn = step(animation, false);
        if (held)
            animation->release();
        return goesOn ? TIMER_CONTINUE : TIMER_END;
    };
    self->timer = new Timer(zarn::makeNotify<tTimerResult>(tick), 16, 0, 1, 0, "animationTimer");
    self->timer->addRef();
}

// Runs one tick and returns whether the animation needs another. For a root the result keeps the
// timer going or ends it; for a child it tells stepChildren whether the child still runs.
bool taniimpl::step(Animation* animation, bool isChild)
{
    taniimpl* self = animation->m_impl;
    const double now = Animation::now();
    // The offset delays the first run only, as repeatIndex is above 0 in later ones. Example: with
    // startOffset 200 and startedAt 5.0, ticks before 5.2 draw nothing; the first one after that,
    // say at 5.21, sets runStart to 5.21, so the run begins at elapsed 0 and loses no time to the
    // wait.
    if (self->startOffset != 0 && self->repeatIndex == 0) {
        if ((now - self->startedAt) * 1000.0 < self->startOffset)
            return true;
        if (self->waitingOffset) {
            self->waitingOffset = false;
            self->runStart = now;
        }
    } else {
        self->waitingOffset = false;
    }
    self->elapsed = now - self->runStart;
    bool over;
    if (!self->isSet) {
        // Outside a set the animation's own doFrame decides when the run is over; the result of
        // its children is not asked.
        if (!self->children.empty())
            stepChildren(animation);
        over = !animation->doFrame();
    } else {
        // An empty set is over on its first tick, since it has nothing to wait for.
        over = self->children.empty() || !stepChildren(animation);
    }
    if (!over)
        return true;
    ++self->repeatIndex;
    // The test is >= because stepChildren keeps stepping finished children, which carries their
    // index past the count; with == such a child would start again. Example: with repeatCount 3
    // the index reaches 3 after the third run and the animation ends.
    if (self->repeatCount != 0 && self->repeatIndex >= self->repeatCount) {
        // The host may drop the animation here: nothing of it is touched after.
        animation->onAnimationEnd();
        return false;
    }
    // start with reset clears repeatIndex, so the number of finished runs is kept here and put
    // back; otherwise a counted repeat would never reach its count.
    const int runs = self->repeatIndex;
    start(animation, isChild, true);
    self->repeatIndex = runs;
    return true;
}

// Steps the children due on this tick and returns whether the group goes on: with parallel
// children until all are over, with sequential ones until the last is over.
bool taniimpl::stepChildren(Animation* animation)
{
    taniimpl* self = animation->m_impl;
    std::vector<Animation*>& children = self->children;
    if (!self->isSet || self->together) {
        // A child whose run is over is stepped on: it sets its final value again.
        bool anyGoesOn = false;
        for (Animation* child : children) {
            if (step(child, true))
                anyGoesOn = true;
        }
        return anyGoesOn;
    }
    if (self->childIndex >= static_cast<int>(children.size()))
        return false;
    if (step(children[self->childIndex], true))
        return true;
    ++self->childIndex;
    if (self->childIndex < static_cast<int>(children.size())) {
        // The next child's clock starts on the tick that ended the one before it, and its first
        // step comes on the following tick.
        start(children[self->childIndex], true, true);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Animation

Animation::Animation() : m_impl(new taniimpl()) {}

// Copies only the resource item's definition; the run state stays at its defaults until
// copyAnimationFrom fills it.
Animation::Animation(const Animation* other) : ResItemObject(other), m_impl(new taniimpl()) {}

Animation::~Animation()
{
    delete m_impl;
}

double Animation::now()
{
    return ttaskThread::getMainThread()->now();
}

// Timer and parent are left out on purpose of the copy: a clone gets a timer at its own start and
// a parent when it is added to one. Children are cloned through the virtual clone, so each keeps
// its class, and addSubAnimation makes this animation their parent.
void Animation::copyAnimationFrom(const Animation& source)
{
    const taniimpl& from = *source.m_impl;
    m_impl->together = from.together;
    m_impl->isSet = from.isSet;
    m_impl->waitingOffset = from.waitingOffset;
    m_impl->childIndex = from.childIndex;
    m_impl->duration = from.duration;
    m_impl->runStart = from.runStart;
    m_impl->startedAt = from.startedAt;
    m_impl->elapsed = from.elapsed;
    m_impl->startOffset = from.startOffset;
    m_impl->repeatCount = from.repeatCount;
    m_impl->repeatMode = from.repeatMode;
    m_impl->repeatIndex = from.repeatIndex;
    m_impl->setInterpolator(from.interpolator);
    for (Animation* child : from.children)
        addSubAnimation(child->clone());
    TAnsiString name = source.getName();
    name += ".dup";
    setName(name.c_str());
}

Animation* Animation::clone() const
{
    auto* copy = new Animation(this);
    copy->copyAnimationFrom(*this);
    return copy;
}

// Accepts the two known tags and refuses others. isSet has to be known before attributes are read,
// since onInitWithAttrObject chooses its attribute list by it.
tparseResult Animation::onWillLoadXMLNode(XmlNode* element, ResContext*)
{
    const char* tag = element ? element->name() : "";
    if (strcasecmp(tag, "set") == 0) {
        m_impl->isSet = true;
        return PARSE_UNHANDLED;
    }
    if (strcasecmp(tag, "objectAnimator") == 0)
        return PARSE_UNHANDLED;
    MLOG(MLOG_ERROR, kTag, "onWillLoadXMLNode(),'objectAnimator' or 'set' node expected,but meet %s", tag);
    return PARSE_REFUSED;
}

// A set understands only its name and "ordering"; timing attributes on it are logged and dropped.
// Unknown names still count as handled, so they do not fail the load.
tparseResult Animation::onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context)
{
    if (strcasecmp(name, "name") == 0)
        return ResItemObject::onInitWithAttrObject(name, value, context);
    if (m_impl->isSet) {
        if (strcasecmp(name, "ordering") == 0) {
            m_impl->together = value.readText(context).compare("together", true) == 0;
            return PARSE_HANDLED;
        }
        MLOG(17, kTag, "unknow animationset attr.name:%s", name);
        return PARSE_HANDLED;
    }
    if (strcasecmp(name, "duration") == 0) {
        // XML gives milliseconds and the field holds seconds: "300" becomes 0.3.
        m_impl->duration = static_cast<float>(readWholeNumber(value, context) / 1000.0);
    } else if (strcasecmp(name, "repeatCount") == 0) {
        m_impl->repeatCount = readWholeNumber(value, context);
    } else if (strcasecmp(name, "startOffset") == 0 || strcasecmp(name, "startTime") == 0) {
        m_impl->startOffset = readWholeNumber(value, context);
    } else if (strcasecmp(name, "repeatMode") == 0) {
        const TAnsiString mode = value.readText(context);
        if (mode.compare("reverse", true) == 0)
            m_impl->repeatMode = 1;
        else if (mode.compare("forward", true) == 0 || mode.compare("repeat", true) == 0)
            m_impl->repeatMode = 0;
    } else if (strcasecmp(name, "interpolator") == 0 || strcasecmp(name, "aniType") == 0) {
        const int code = interpolatorCodeOf(value, context);
        if (code >= 0)
            setInterpolatorType(code);
    } else {
        MLOG(17, kTag, "unknow attr.name:%s", name);
    }
    return PARSE_HANDLED;
}

tparseResult Animation::onInitWithSubNode(XmlNode* element, ResContext*)
{
    ResItemObject* child = createAnimationFromXmlNode(element);
    if (!child)
        return PARSE_UNHANDLED;
    // The cast holds because the factory creates nothing but Animation and ObjectAnimator objects.
    addSubAnimation(static_cast<Animation*>(child));
    return PARSE_HANDLED;
}

void Animation::setDuration(float seconds)
{
    m_impl->duration = seconds > 0 ? seconds : 1.0f;
}

// The timer object and elapsed are kept, which is what lets resume carry on from here.
void Animation::stop()
{
    if (m_impl->timer && m_impl->timer->isRunning())
        m_impl->timer->stop();
}

void Animation::resume()
{
    taniimpl::start(this, false, false);
}

void Animation::end()
{
    if (!m_impl->timer || !m_impl->timer->isRunning())
        return;
    m_impl->timer->stop();
    if (!m_impl->interpolator)
        m_impl->setInterpolator(new LinearInterpolator());
    // Moving the start back by a whole duration makes the doFrame below compute a time at the end
    // of the run. The interpolator is ensured first because an animator's doFrame draws nothing
    // without one.
    m_impl->runStart = now() - m_impl->duration;
    if (!m_impl->children.empty())
        taniimpl::stepChildren(this);
    doFrame();
}

void Animation::addSubAnimation(Animation* child)
{
    if (!child)
        return;
    child->addRef();
    child->m_impl->parent = this;
    m_impl->children.push_back(child);
}

// With no frames of its own, a plain animation that is not a set finishes a run on its first tick.
bool Animation::doFrame()
{
    return false;
}

bool Animation::onWillStart()
{
    return true;
}

void Animation::onAnimationEnd() {}

void Animation::start()
{
    if (definitionNode() && !isLoaded())
        ZASSERT_AT("Animation::start");
    taniimpl::start(this, false, true);
}

void Animation::setInterpolatorType(int code)
{
    m_impl->setInterpolator(TInterpolator::create(code));
}

// visit may change the animation it is given, but must not add children to one whose list is being
// walked, as that would invalidate the loop over the vector.
void Animation::enumAnimations(const std::function<void(Animation&)>& visit)
{
    visit(*this);
    for (Animation* child : m_impl->children)
        child->enumAnimations(visit);
}

bool Animation::loadWithContext(ResContext* context)
{
    // This item is loaded before the loop because loading is what creates its children, through
    // onInitWithSubNode.
    bool loaded = ensureLoaded(context);
    for (Animation* child : m_impl->children) {
        if (!child->loadWithContext(context))
            loaded = false;
    }
    return loaded;
}

float Animation::getDuration() const { return m_impl->duration; }
int Animation::getRepeatCount() const { return m_impl->repeatCount; }
int Animation::getRepeatMode() const { return m_impl->repeatMode; }
int Animation::getRepeatIndex() const { return m_impl->repeatIndex; }
int Animation::getStartOffset() const { return m_impl->startOffset; }
bool Animation::isSet() const { return m_impl->isSet; }
bool Animation::isTogether() const { return m_impl->together; }
// A child stepped by its parent has no timer and so reports false even while its root runs.
bool Animation::isRunning() const { return m_impl->timer && m_impl->timer->isRunning(); }
TInterpolator* Animation::getInterpolator() const { return m_impl->interpolator; }
Animation* Animation::getParent() const { return m_impl->parent; }
const std::vector<Animation*>& Animation::getChildren() const { return m_impl->children; }

// ---------------------------------------------------------------------------
// The factory

ResItemObject* createAnimationFromXmlNode(XmlNode* element)
{
    const char* tag = element ? element->name() : nullptr;
    Animation* animation = nullptr;
    if (tag && strcasecmp(tag, "objectAnimator") == 0)
        animation = new ObjectAnimator();
    else if (tag && strcasecmp(tag, "set") == 0)
        animation = new Animation();
    // The animation is still empty here; the element is kept so that a later load can read it.
    if (animation)
        animation->setXmlNode(element);
    return animation;
}

void installAnimationFactory()
{
    ResFactories::instance().createAnimation = createAnimationFromXmlNode;
}

} // namespace kelm
