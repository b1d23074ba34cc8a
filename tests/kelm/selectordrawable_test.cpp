// Selector drawables: choosing the item for a state, the cross-fade on a
// clock the test moves by hand, clones, tint and isStateful.

#include "drawablefixture.h"
#include "kelm/resource/attrstatelist.h"
#include "kelm/drawable/selectordrawable.h"
#include "kelm/drawable/selectordrawable_impl.h"
#include "kelm/core/tcontrolstatesmask.h"
#include "zarn_common/ttaskthread.h"

using drawtest::Device;
using kelm::SelectorDrawable;
using kelm::tObjectRef;

namespace {

constexpr uint32_t Red = 0xFFFF0000;
constexpr uint32_t Green = 0xFF00FF00;
constexpr uint32_t Blue = 0xFF0000FF;
const kelm::tControlStatesMask Pressed = kelm::stateOnBits(kelm::STATE_PRESSED);
const kelm::tControlStatesMask Hovered = kelm::stateOnBits(kelm::STATE_HOVERED);

// The theme is a static reference, so it is built on the first call and stays alive for later
// contexts.
kelm::ResContext* plainContext()
{
    static tObjectRef<kelm::TAttrList> theme = drawtest::makeTheme("selector.plain", {});
    return drawtest::contextWith(theme.get());
}

// The path covers the whole 1 by 1 viewport, which is scaled to 8 by 8 pixels, so the inner pixel
// read by drawnColor has exactly the given colour.
std::string square(const char* color)
{
    return std::string("<vector width=\"8px\" height=\"8px\" viewportWidth=\"1\" viewportHeight=\"1\">"
                       "<path fillColor=\"")
        + color + "\" pathData=\"M0,0 H1 V1 H0 Z\"/></vector>";
}

// pressed -> red, hovered -> green, anything else -> blue
std::string threeStates(const char* attrs = "")
{
    return std::string("<selector ") + attrs + "><item state_pressed=\"true\">" + square("#ff0000") + "</item>"
        + "<item state_hovered=\"true\">" + square("#00ff00") + "</item>" + "<item>" + square("#0000ff")
        + "</item></selector>";
}

tObjectRef<SelectorDrawable> selector(const std::string& xml)
{
    tObjectRef<kelm::Drawable> d = drawtest::fromXml(xml.c_str(), plainContext());
    EXPECT_TRUE(d && d->isKindOf(kelm::CLASSID_SELECTORDRAWABLE)) << xml;
    return tObjectRef<SelectorDrawable>(static_cast<SelectorDrawable*>(d.get()));
}

// Draws on a fresh device each time, so nothing is left from an earlier state and a result of 0
// means that nothing visible was drawn.
uint32_t drawnColor(kelm::Drawable* d)
{
    Device device(8, 8);
    d->setBounds(0, 0, 8, 8);
    d->draw(*device.canvas);
    return device.at(4, 4);
}

// Draws nothing; records the alpha it was drawn with.
class recordingDrawable : public kelm::Drawable {
public:
    recordingDrawable() = default;
    explicit recordingDrawable(const recordingDrawable* source) : Drawable(source) {}
    int getIntrinsicWidth() override { return 4; }
    int getIntrinsicHeight() override { return 4; }
    kelm::Drawable* clone() override { return new recordingDrawable(this); }
    void onMutate() override {}
    void onDraw(kelm::Canvas&) override { drawnAlphas.push_back(getAlpha()); }
    std::vector<int> drawnAlphas;
};

struct recordingHost : kelm::Drawable::AnimationSupporter {
    int invalidations { 0 };
    void invalidateDrawable(kelm::Drawable*) override { ++invalidations; }
};

// The UI task queue on a clock that jumps when the test says so.
class jumpingClock {
public:
    // The time is static and outlives the object, so it is set back to 0 before the queue starts
    // using the clock.
    jumpingClock()
    {
        ms() = 0;
        ttaskThread::initMainUI(nullptr)->setClock(&clock);
    }
    // The clock has to come off first, while the main queue is still there to be reached.
    ~jumpingClock()
    {
        ttaskThread::getMainThread()->setClock(nullptr);
        ttaskThread::uninitMainUI();
    }
    // Moves the clock to `at` ms in one step and runs what is due once.
    void jumpTo(int at)
    {
        ms() = at;
        ttaskThread::getMainThread()->processTasks();
    }

private:
    static long long& ms()
    {
        static long long value = 0;
        return value;
    }
    // Static, so that it can be passed as a plain function pointer, which is why the time lives in
    // ms() and not in a member. It returns seconds: 400 ms gives 500.4.
    static double clock() { return 500.0 + double(ms()) / 1000.0; }
};

} // namespace

// Items are tried in order and the first whose state matches wins, so pressed and hovered together
// give red. Checked matches neither condition and falls to the item without one, blue.
TEST(SelectorDrawable, choosesTheItemForTheState)
{
    tObjectRef<SelectorDrawable> d = selector(threeStates());
    struct Case {
        kelm::tControlStatesMask state;
        uint32_t color;
    } cases[] = {
        { Pressed | Hovered, Red },
        { Hovered, Green },
        { 0, Blue },
        { kelm::stateOnBits(kelm::STATE_CHECKED), Blue },
        { Pressed, Red },
    };
    for (const Case& c : cases) {
        d->setState(c.state);
        EXPECT_EQ(drawtest::hex(drawnColor(d.get())), drawtest::hex(c.color)) << std::hex << c.state;
    }
    EXPECT_EQ(d->getIntrinsicWidth(), 8);
}

// Follows one fade from start to end with drawables that record their alpha. The clock is declared
// first so that it is destroyed last, after the drawables that may use its queue.
TEST(SelectorDrawable, crossFadeOnAFakeClock)
{
    jumpingClock clock;
    tObjectRef<recordingDrawable> normal(new recordingDrawable()), pressed(new recordingDrawable());
    kelm::AttrStateList list;
    kelm::tAttrValue value;
    value.setObject(pressed.get());
    list.addItem(value, Pressed);
    value.clear();
    value.setObject(normal.get());
    list.addItem(value, 0);
    tObjectRef<kelm::Drawable> made(SelectorDrawable::fromStateList(list));
    auto* d = static_cast<SelectorDrawable*>(made.get());
    d->shareData()->enterFadeDuration = 400;
    d->shareData()->exitFadeDuration = 400;
    // chosen before a host is attached: shown at once
    d->setBounds(0, 0, 8, 8);
    recordingHost host;
    d->setCallback(&host);
    EXPECT_EQ(d->getCurrent(), normal.get());
    EXPECT_FALSE(d->isFading());

    // With a host attached the change starts a fade at time 0: the new drawable is current
    // already, and the old one stays as exiting.
    d->setState(Pressed);
    EXPECT_EQ(d->getCurrent(), pressed.get());
    EXPECT_EQ(d->getExiting(), normal.get());
    EXPECT_TRUE(d->isFading());

    clock.jumpTo(100);
    // A quarter of the 400 ms has passed: 255 * 0.75 = 191.25 and 255 * 0.25 = 63.75, both cut to
    // whole numbers.
    EXPECT_EQ(d->getExitAlpha(), 191);
    EXPECT_EQ(d->getEnterAlpha(), 63);
    EXPECT_GE(host.invalidations, 1);
    Device device(8, 8);
    d->draw(*device.canvas);
    EXPECT_EQ(normal->drawnAlphas, std::vector<int>({ 191 }));
    EXPECT_EQ(pressed->drawnAlphas, std::vector<int>({ 63 }));
    // The fade alpha applies only while drawing; the items' own alpha is back at 255 afterwards.
    EXPECT_EQ(normal->getAlpha(), 255);
    EXPECT_EQ(pressed->getAlpha(), 255);

    clock.jumpTo(400);
    EXPECT_EQ(d->getExiting(), nullptr);
    // -1 means that no enter fade is running, as 0 would be a real alpha.
    EXPECT_EQ(d->getEnterAlpha(), -1);
    EXPECT_FALSE(d->isFading());
    d->draw(*device.canvas);
    EXPECT_EQ(normal->drawnAlphas.size(), 1u);
    EXPECT_EQ(pressed->drawnAlphas, std::vector<int>({ 63, 255 }));

    // back to the drawable already shown: no fade
    d->setState(Pressed | Hovered);
    EXPECT_FALSE(d->isFading());
    // The host is destroyed before the selector, being declared later, so the selector must let go
    // of it here.
    d->setCallback(nullptr);
}

TEST(SelectorDrawable, withoutAHostItSwitchesAtOnce)
{
    jumpingClock clock;
    tObjectRef<SelectorDrawable> d = selector(threeStates("enterFadeDuration=\"400\" exitFadeDuration=\"400\""));
    // Shows that the duration was read from the XML, so the missing fade comes from the missing
    // host.
    EXPECT_EQ(d->shareData()->enterFadeDuration, 400);
    d->setBounds(0, 0, 8, 8);
    d->setState(Pressed);
    EXPECT_FALSE(d->isFading());
    EXPECT_EQ(d->getExiting(), nullptr);
    EXPECT_EQ(drawtest::hex(drawnColor(d.get())), drawtest::hex(Red));
}

TEST(SelectorDrawable, clonesChooseIndependently)
{
    tObjectRef<SelectorDrawable> original = selector(threeStates());
    tObjectRef<kelm::Drawable> one(original->clone()), two(original->clone());
    one->setState(Pressed);
    two->setState(0);
    EXPECT_EQ(drawtest::hex(drawnColor(one.get())), drawtest::hex(Red));
    EXPECT_EQ(drawtest::hex(drawnColor(two.get())), drawtest::hex(Blue));
    auto* a = static_cast<SelectorDrawable*>(one.get());
    auto* b = static_cast<SelectorDrawable*>(two.get());
    EXPECT_NE(a->getCurrent(), nullptr);
    // each has item drawables of its own after preparing
    b->setState(Pressed);
    // Both clones are in the pressed state now, so different pointers mean separate drawables and
    // not different items.
    EXPECT_NE(a->getCurrent(), b->getCurrent());
}

TEST(SelectorDrawable, transparentColourItemIsStillActive)
{
    tObjectRef<SelectorDrawable> d
        = selector("<selector><item state_pressed=\"true\">" + square("#00000000") + "</item><item>"
            + square("#0000ff") + "</item></selector>");
    d->setState(Pressed);
    EXPECT_EQ(drawnColor(d.get()), 0u);
    // The pixel would be 0 with no item chosen too, so only the current drawable tells the cases
    // apart.
    EXPECT_NE(d->getCurrent(), nullptr);
}

TEST(SelectorDrawable, tintReachesTheActiveDrawable)
{
    tObjectRef<SelectorDrawable> d = selector(threeStates());
    kelm::ColorStateList tint;
    tint.setColor(0xFF00FF00);
    d->setTintList(tint);
    d->setTintMode(5);
    // No state is set, so the blue default item is drawn; green shows that the tint replaced its
    // colour.
    EXPECT_EQ(drawtest::hex(drawnColor(d.get())), drawtest::hex(Green));
}

// isStateful asks about the given state bits: checked gives false for a selector that reacts only
// to pressed and hovered. An item without conditions still counts when its own drawable changes
// with the state.
TEST(SelectorDrawable, isStateful)
{
    struct Case {
        std::string xml;
        kelm::tControlStatesMask state;
        bool stateful;
    } cases[] = {
        { threeStates(), Pressed, true },
        { threeStates(), Hovered, true },
        { threeStates(), kelm::stateOnBits(kelm::STATE_CHECKED), false },
        { "<selector><item>" + square("#0000ff") + "</item></selector>", Pressed, false },
        // one item whose drawable changes with the state
        { "<selector><item>" + square("#cs{pressed:#ff0000;default:#0000ff}") + "</item></selector>", Pressed, true },
        { "<selector/>", Pressed, false },
    };
    for (const Case& c : cases) {
        tObjectRef<SelectorDrawable> d = selector(c.xml);
        EXPECT_EQ(d->isStateful(c.state), c.stateful) << c.xml;
    }
}

TEST(SelectorDrawable, emptyListDrawsNothing)
{
    tObjectRef<SelectorDrawable> d = selector("<selector/>");
    EXPECT_EQ(d->getIntrinsicWidth(), 0);
    EXPECT_EQ(drawnColor(d.get()), 0u);
}
