/*
 * Moves one named property of a target through a list of keyframes. Loading fills the keyframes
 * from "valueFrom" and "valueTo" or from "values"; onWillStart restores them and works out the
 * time per segment. On each tick doFrame turns the clock into a segment and a fraction, and
 * applySetter eases the fraction, mixes the two keyframes around it and passes the result to a
 * setter. The target is reached only through the setter and getter callbacks, which the host
 * installs before starting.
 */
#include "kelm/animation/objectanimator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include "kelm/core/saturatingint.h"
#include "kelm/animation/animation_impl.h"
#include "kelm/core/parseutils.h"
#include "kelm/animation/tinterpolator.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistrings.h"
#include "zarn_common/tnotifyimpl.h"

namespace kelm {

namespace {

const char* const kTag = "animation..";

using tAccessNotify = zarn::tNotifyTmp<void, const TAnsiString&, tAttrValue&>;

// Brings a colour to 32-bit ARGB. The RGB types carry no alpha, so they are made opaque: 0x336699
// becomes 0xFF336699.
uint32_t argbOf(const tAttrValue& value)
{
    // all 32 bits of an integer payload; a float one truncated
    const int64_t bits = value.isFloatClass() ? value.intValueSaturated() : value.intValue();
    const auto color = static_cast<uint32_t>(bits & 0xFFFFFFFF);
    const bool rgb = value.type == TYPE_INT_COLOR_RGB8 || value.type == TYPE_INT_COLOR_RGB4;
    return rgb ? color | 0xFF000000u : color;
}

// A keyframe written without a value type is kept as written; it is read as
// a number or colour when it is mixed.
const tAttrValue& parsedForMix(const tAttrValue& keyframe, tAttrValue& scratch)
{
    if (keyframe.type != TYPE_NOINIT || !keyframe.text)
        return keyframe;
    scratch = keyframe;
    parse_attr(scratch, keyframe.text, ACCEPT_ALL_BUT_STRING);
    return scratch;
}

// The value between from and to at the eased fraction f.
void mix(tAttrValue& value, const tAttrValue& to, float f)
{
    if ((value.type == TYPE_NOINIT || value.type == TYPE_NULL) && (to.isIntClass() || to.isFloatClass())) {
        // No start value and no getter: from zero, in the kind of the end value.
        value = to;
        // Zero is then read in the end value's type, so for the RGB colour types the missing start
        // counts as opaque black.
        value.value.i = 0;
    }
    // Colours are tested before plain integers because their channels must be mixed apart; mixing
    // the packed number would carry from one channel into the next. Example: a channel going from
    // 0x20 to 0x40 is 0x30 at f 0.5. At f exactly 1 the end colour is taken as it is, free of
    // float rounding.
    if (value.isColor()) {
        const uint32_t a = argbOf(value), b = argbOf(to);
        uint32_t result = b;
        if (f != 1.0f) {
            result = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const float from = static_cast<float>((a >> shift) & 0xFF);
                const float target = static_cast<float>((b >> shift) & 0xFF);
                const auto channel = saturatingInt64(from * (1.0f - f) + target * f);
                result |= static_cast<uint32_t>(channel & 0xFF) << shift;
            }
        }
        value.setInt(TYPE_INT_COLOR_ARGB8, result);
        return;
    }
    if (value.isFloatClass()) {
        const float from = value.value.f;
        // Only the payload changes, so the result keeps the type of the start value. Example: 1.0
        // to 3.0 at f 0.25 gives 1.5.
        value.value.f = from + (to.floatValue() - from) * f;
        return;
    }
    if (value.isIntClass()) {
        const auto from = static_cast<float>(value.intValue());
        const float mixed = (to.floatValue() - from) * f + from;
        value.value.i = saturatingInt64(mixed);
        return;
    }
    // Texts and objects have no values between: the step happens at the end.
    if (f >= 1.0f)
        value = to;
}

} // namespace

// The definition and working state of one animator. applySetter may write a fetched start value
// into keyframes, so savedKeyframes keeps the list as it was at the first start, and later starts
// copy it back.
struct tobjectanimatorimpl {
    std::vector<tAttrValue> savedKeyframes;
    std::vector<tAttrValue> keyframes;
    // Seconds per segment: the duration divided by the number of keyframes less one.
    float keyframeDuration { 1.0f };
    TAnsiString propertyName;
    // May be null; applySetter then looks for a setter on the animators above this one.
    std::unique_ptr<tAccessNotify> setter;
    std::unique_ptr<tAccessNotify> getter;
    int32_t valueType { ANIMATOR_VALUE_NONE };
};

ObjectAnimator::ObjectAnimator() : m_impl(new tobjectanimatorimpl()) {}

ObjectAnimator::ObjectAnimator(const ObjectAnimator* other) : Animation(other), m_impl(new tobjectanimatorimpl()) {}

ObjectAnimator::~ObjectAnimator()
{
    delete m_impl;
}

// The setter and getter are not copied, so the host has to install them on the clone. The saved
// keyframes are, so a clone of an animation that already ran still starts from the values as
// defined.
Animation* ObjectAnimator::clone() const
{
    auto* copy = new ObjectAnimator(this);
    copy->copyAnimationFrom(*this);
    copy->m_impl->savedKeyframes = m_impl->savedKeyframes;
    copy->m_impl->keyframes = m_impl->keyframes;
    copy->m_impl->keyframeDuration = m_impl->keyframeDuration;
    copy->m_impl->propertyName = m_impl->propertyName;
    copy->m_impl->valueType = m_impl->valueType;
    return copy;
}

tparseResult ObjectAnimator::onWillLoadXMLNode(XmlNode* element, ResContext* context)
{
    // The value type is taken from the element ahead of the attributes, because readKeyframe
    // converts by it and "valueFrom" may be written before "valueType". The order of the names has
    // to match the type codes, which count from 1. An unknown name leaves the type unset, and
    // keyframes are then kept as written.
    if (XmlAttribute* type = element ? element->findAttribute("valueType", false) : nullptr) {
        static const char* const names[] = { "intType", "floatType", "dimenType" };
        for (int i = 0; i < 3; ++i) {
            if (strcasecmp(type->value(), names[i]) == 0)
                m_impl->valueType = i + 1;
        }
    }
    return Animation::onWillLoadXMLNode(element, context);
}

tparseResult ObjectAnimator::onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context)
{
    if (strcasecmp(name, "propertyName") == 0) {
        m_impl->propertyName = value.readText(context);
    } else if (strcasecmp(name, "valueType") == 0) {
        // read with the element
    } else if (strcasecmp(name, "valueFrom") == 0 || strcasecmp(name, "valueTo") == 0) {
        // Both slots are made even if one attribute is missing. With "valueTo" alone, slot 0 stays
        // without type and text, which makes applySetter ask the getter for the start.
        if (m_impl->keyframes.size() < 2)
            m_impl->keyframes.resize(2);
        readKeyframe(value, strcasecmp(name, "valueFrom") == 0 ? 0 : 1, context);
    } else if (strcasecmp(name, "values") == 0) {
        readKeyframeList(value, context);
    } else {
        return Animation::onInitWithAttrObject(name, value, context);
    }
    return PARSE_HANDLED;
}

// Converts by the declared value type, or keeps the value unresolved when there is none;
// parsedForMix reads such a value later. The caller makes sure that index lies within the list.
void ObjectAnimator::readKeyframe(tAttrValue& value, int index, ResContext* context)
{
    tAttrValue& keyframe = m_impl->keyframes[static_cast<size_t>(index)];
    switch (m_impl->valueType) {
    case ANIMATOR_VALUE_INT:
        keyframe.clear();
        keyframe.setInt(TYPE_INT_DEC, value.resolve(context, 0x16).intValueSaturated());
        break;
    case ANIMATOR_VALUE_DIMEN:
        keyframe.clear();
        keyframe.setDimension(value.resolve(context, ACCEPT_DIMENSION).floatValue(), UNIT_DP);
        break;
    case ANIMATOR_VALUE_FLOAT:
        keyframe.clear();
        keyframe.setFloat(TYPE_FLOAT, value.resolve(context, ACCEPT_FRACTION).floatValue());
        break;
    default:
        keyframe = value;
        break;
    }
}

void ObjectAnimator::readKeyframeList(tAttrValue& value, ResContext* context)
{
    const TAnsiString text = value.readText(context);
    TAnsiStrings parts(text.c_str(), ",");
    std::vector<tAttrValue>& keyframes = m_impl->keyframes;
    keyframes.clear();
    // At least two slots are made because onWillStart refuses a shorter list. Example: "0,10,30"
    // gives three keyframes and so two segments.
    keyframes.resize(static_cast<size_t>(std::max(2, parts.count())));
    for (int i = 0; i < parts.count(); ++i) {
        tAttrValue& keyframe = keyframes[static_cast<size_t>(i)];
        const char* part = parts[i].c_str();
        switch (m_impl->valueType) {
        case ANIMATOR_VALUE_INT:
            // strtol and strtof skip leading blanks and give 0 for a part without a number, so
            // only the untyped case below has to trim.
            keyframe.setInt(TYPE_INT_DEC, strtol(part, nullptr, 10));
            break;
        case ANIMATOR_VALUE_DIMEN:
            keyframe.setDimension(strtof(part, nullptr), UNIT_DP);
            break;
        case ANIMATOR_VALUE_FLOAT:
            keyframe.setFloat(TYPE_FLOAT, strtof(part, nullptr));
            break;
        default: {
            TAnsiString trimmed(part);
            trimmed.trim(" ");
            if (trimmed.startsWith("#")) {
                tAttrValue colour;
                parse_attr(colour, trimmed.c_str(), ACCEPT_COLOR);
                keyframe.setInt(TYPE_INT_COLOR_ARGB8, colour.readColor(context));
            } else {
                parse_attr(keyframe, trimmed.c_str(), ACCEPT_ALL);
            }
            // The text marks the keyframe as written: applySetter takes one with neither type nor
            // text as omitted.
            keyframe.setText(trimmed.c_str());
            break;
        }
        }
    }
}

// Example: 1.2 seconds over four keyframes gives three segments of 0.4 each.
void ObjectAnimator::setDuration(float seconds)
{
    Animation::setDuration(seconds);
    const size_t n = m_impl->keyframes.size();
    m_impl->keyframeDuration = n >= 2 ? getDuration() / static_cast<float>(n - 1) : getDuration();
}

// Runs before every start, repeats and resumes included. Copying the saved list back drops a start
// value that the getter supplied earlier, so it is fetched afresh. Without a property name or two
// keyframes there is nothing to drive, and the start is refused.
bool ObjectAnimator::onWillStart()
{
    if (definitionNode() && !isLoaded())
        ZASSERT_AT("ObjectAnimator::onWillStart");
    if (m_impl->savedKeyframes.empty())
        m_impl->savedKeyframes = m_impl->keyframes;
    else
        m_impl->keyframes = m_impl->savedKeyframes;
    if (m_impl->propertyName.isEmpty() || m_impl->keyframes.size() < 2 || !(m_impl->keyframeDuration > 0)) {
        ZASSERT_AT("ObjectAnimator::onWillStart");
        return false;
    }
    // Worked out again here because a duration read from XML goes straight into its field and does
    // not pass through setDuration.
    m_impl->keyframeDuration = getDuration() / static_cast<float>(m_impl->keyframes.size() - 1);
    return true;
}

// Example: three keyframes over 1 second make segments of 0.5. At 0.75 the segment is 1 and the
// fraction 0.5. A late tick at 1.2 is held to segment 1 and fraction 1, so the final value is set
// exactly once the time is up.
bool ObjectAnimator::doFrame()
{
    if (!getInterpolator() || !(m_impl->keyframeDuration > 0))
        return false;
    const float d = static_cast<float>(now() - impl()->runStart);
    const float segmentLength = m_impl->keyframeDuration;
    const int lastSegment = static_cast<int>(m_impl->keyframes.size()) - 2;
    int segment = std::min(lastSegment, saturatingInt(d / segmentLength));
    // The time can be negative if the clock is set back during a run; the first segment is used
    // then.
    if (segment < 0) {
        ZASSERT_AT("ObjectAnimator::doFrame");
        segment = 0;
    }
    const float fraction = std::min(1.0f, (d - static_cast<float>(segment) * segmentLength) / segmentLength);
    applySetter(fraction, segment);
    // The run ends on the time fraction: eased values need not reach 1.
    return segment < lastSegment || fraction != 1.0f;
}

// Uses its own setter or that of the nearest animator above it, skipping plain sets, yet passes
// its own property name, so one setter on an outer animator can serve several properties. If none
// is found the frame is only logged; doFrame ignores the result, so the run still ends on time.
bool ObjectAnimator::applySetter(float fraction, int segment)
{
    ObjectAnimator* owner = this;
    while (owner && !owner->m_impl->setter) {
        Animation* up = owner->getParent();
        while (up && !up->isKindOf(CLASSID_OBJECTANIMATOR))
            up = up->getParent();
        owner = static_cast<ObjectAnimator*>(up);
    }
    if (!owner) {
        MLOG(17, kTag, "nothing for animation:%s", toString().c_str());
        return false;
    }
    const float eased = getInterpolator()->getInterpolation(fraction);
    tAttrValue& from = m_impl->keyframes[static_cast<size_t>(segment)];
    // An omitted start value is the target's current one, once per run.
    if (from.type == TYPE_NOINIT && !from.text && m_impl->getter)
        m_impl->getter->invoke(m_impl->propertyName, from);
    tAttrValue scratchFrom, scratchTo;
    // mix writes into its first argument, so it gets a copy; the keyframe must stay unmixed for
    // the next tick.
    tAttrValue value(parsedForMix(from, scratchFrom));
    mix(value, parsedForMix(m_impl->keyframes[static_cast<size_t>(segment) + 1], scratchTo), eased);
    owner->m_impl->setter->invoke(m_impl->propertyName, value);
    return true;
}

// Replaces and frees any earlier setter, and returns this animator so that calls can be chained.
ObjectAnimator* ObjectAnimator::setPropertySetter(tPropertyAccess setter)
{
    m_impl->setter.reset(new zarn::tNotifyFunction<void, const TAnsiString&, tAttrValue&>(std::move(setter)));
    return this;
}

ObjectAnimator* ObjectAnimator::setPropertyGetter(tPropertyAccess getter)
{
    m_impl->getter.reset(new zarn::tNotifyFunction<void, const TAnsiString&, tAttrValue&>(std::move(getter)));
    return this;
}

const TAnsiString& ObjectAnimator::getPropertyName() const { return m_impl->propertyName; }
void ObjectAnimator::setPropertyName(const char* name) { m_impl->propertyName = name; }
int ObjectAnimator::getValueType() const { return m_impl->valueType; }
const std::vector<tAttrValue>& ObjectAnimator::getKeyframes() const { return m_impl->keyframes; }
// The segment time is not updated here; onWillStart derives it from the number of keyframes.
void ObjectAnimator::setKeyframes(const std::vector<tAttrValue>& keyframes) { m_impl->keyframes = keyframes; }
float ObjectAnimator::getKeyframeDuration() const { return m_impl->keyframeDuration; }

} // namespace kelm
