// Interpolators, object animators and sets read from XML, run by the real
// animation timers on the UI task queue with a clock the test moves by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "fakeuiqueue.h"
#include "kelm/animation/animation.h"
#include "kelm/resource/animationstatelist.h"
#include "kelm/resource/component.h"
#include "kelm/animation/objectanimator.h"
#include "kelm/resource/propertylist.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/core/tcontrolstatesmask.h"
#include "kelm/animation/tinterpolator.h"
#include "kelm/core/tobjectref.h"
#include "kelm/resource/xmlload.h"
#include "kelm/resource/xmlnode.h"
#include "kelmlog.h"
#include "resfixtures.h"

using namespace kelm;

namespace {

// A target with a few animatable properties; it records every value applied.
class animatedTarget : public Component {
public:
    void onInitPropertyList(PropertyList* list) override
    {
        // Ties each name to a field, so that setting an attribute by name writes the field and
        // valueOf() can read back what arrived, after conversion to the field's own type.
        list->addProperty("rotation", PROPTYPE_FLOAT, &rotation);
        list->addProperty("alpha", PROPTYPE_FLOAT, &alpha);
        list->addProperty("left", PROPTYPE_INT, &left);
        list->addProperty("color", PROPTYPE_INT64, &color);
        list->addProperty("width", PROPTYPE_INT, &width);
    }

    // One applied value: ms is the fake queue's clock at that moment, counted from the queue's
    // start and not from the animation's.
    struct tframe {
        long long ms;
        std::string name;
        double value;
    };

    float rotation { 0 };
    float alpha { 1 };
    int left { 0 };
    int64_t color { 0 };
    int width { 0 };
    std::vector<tframe> frames;

    double valueOf(const std::string& name) const
    {
        if (name == "rotation")
            return rotation;
        if (name == "alpha")
            return alpha;
        if (name == "left")
            return left;
        if (name == "width")
            return width;
        // Any other name reads the colour. The cast keeps the low 32 bits, so an opaque colour
        // comes out as a positive number such as 0xFFFF0000.
        return static_cast<uint32_t>(color);
    }
    std::vector<tframe> framesOf(const std::string& name) const
    {
        std::vector<tframe> out;
        for (const tframe& f : frames)
            if (f.name == name)
                out.push_back(f);
        return out;
    }
};

ResContext* testContext()
{
    // Made at the first call and then shared by the tests in this program.
    static ResContext* context = ResContextCache::abtainContext(restest::testPackages(), nullptr);
    return context;
}

// Made from the XML text, unloaded, with one reference held.
tObjectRef<Animation> fromXml(const char* xml)
{
    // Has to come before the factory call below, which needs to know the animation tags.
    installAnimationFactory();
    std::unique_ptr<XmlNode> root(loadXmlResourceFromText(xml, strlen(xml)));
    EXPECT_TRUE(root) << xml;
    // Text that does not parse leaves this null, so the caller gets an empty reference besides the
    // failed expectation.
    ResItemObject* made = root ? createAnimationFromXmlNode(root.get()) : nullptr;
    return tObjectRef<Animation>(static_cast<Animation*>(made));
}

// The host's protocol, as a view plays an animation.
class player {
public:
    player(kelmtest::fakeUiQueue& queue, animatedTarget& target) : m_queue(queue), m_target(target) {}

    tObjectRef<Animation> play(Animation* resource, bool start = true)
    {
        // Plays a clone, so one resource can be played several times. The setter and getter are
        // put on the clone because clone() does not carry them over, and they must be in place
        // before start(), which may already need the target's value.
        tObjectRef<Animation> animation(resource->clone());
        EXPECT_TRUE(animation->loadWithContext(testContext()));
        // Plain local pointers, so the [=] lambdas copy these and do not hold the player. The
        // queue and the target must outlive the returned animation.
        animatedTarget* target = &m_target;
        kelmtest::fakeUiQueue* queue = &m_queue;
        animation->enumAnimations([=](Animation& a) {
            // The walk also visits sets, which have no property to apply.
            if (!a.isKindOf(CLASSID_OBJECTANIMATOR))
                return;
            auto& animator = static_cast<ObjectAnimator&>(a);
            animator.setPropertySetter([=](const TAnsiString& name, tAttrValue& value) {
                // colours as handed over (applying converts the value in place)
                const bool colour = value.isColor();
                const auto argb = uint32_t(value.intValue());
                target->onInitWithAttrObject(name.c_str(), value, testContext());
                // Other values are read back from the target's field, so a frame records what the
                // property really became.
                const double applied = colour ? double(argb) : target->valueOf(name.c_str());
                target->frames.push_back({ queue->elapsedMs(), name.c_str(), applied });
            });
            // Asked when an animator has no start value of its own; the value is then taken from
            // the target.
            animator.setPropertyGetter(
                [=](const TAnsiString& name, tAttrValue& value) { target->getAttrChecked(name.c_str(), value); });
        });
        if (start)
            animation->start();
        return animation;
    }

private:
    kelmtest::fakeUiQueue& m_queue;
    animatedTarget& m_target;
};

// The value a run of evenly spread keyframes shows d seconds in.
double expectedAt(const std::vector<double>& keys, double duration, TInterpolator& easing, double d)
{
    // Keys 0, 90, 360 over 3 s make segments of 1.5 s. At d = 2.25 the segment is 1 and f is 0.5,
    // so an easing that gives 0.5 there yields 90 + 270 * 0.5 = 225. Needs at least two keys.
    const double segmentLength = duration / double(keys.size() - 1);
    const int last = int(keys.size()) - 2;
    // The limit matters at the very end: d = 3 would give segment 2, whose end key does not exist.
    const int segment = std::min(last, int(d / segmentLength));
    // A frame may come up to a tick after the duration; capping at 1 makes it show the last key.
    const double f = std::min(1.0, (d - segment * segmentLength) / segmentLength);
    const double eased = easing.getInterpolation(float(f));
    return keys[size_t(segment)] + (keys[size_t(segment) + 1] - keys[size_t(segment)]) * eased;
}

// gtest builds a new fixture for each test, so the clock starts again and the target has no
// frames.
class Animations : public ::testing::Test {
protected:
    kelmtest::fakeUiQueue m_queue;
    animatedTarget m_target;
    player m_player { m_queue, m_target };
};

} // namespace

TEST(Interpolators, ValueTable)
{
    struct trow {
        int code;
        const char* className;
        float at[5]; // 0, 0.25, 0.5, 0.75, 1
    };
    // The expected numbers follow from the curves: accelerate is t squared, so 0.25 gives 0.0625;
    // anticipate is t * t * (3t - 2), so 0.5 gives 0.25 * -0.5 = -0.125; cycle is one full sine
    // wave, back at 0 in the end.
    static const trow rows[] = {
        { 0, "AccelerateDecelerateInterpolator", { 0, 0.1464466f, 0.5f, 0.8535534f, 1 } },
        { 1, "AccelerateInterpolator", { 0, 0.0625f, 0.25f, 0.5625f, 1 } },
        { 2, "DecelerateInterpolator", { 0, 0.4375f, 0.75f, 0.9375f, 1 } },
        { 3, "AnticipateOvershootInterpolator", { 0, -0.125f, 0.5f, 1.125f, 1 } },
        { 4, "AnticipateInterpolator", { 0, -0.078125f, -0.125f, 0.140625f, 1 } },
        { 5, "BounceInterpolator", { 0, 0.6301154f, 0.7015927f, 0.9009074f, 1.0000545f } },
        { 6, "CycleInterpolator", { 0, 1, 0, -1, 0 } },
        { 7, "OvershootInterpolator", { 0, 0.859375f, 1.125f, 1.078125f, 1 } },
        { 8, "LinearInterpolator", { 0, 0.25f, 0.5f, 0.75f, 1 } },
        { 9, "ViscousFluidInterpolator", { 0, 0.7678985f, 0.9690872f, 0.9963151f, 1 } },
    };
    static const float fractions[] = { 0, 0.25f, 0.5f, 0.75f, 1 };
    for (const trow& row : rows) {
        tObjectRef<TInterpolator> easing(TInterpolator::create(row.code));
        EXPECT_STREQ(easing->className(), row.className);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(easing->getInterpolation(fractions[i]), row.at[i], 2e-6)
                << row.className << " at " << fractions[i];
        // only three of them miss 1 at the end
        const bool missesOne = row.code == 5 || row.code == 6 || row.code == 9;
        // Bounce ends a little above 1, cycle at 0 and viscous fluid just below 1. An animation
        // therefore cannot tell its end from the eased value reaching 1.
        EXPECT_EQ(easing->getInterpolation(1.0f) != 1.0f, missesOne) << row.className;
    }
    // every other code is linear
    for (int code : { -1, 10, 42 })
        EXPECT_STREQ(tObjectRef<TInterpolator>(TInterpolator::create(code))->className(), "LinearInterpolator");
    // The largest float below 1, compared exactly, since the tolerance used above would also
    // accept 1 itself.
    EXPECT_EQ(tObjectRef<TInterpolator>(TInterpolator::create(9))->getInterpolation(1.0f), 0.99999994f);
}

TEST(Interpolators, FactorsTensionsAndCyclesShapeTheCurve)
{
    // A factor of 0.5 makes the exponent 1, so both curves become straight lines. Anticipate with
    // tension 3 is t * t * (4t - 3): at 0.75 the bracket is 0, which gives the 0 in its row. Half
    // a cycle is a single arch that peaks at 0.5.
    const struct {
        const char* what;
        TInterpolator* easing;
        float at[3]; // 0.25, 0.5, 0.75
    } rows[] = {
        // t to the power 2 x factor
        { "accelerate 2", new AccelerateInterpolator(2), { 0.00390625f, 0.0625f, 0.31640625f } },
        { "accelerate 0.5", new AccelerateInterpolator(0.5f), { 0.25f, 0.5f, 0.75f } },
        // 1 - (1 - t) to the power 2 x factor
        { "decelerate 2", new DecelerateInterpolator(2), { 0.68359375f, 0.9375f, 0.99609375f } },
        { "decelerate 0.5", new DecelerateInterpolator(0.5f), { 0.25f, 0.5f, 0.75f } },
        { "anticipate 3", new AnticipateInterpolator(3), { -0.125f, -0.25f, 0.0f } },
        { "overshoot 3", new OvershootInterpolator(3), { 1.0f, 1.25f, 1.125f } },
        { "cycle 2", new CycleInterpolator(2), { 0, 0, 0 } },
        { "cycle 0.5", new CycleInterpolator(0.5f), { 0.70710677f, 1, 0.70710677f } },
    };
    static const float fractions[] = { 0.25f, 0.5f, 0.75f };
    for (const auto& row : rows) {
        // The reference takes charge of the object made in the table, so it is released at the end
        // of its turn.
        tObjectRef<TInterpolator> easing(row.easing);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(easing->getInterpolation(fractions[i]), row.at[i], 2e-6) << row.what << " at " << fractions[i];
    }
}

TEST(AnimationLoading, AttributesOfAnimatorsAndSets)
{
    // Opened before the loading, because the messages checked below are logged while attributes
    // are read.
    kelmtest::traceCapture log("animation_loading");
    // The last attribute is unknown on purpose: it must be logged and must not keep the others
    // from loading.
    tObjectRef<Animation> rotation = fromXml("<objectAnimator propertyName='rotation' duration='3000' valueFrom='0' "
                                             "valueTo='360' valueType='floatType' repeatCount='0' startOffset='250' "
                                             "repeatMode='reverse' interpolator='Bounce' colour='x'/>");
    ASSERT_TRUE(rotation);
    EXPECT_TRUE(rotation->loadWithContext(testContext()));
    ASSERT_TRUE(rotation->isKindOf(CLASSID_OBJECTANIMATOR));
    auto* animator = static_cast<ObjectAnimator*>(rotation.get());
    EXPECT_STREQ(animator->getPropertyName().c_str(), "rotation");
    EXPECT_EQ(animator->getValueType(), ANIMATOR_VALUE_FLOAT);
    // Durations are written in milliseconds and kept in seconds, 3000 becoming 3.0, while the
    // start offset stays in milliseconds.
    EXPECT_FLOAT_EQ(animator->getDuration(), 3.0f);
    EXPECT_EQ(animator->getRepeatCount(), 0);
    EXPECT_EQ(animator->getStartOffset(), 250);
    EXPECT_EQ(animator->getRepeatMode(), 1);
    EXPECT_STREQ(animator->getInterpolator()->className(), "BounceInterpolator");
    // valueFrom and valueTo become keyframes 0 and 1, the same form that a list of values takes.
    ASSERT_EQ(animator->getKeyframes().size(), 2u);
    EXPECT_EQ(animator->getKeyframes()[1].type, TYPE_FLOAT);
    EXPECT_FLOAT_EQ(animator->getKeyframes()[1].value.f, 360.0f);
    EXPECT_TRUE(log.contains("unknow attr.name:colour"));

    // value lists by value type
    struct tlist {
        const char* xml;
        std::vector<uint32_t> types;
        std::vector<double> values;
    };
    // Text that is no number becomes 0 and 7.9 is cut to 7 for integers. A single value is filled
    // up with a second, unset keyframe. Without a valueType the text decides: a leading # makes
    // colours, plain digits make integers. The type's name is matched whatever its case.
    const tlist lists[] = {
        { "<objectAnimator propertyName='left' valueType='intType' values='1, 2,x,7.9'/>",
            { TYPE_INT_DEC, TYPE_INT_DEC, TYPE_INT_DEC, TYPE_INT_DEC }, { 1, 2, 0, 7 } },
        { "<objectAnimator propertyName='alpha' valueType='FLOATTYPE' values='0.5'/>", { TYPE_FLOAT, TYPE_NOINIT },
            { 0.5, 0 } },
        { "<objectAnimator propertyName='color' values='#ff0000, #800000ff'/>",
            { TYPE_INT_COLOR_ARGB8, TYPE_INT_COLOR_ARGB8 }, { 0xFFFF0000u, 0x800000FFu } },
        { "<objectAnimator propertyName='left' values='12, 40'/>", { TYPE_INT_DEC, TYPE_INT_DEC }, { 12, 40 } },
    };
    for (const tlist& l : lists) {
        SCOPED_TRACE(l.xml);
        tObjectRef<Animation> a = fromXml(l.xml);
        ASSERT_TRUE(a->loadWithContext(testContext()));
        const auto& keys = static_cast<ObjectAnimator*>(a.get())->getKeyframes();
        ASSERT_EQ(keys.size(), l.types.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].type, l.types[i]) << i;
            tAttrValue copy(keys[i]);
            // Going through uint32_t keeps a colour such as 0xFFFF0000 from turning into a
            // negative number.
            const double v = copy.isFloatClass() ? copy.floatValue() : double(uint32_t(copy.intValue()));
            EXPECT_DOUBLE_EQ(v, l.values[i]) << i;
        }
    }
    // a dimension keyframe is dp made pixels
    tObjectRef<Animation> dimension = fromXml("<objectAnimator propertyName='width' valueType='dimenType' valueTo='10'/>");
    ASSERT_TRUE(dimension->loadWithContext(testContext()));
    // Keyframe 1 holds valueTo even though valueFrom is omitted; keyframe 0 stays reserved for the
    // start.
    const tAttrValue& to = static_cast<ObjectAnimator*>(dimension.get())->getKeyframes()[1];
    EXPECT_EQ(to.type, TYPE_DIMENSION);
    EXPECT_FLOAT_EQ(to.floatValue(), tAttrValue::fromDp(10).floatValue());

    // sets: ordering and children in document order
    tObjectRef<Animation> set = fromXml("<set ordering='Together' duration='5'><objectAnimator propertyName='a'/>"
                                        "<set><objectAnimator propertyName='b'/></set><junk/></set>");
    ASSERT_TRUE(set->loadWithContext(testContext()));
    EXPECT_TRUE(set->isSet());
    EXPECT_TRUE(set->isTogether());
    EXPECT_TRUE(log.contains("unknow animationset attr.name:duration"));
    ASSERT_EQ(set->getChildren().size(), 2u);
    EXPECT_EQ(set->getChildren()[1]->getParent(), set.get());
    std::vector<std::string> visited;
    // A set is visited before its children and a nested set is entered where it stands, hence set,
    // a, set, b.
    set->enumAnimations([&](Animation& a) {
        visited.push_back(a.isKindOf(CLASSID_OBJECTANIMATOR)
                ? static_cast<ObjectAnimator&>(a).getPropertyName().c_str()
                : "set");
    });
    EXPECT_EQ(visited, (std::vector<std::string> { "set", "a", "set", "b" }));
    tObjectRef<Animation> sequential = fromXml("<set ordering='sequentially'/>");
    ASSERT_TRUE(sequential->loadWithContext(testContext()));
    EXPECT_FALSE(sequential->isTogether());

    // an element of another tag is refused by the loader
    tObjectRef<Animation> other(new Animation());
    // 21 is the length of the text in bytes and has to change with it.
    std::unique_ptr<XmlNode> wrong(loadXmlResourceFromText("<scale duration='5'/>", 21));
    other->setXmlNode(wrong.get());
    other->loadWithContext(testContext());
    EXPECT_TRUE(log.contains("onWillLoadXMLNode(),'objectAnimator' or 'set' node expected,but meet scale"));
    // The refused node's 5 ms would have given 0.005, so 1.0 shows that nothing was read from it.
    EXPECT_FLOAT_EQ(other->getDuration(), 1.0f);
    EXPECT_EQ(nullptr, createAnimationFromXmlNode(wrong.get()));
}

TEST(AnimationLoading, InterpolatorNames)
{
    struct tcase {
        const char* attribute;
        const char* text;
        const char* className;
    };
    // A resource path before the name and underscores within it are accepted, as are short names
    // in any case. An unknown name falls back to linear, whereas an empty one sets no interpolator
    // at all, which the null class name stands for.
    const tcase cases[] = {
        { "interpolator", "@android:anim/overshoot_interpolator", "OvershootInterpolator" },
        { "interpolator", "@anim/anticipate_overshoot_interpolator", "AnticipateOvershootInterpolator" },
        { "interpolator", "@anim/accelerate_decelerate_interpolator", "AccelerateDecelerateInterpolator" },
        { "interpolator", "@anim/decelerate_interpolator", "DecelerateInterpolator" },
        { "interpolator", "@anim/linear_interpolator", "LinearInterpolator" },
        { "aniType", "accdec", "AccelerateDecelerateInterpolator" },
        { "aniType", "Acc", "AccelerateInterpolator" },
        { "aniType", "ANTI", "AnticipateInterpolator" },
        { "aniType", "AntiOvershoot", "AnticipateOvershootInterpolator" },
        { "aniType", "cycle", "CycleInterpolator" },
        { "aniType", "Dec", "DecelerateInterpolator" },
        { "aniType", "overshoot", "OvershootInterpolator" },
        { "aniType", "viscousfluid", "ViscousFluidInterpolator" },
        { "interpolator", "springy", "LinearInterpolator" },
        // an empty text changes nothing
        { "interpolator", "", nullptr },
    };
    for (const tcase& c : cases) {
        std::string xml = std::string("<objectAnimator propertyName='x' ") + c.attribute + "='" + c.text + "'/>";
        tObjectRef<Animation> a = fromXml(xml.c_str());
        ASSERT_TRUE(a->loadWithContext(testContext())) << xml;
        if (c.className)
            EXPECT_STREQ(a->getInterpolator() ? a->getInterpolator()->className() : "", c.className) << xml;
        else
            EXPECT_EQ(a->getInterpolator(), nullptr) << xml;
    }
}

TEST(AnimationLoading, StateListItemsAreAnimations)
{
    installAnimationFactory();
    Resources* package = restest::testPackages();
    installAnimationFactory();
    tAttrValue moves("@ani/moves");
    // Replaces the textual reference in moves by the object it names, so objectValue() may be used
    // only after this.
    ASSERT_TRUE(package->resolveReference(moves, "@ani/moves"));
    Object* object = moves.objectValue();
    ASSERT_TRUE(object && object->isKindOf(CLASSID_ANIMATIONSTATELIST));
    auto* list = static_cast<AnimationStateList*>(object);
    // The items are read from the list after it has been loaded.
    ASSERT_TRUE(list->ensureLoaded(testContext()));
    ASSERT_EQ(list->items().size(), 1u);
    Object* item = list->items()[0].value.objectValue();
    ASSERT_TRUE(item && item->isKindOf(CLASSID_OBJECTANIMATOR));
    auto* animator = static_cast<ObjectAnimator*>(item);
    // The item exists already but has not read its own attributes; the property name below is
    // known only after this.
    EXPECT_TRUE(animator->loadWithContext(testContext()));
    EXPECT_STREQ(animator->getPropertyName().c_str(), "alpha");
    // A mask other than 0 shows that the item is bound to a control state.
    EXPECT_NE(list->items()[0].mask, 0u);
}

TEST(AnimationLoading, CloneCopiesStateAndSharesTheInterpolator)
{
    tObjectRef<Animation> set = fromXml("<set name='turn' ordering='together'>"
                                        "<objectAnimator propertyName='rotation' duration='300' valueType='intType' "
                                        "valueFrom='1' valueTo='9' aniType='Dec' repeatCount='3'/></set>");
    ASSERT_TRUE(set->loadWithContext(testContext()));
    auto* original = static_cast<ObjectAnimator*>(set->getChildren()[0]);
    // Gives the original a setter, so that its absence from the copy further down means something.
    original->setPropertySetter([](const TAnsiString&, tAttrValue&) {});
    tObjectRef<Animation> copy(set->clone());
    EXPECT_STREQ(copy->getName().c_str(), "turn.dup");
    EXPECT_TRUE(copy->isSet() && copy->isTogether());
    // The copy stands alone even if its source had a parent, while its children point to the new
    // set and not to the old one.
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_FALSE(copy->isRunning());
    ASSERT_EQ(copy->getChildren().size(), 1u);
    auto* child = static_cast<ObjectAnimator*>(copy->getChildren()[0]);
    EXPECT_NE(child, original);
    EXPECT_EQ(child->getParent(), copy.get());
    // The same object, not an equal one. An interpolator therefore must not keep the state of a
    // single run.
    EXPECT_EQ(child->getInterpolator(), original->getInterpolator());
    EXPECT_STREQ(child->getPropertyName().c_str(), "rotation");
    EXPECT_EQ(child->getKeyframes().size(), 2u);
    EXPECT_EQ(child->getRepeatCount(), 3);
    EXPECT_FLOAT_EQ(child->getDuration(), 0.3f);
    // no setter came along: a frame of the copy finds none
    kelmtest::traceCapture log("animation_clone");
    kelmtest::fakeUiQueue queue;
    copy->start();
    // Long enough for the first tick at 16 ms, when the missing setter is noticed and logged.
    queue.advance(20);
    EXPECT_TRUE(log.contains("nothing for animation:"));
    // The queue is declared after the copy and so destroyed before it; stopping here ends the
    // timer while the queue still exists.
    copy->stop();
}

TEST_F(Animations, FramesFollowTheKeyframesAndTheEasing)
{
    // three values, two segments of 1.5 s eased separately
    tObjectRef<Animation> resource = fromXml("<objectAnimator propertyName='rotation' duration='3000' valueType='floatType' "
                                             "values='0, 90, 360' aniType='AccDec'/>");
    tObjectRef<Animation> run = m_player.play(resource.get());
    m_queue.advance(15);
    EXPECT_TRUE(m_target.frames.empty()); // the first frame comes one interval after the start
    m_queue.advance(3200);
    const auto frames = m_target.framesOf("rotation");
    // At one frame every 16 ms, 3 s give about 188.
    ASSERT_GT(frames.size(), 150u);
    AccelerateDecelerateInterpolator easing;
    // The animation started at time 0 of the queue's clock, so a frame's ms is also the time it
    // has run.
    for (const auto& f : frames)
        EXPECT_NEAR(f.value, expectedAt({ 0, 90, 360 }, 3.0, easing, f.ms / 1000.0), 1e-3) << f.ms;
    EXPECT_EQ(frames.back().value, 360.0);
    // The run ends at the first tick past 3000 ms, at most one interval late.
    EXPECT_LE(frames.back().ms, 3016);
    EXPECT_FALSE(run->isRunning());
    // Counts finished runs, so it is 1 after a single complete one.
    EXPECT_EQ(run->getRepeatIndex(), 1);
}

TEST_F(Animations, ColourChannelsMixAndIntegersTruncate)
{
    tObjectRef<Animation> colour = fromXml("<objectAnimator propertyName='color' duration='1000' values='#ff0000, #800000ff'/>");
    tObjectRef<Animation> run = m_player.play(colour.get());
    m_queue.advance(1100);
    const auto frames = m_target.framesOf("color");
    ASSERT_FALSE(frames.empty());
    for (const auto& f : frames) {
        // The last frame comes at 1008 ms, the first multiple of 16 past the end, and has to be
        // capped to match the final colour.
        const double t = std::min(1.0, f.ms / 1000.0);
        const auto argb = uint32_t(f.value);
        // Returns how far a channel is from the straight mix of its two ends. One step of
        // difference is allowed below, because the test and the animator may round their floats
        // differently.
        auto channel = [&](int shift, int from, int to) {
            return int((argb >> shift) & 0xFF) - int(float(from) * float(1 - t) + float(to) * float(t));
        };
        // alpha runs from opaque down to 0x80
        EXPECT_LE(std::abs(channel(24, 0xFF, 0x80)), 1) << f.ms;
        EXPECT_LE(std::abs(channel(16, 0xFF, 0x00)), 1) << f.ms;
        // Green is 0 in both colours, so no rounding can excuse another value.
        EXPECT_EQ((argb >> 8) & 0xFF, 0u);
        EXPECT_LE(std::abs(channel(0, 0x00, 0xFF)), 1) << f.ms;
    }
    EXPECT_EQ(uint32_t(frames.back().value), 0x800000FFu);

    // The target is used for a second animation, whose frames must not mix with the first one's.
    m_target.frames.clear();
    tObjectRef<Animation> left = fromXml("<objectAnimator propertyName='left' duration='310' valueType='intType' "
                                         "valueFrom='0' valueTo='10'/>");
    run = m_player.play(left.get());
    // Covers the 20 ticks of the run. Tick 19 comes 304 ms after the start and gives 9.8, shown as
    // 9; tick 20, at 320 ms, is past the duration of 310 and gives 10.
    m_queue.advance(400);
    std::vector<double> lefts;
    for (const auto& f : m_target.framesOf("left"))
        lefts.push_back(f.value);
    // frames every 16 ms, 0.516 further each, truncated toward zero (never rounded)
    EXPECT_EQ(lefts, (std::vector<double> { 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10 }));
}

TEST_F(Animations, RepeatsRestartAtTheFirstKeyframeAndEndAfterTheCount)
{
    struct trun {
        // The total number of runs, not the repeats after the first: 1 plays once and 3 three
        // times, while 0 goes on without end.
        int repeatCount;
        int waitMs;
        bool runningAfter;
        int runs;
    };
    // The waits leave 200 and 300 ms beyond the finite runs. The endless one is watched for 10 s,
    // long enough to see ten runs of 1 s begin.
    for (const trun& r : { trun { 1, 1200, false, 1 }, trun { 3, 3300, false, 3 }, trun { 0, 10000, true, 10 } }) {
        SCOPED_TRACE(r.repeatCount);
        m_target.frames.clear();
        std::string xml = "<objectAnimator propertyName='rotation' duration='1000' valueFrom='0' valueTo='360' "
                          "valueType='floatType' repeatCount='" + std::to_string(r.repeatCount) + "'/>";
        tObjectRef<Animation> resource = fromXml(xml.c_str());
        tObjectRef<Animation> run = m_player.play(resource.get());
        const long long start = m_queue.elapsedMs();
        m_queue.advance(r.waitMs);
        EXPECT_EQ(run->isRunning(), r.runningAfter);
        // every run starts low again and the value only falls at a new run
        int runs = 1;
        const auto frames = m_target.framesOf("rotation");
        for (size_t i = 1; i < frames.size(); ++i)
            if (frames[i].value < frames[i - 1].value) {
                ++runs;
                // One tick of 16 ms moves the value by 5.76 of 360 degrees, so a new run has to
                // show its first frame within a tick of its start.
                EXPECT_LT(frames[i].value, 10.0) << frames[i].ms - start;
            }
        EXPECT_EQ(runs, r.runs); // an endless run of 1 s restarts within a tick of its end
        if (!r.runningAfter) {
            EXPECT_EQ(frames.back().value, 360.0);
            EXPECT_EQ(run->getRepeatIndex(), r.repeatCount);
        }
        // Needed for the endless run, whose timer would otherwise go on into the next row; the
        // finite ones have already ended.
        run->stop();
        const size_t before = m_target.frames.size();
        // About six ticks, any of which would add a frame if the timer were still alive.
        m_queue.advance(100);
        EXPECT_EQ(m_target.frames.size(), before); // stopped
    }
}

TEST_F(Animations, StartOffsetDelaysTheFirstRunOnly)
{
    tObjectRef<Animation> resource = fromXml("<objectAnimator propertyName='alpha' duration='200' valueType='floatType' "
                                             "valueFrom='0' valueTo='1' startOffset='500' repeatCount='2'/>");
    tObjectRef<Animation> run = m_player.play(resource.get());
    // One millisecond short of the offset, when nothing may have been applied yet.
    m_queue.advance(499);
    EXPECT_TRUE(m_target.frames.empty());
    m_queue.advance(1000);
    const auto frames = m_target.framesOf("alpha");
    ASSERT_FALSE(frames.empty());
    // the run's clock starts when the offset has passed
    EXPECT_GE(frames.front().ms, 500);
    // With an offset the first frame shows the start value itself, as no time of the run has
    // passed by then.
    EXPECT_EQ(frames.front().value, 0.0);
    // two runs of 200 ms after the offset, the second without it
    const long long firstStart = frames.front().ms;
    EXPECT_EQ(frames.back().value, 1.0);
    // Each run may end up to a tick late, which allows 432 ms. Had the offset been applied to the
    // second run too, at least 900 would have passed.
    EXPECT_LE(frames.back().ms - firstStart, 2 * 200 + 2 * 16);
    EXPECT_GE(frames.back().ms - firstStart, 2 * 200 - 16);
}

TEST_F(Animations, SetsRunTogetherOrOneAfterTheOther)
{
    tObjectRef<Animation> together = fromXml(
        "<set ordering='together'>"
        "<objectAnimator propertyName='left' duration='300' valueType='intType' valueFrom='0' valueTo='300'/>"
        "<objectAnimator propertyName='alpha' duration='600' valueType='floatType' valueFrom='0' valueTo='1' "
        "startOffset='100'/></set>");
    tObjectRef<Animation> run = m_player.play(together.get());
    m_queue.advance(800);
    auto lefts = m_target.framesOf("left"), alphas = m_target.framesOf("alpha");
    ASSERT_FALSE(lefts.empty() || alphas.empty());
    // The children of a set that runs together keep their own offsets: the first starts at once,
    // the second waits its 100 ms.
    EXPECT_LT(lefts.front().ms, 20);
    EXPECT_GE(alphas.front().ms, 100);
    EXPECT_EQ(lefts.back().value, 300);
    EXPECT_EQ(alphas.back().value, 1.0);
    // the finished child sets its final value again while the other runs
    EXPECT_GT(lefts.back().ms, 600);
    EXPECT_FALSE(run->isRunning());
    // Offset plus duration, with two ticks of slack.
    EXPECT_LE(alphas.back().ms, 100 + 600 + 32);

    m_target.frames.clear();
    // No ordering is given, which means one after the other.
    tObjectRef<Animation> sequence = fromXml(
        "<set>"
        "<objectAnimator propertyName='left' duration='100' valueType='intType' valueFrom='0' valueTo='10'/>"
        "<objectAnimator propertyName='width' duration='100' valueType='intType' valueFrom='0' valueTo='10'/>"
        "<objectAnimator propertyName='rotation' duration='100' valueType='floatType' valueFrom='0' valueTo='10'/>"
        "</set>");
    const long long sequenceStart = m_queue.elapsedMs();
    run = m_player.play(sequence.get());
    m_queue.advance(1000);
    std::vector<std::string> order;
    // Neighbouring frames of the same property are folded into one name, so children that
    // overlapped would show up as a longer list of alternating names.
    for (const auto& f : m_target.frames)
        if (order.empty() || order.back() != f.name)
            order.push_back(f.name);
    EXPECT_EQ(order, (std::vector<std::string> { "left", "width", "rotation" }));
    EXPECT_EQ(m_target.left, 10);
    EXPECT_EQ(m_target.width, 10);
    EXPECT_EQ(m_target.rotation, 10.0f);
    EXPECT_FALSE(run->isRunning());
    // Three runs of 100 ms, with less than 100 ms in all for ticks and the changes from child to
    // child.
    EXPECT_LT(m_target.frames.back().ms - sequenceStart, 400);
}

// Eased values that never reach 1 still end the run: it ends on time.
TEST_F(Animations, BounceCycleAndViscousFluidEnd)
{
    // These are the three interpolators whose value at the end is not exactly 1.
    for (const char* kind : { "Bounce", "Cycle", "ViscousFluid" }) {
        SCOPED_TRACE(kind);
        m_target.frames.clear();
        std::string xml = std::string("<objectAnimator propertyName='rotation' duration='300' valueType='floatType' "
                                      "valueFrom='0' valueTo='100' aniType='") + kind + "'/>";
        tObjectRef<Animation> resource = fromXml(xml.c_str());
        tObjectRef<Animation> run = m_player.play(resource.get());
        m_queue.advance(400);
        EXPECT_FALSE(run->isRunning());
        EXPECT_EQ(run->getRepeatIndex(), 1);
        const auto frames = m_target.framesOf("rotation");
        ASSERT_FALSE(frames.empty());
        // The last frame is the eased value at the end and not valueTo: cycle finishes at 0,
        // bounce slightly above 100.
        EXPECT_NEAR(frames.back().value, 100.0 * run->getInterpolator()->getInterpolation(1.0f), 1e-3);
        const size_t before = m_target.frames.size();
        // More than ten further ticks, which must bring no frames because the timer is gone.
        m_queue.advance(200);
        EXPECT_EQ(m_target.frames.size(), before);
    }
}

TEST_F(Animations, OmittedStartTakesTheTargetsValueEachRun)
{
    // Set before playing, since the animator asks for the start value when the run begins.
    m_target.left = 50;
    tObjectRef<Animation> resource = fromXml("<objectAnimator propertyName='left' duration='310' valueType='intType' "
                                             "valueTo='150' repeatCount='2'/>");
    tObjectRef<Animation> run = m_player.play(resource.get());
    m_queue.advance(17);
    ASSERT_EQ(m_target.frames.size(), 1u);
    // The first tick at 16 ms of 310 gives 50 + 100 * 0.0516 = 55.16, cut to 55.
    EXPECT_EQ(m_target.frames[0].value, 55); // 0.0516 of the way from 50
    m_queue.advance(800);
    // the second run starts from where the first ended: it stays at 150
    std::vector<double> values;
    for (const auto& f : m_target.framesOf("left"))
        values.push_back(f.value);
    // Twenty frames for each of the two runs, so index 19 ends the first and index 20 opens the
    // second. If the start value were kept from the first run, index 20 would be back near 55.
    ASSERT_EQ(values.size(), 40u);
    EXPECT_EQ(values[19], 150);
    EXPECT_EQ(values[20], 150);
    EXPECT_EQ(values.back(), 150);
}

TEST_F(Animations, StopResumeEndAndRefusals)
{
    tObjectRef<Animation> resource = fromXml("<objectAnimator propertyName='rotation' duration='1000' valueType='floatType' "
                                             "valueFrom='0' valueTo='100'/>");
    tObjectRef<Animation> run = m_player.play(resource.get());
    m_queue.advance(500);
    run->stop();
    const double stoppedAt = m_target.rotation;
    // The last tick before 500 ms is at 496 and gives 49.6; the tolerance is a little more than
    // the 1.6 of one tick.
    EXPECT_NEAR(stoppedAt, 50.0, 1.7);
    m_queue.advance(300);
    EXPECT_EQ(m_target.rotation, stoppedAt);
    // resume goes on from where it stood
    run->resume();
    m_queue.advance(17);
    // One tick adds 1.6. The 300 ms spent stopped must not count, as they would add another 30.
    EXPECT_NEAR(m_target.rotation, stoppedAt + 1.6, 0.2);
    // end shows the final frame at once and stops without onAnimationEnd
    run->end();
    EXPECT_EQ(m_target.rotation, 100.0f);
    EXPECT_FALSE(run->isRunning());
    // A run cut short by end() is not counted as finished.
    EXPECT_EQ(run->getRepeatIndex(), 0);
    const size_t before = m_target.frames.size();
    run->end(); // on a stopped animation: nothing
    EXPECT_EQ(m_target.frames.size(), before);

    // without a property name or with one keyframe the animator refuses to start
    kelmtest::traceCapture log("animation_refusal");
    // The first text lacks the property's name, the second has no values to run between.
    for (const char* xml : { "<objectAnimator duration='100' valueFrom='0' valueTo='1'/>",
             "<objectAnimator propertyName='left'/>" }) {
        tObjectRef<Animation> refused = fromXml(xml);
        tObjectRef<Animation> played = m_player.play(refused.get());
        // play() does call start(), so the refusal shows in an animation that is not running, and
        // as a message in the log.
        EXPECT_FALSE(played->isRunning()) << xml;
    }
    EXPECT_TRUE(log.contains("ObjectAnimator::onWillStart"));
}
