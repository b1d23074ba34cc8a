#pragma once
// Animations defined in XML: a "set" groups animations and runs them together
// or one after the other; an "objectAnimator" (objectanimator.h) drives one
// named attribute of a target from keyframe to keyframe. Both are resource
// items, made unloaded from their element and read on first use.
//
// A root animation runs on its own 16 ms timer "animationTimer"; the
// animations inside a set are stepped by their parent on the same tick. Time
// is the UI task queue's clock in seconds (the wall clock unless a test
// replaced it). A run is over on the raw time fraction, so eased values that
// never reach 1 (Bounce, Cycle, ViscousFluid) still end. UI thread only.
//
// The host's protocol: stop what it played; clone the resource animation and
// keep one reference on the clone; loadWithContext; give every ObjectAnimator
// (enumAnimations) its setter and getter; then start, or resume.

#include <functional>
#include <vector>
#include "kelm/resource/resitemobject.h"

namespace kelm {

class TInterpolator;
class Timer;
struct taniimpl;

class Animation : public ResItemObject {
public:
    Animation();
    ~Animation() override;

    int classId() const override { return CLASSID_ANIMATION; }
    const char* className() const override { return "Animation"; }

    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override;
    tparseResult onInitWithSubNode(XmlNode* element, ResContext* context) override;
    tparseResult onWillLoadXMLNode(XmlNode* element, ResContext* context) override;

    // A new animation of the same class (no reference held), named after
    // this one with ".dup", sharing the interpolator, with cloned children;
    // it has no timer and no parent.
    virtual Animation* clone() const;
    // 0 or less sets 1 second.
    virtual void setDuration(float seconds);
    virtual void stop();
    // Starts again where the run stood.
    virtual void resume();
    // Shows the final frame of a running animation and stops it, without
    // onAnimationEnd.
    virtual void end();
    // Takes one reference and becomes the child's parent.
    virtual void addSubAnimation(Animation* child);
    // One frame; true while the run goes on. The base has no frames.
    virtual bool doFrame();
    // Asked before every start; false refuses it.
    virtual bool onWillStart();
    // The last repeat is over.
    virtual void onAnimationEnd();

    // From the beginning, as a root.
    void start();
    void setInterpolatorType(int code);
    // This animation, then every child depth first, in order.
    void enumAnimations(const std::function<void(Animation&)>& visit);
    // Loads this animation and every child (all of them even after a
    // failure); true when all loaded.
    bool loadWithContext(ResContext* context);

    float getDuration() const;
    int getRepeatCount() const;
    int getRepeatMode() const;
    int getRepeatIndex() const;
    int getStartOffset() const;
    bool isSet() const;
    bool isTogether() const;
    // The root's timer runs.
    bool isRunning() const;
    TInterpolator* getInterpolator() const;
    Animation* getParent() const;
    const std::vector<Animation*>& getChildren() const;

    // The UI task queue's clock, in seconds.
    static double now();

protected:
    // Copies the definition of another item (the first half of clone).
    explicit Animation(const Animation* other);
    taniimpl* impl() const { return m_impl; }
    // The state and children of the source (clone's second half).
    void copyAnimationFrom(const Animation& source);

private:
    friend struct taniimpl;
    taniimpl* m_impl { nullptr };
};

// An unloaded animation for an "objectAnimator" or "set" element (tags ignore
// case) keeping the element for loading, or null for other tags.
ResItemObject* createAnimationFromXmlNode(XmlNode* element);
// Puts createAnimationFromXmlNode behind the resource factories; the program
// calls it at start-up, before packages read their values.
void installAnimationFactory();

} // namespace kelm
