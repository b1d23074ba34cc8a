#pragma once
// An animation of one named attribute of a target: keyframe values eased by
// the interpolator over equal segments of the duration. The animator does not
// know its target: the host gives it a setter (and a getter, which supplies
// an omitted "valueFrom" from the target's current value) before starting it.

#include <functional>
#include <vector>
#include "kelm/animation/animation.h"

namespace kelm {

struct tobjectanimatorimpl;

enum tAnimatorValueType {
    ANIMATOR_VALUE_NONE = 0,
    ANIMATOR_VALUE_INT = 1,
    ANIMATOR_VALUE_FLOAT = 2,
    ANIMATOR_VALUE_DIMEN = 3,
};

class ObjectAnimator : public Animation {
public:
    // Applies (setter) or reads (getter) the target's attribute of that name.
    using tPropertyAccess = std::function<void(const TAnsiString& name, tAttrValue& value)>;

    ObjectAnimator();
    ~ObjectAnimator() override;

    int classId() const override { return CLASSID_OBJECTANIMATOR; }
    const char* className() const override { return "ObjectAnimator"; }

    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override;
    tparseResult onWillLoadXMLNode(XmlNode* element, ResContext* context) override;
    // Copies keyframes, property name and value type; neither setter nor getter.
    Animation* clone() const override;
    void setDuration(float seconds) override;
    bool doFrame() override;
    bool onWillStart() override;

    // An empty function still counts as this animator's setter (getter): it
    // does nothing when called.
    ObjectAnimator* setPropertySetter(tPropertyAccess setter);
    ObjectAnimator* setPropertyGetter(tPropertyAccess getter);

    const TAnsiString& getPropertyName() const;
    void setPropertyName(const char* name);
    int getValueType() const;
    // The working keyframes of the current run (the loaded ones before the
    // first start).
    const std::vector<tAttrValue>& getKeyframes() const;
    void setKeyframes(const std::vector<tAttrValue>& keyframes);
    float getKeyframeDuration() const;

private:
    explicit ObjectAnimator(const ObjectAnimator* other);
    void readKeyframe(tAttrValue& value, int index, ResContext* context);
    void readKeyframeList(tAttrValue& value, ResContext* context);
    bool applySetter(float fraction, int segment);

    tobjectanimatorimpl* m_impl { nullptr };
};

} // namespace kelm
