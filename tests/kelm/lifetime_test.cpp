// Objects that outlive what they point at, probed through the public API as a
// user's layout, theme or package would: styles redefined under their
// children, pictures shared and switched, views removed from their own
// callbacks, drawables shared by views, re-theming that adds to the table
// it walks, and timers started again after their view died. Run under ASan.

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>
#include "drawablefixture.h"
#include "fakeuiqueue.h"
#include "gk/bitmap.h"
#include "kelm/core/style.h"
#include "kelm/drawable/imagedrawable.h"
#include "kelm/drawable/shapedrawable.h"
#include "kelm/graphics/timage.h"
#include "kelm/resource/componentregister.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/view/viewtimer.h"
#include "viewtestsupport.h"
#include "zarn_common/tnotifyimpl.h"
#include "packagefixture.h"
#include "zipbuilder.h"

using namespace kelm;
using ziptest::creatorOf;
using ziptest::testPackage;
using viewtest::held;

namespace {

// A solid w x h PNG of one colour (B, G, R).
std::string solidPng(int w, int h, uchar b, uchar g, uchar r)
{
    cv::Mat picture(h, w, CV_8UC3, cv::Scalar(b, g, r));
    std::vector<uchar> bytes;
    EXPECT_TRUE(cv::imencode(".png", picture, bytes));
    return std::string(bytes.begin(), bytes.end());
}

class Lifetime : public ::testing::Test {
protected:
    void SetUp() override
    {
        restest::testPackages();
        ComponentRegister::registerCreator("View", new creatorOf<View>());
        m_theme.reset(new Theme("lifetime"));
        m_scope.hooks().applicationTheme = [this]() -> TAttrList* { return m_theme.get(); };
    }
    void TearDown() override { ComponentRegister::unregisterCreator("View"); }

    ResContext* contextOf(Resources* package, TAttrList* theme)
    {
        ResContext* context = ResContextCache::abtainContext(package, theme);
        context->release();
        return context;
    }
    View* inflate(const char* text, ResContext* context)
    {
        Component* component = Component::createFromXmlText(text, context, nullptr);
        EXPECT_NE(component, nullptr);
        if (!component)
            return nullptr;
        component->addRef();
        return static_cast<View*>(component);
    }

    viewtest::hooksScope m_scope;
    tObjectRef<Theme> m_theme;
};

} // namespace

// A child style keeps the parent it was given when the package replaces that
// parent under the same name.
TEST_F(Lifetime, AStyleDefinedAgainLeavesItsChildrenWhole)
{
    // Through a package: a file whose root is a <style>, reached by a
    // colour lookup, replaces a style that a values file made a parent.
    ziptest::zipBuilder zip;
    zip.add("values/styles.xml", "<resources><style name=\"base\"><item name=\"paddingLeft\">7</item></style>"
                                 "<style name=\"child\" parent=\"base\"><item name=\"paddingTop\">2</item></style>"
                                 "</resources>");
    zip.add("color/base.xml", "<style name=\"base\"><item name=\"paddingLeft\">9</item></style>");
    testPackage package("styled", zip.build());
    Style* child = package.get()->getStyle("child");
    ASSERT_NE(child, nullptr);
    tAttrValue color("@color/base");
    package.get()->resolveReference(color, "@color/base");
    child->dropMergedList();
    const tAttrValue* left = child->findAttr("paddingLeft");
    ASSERT_NE(left, nullptr);
    EXPECT_STREQ(left->text, "7");
}

// Pixels a drawable draws from stay with it when another drawable sharing
// the picture switches to another file.
TEST_F(Lifetime, ASharedPictureSwitchedByOneDrawableStaysWithTheOthers)
{
    ziptest::zipBuilder zip;
    zip.add("drawable/red.png", solidPng(4, 4, 0, 0, 255), false);
    zip.add("drawable/blue.png", solidPng(4, 4, 255, 0, 0), false);
    testPackage package("pictures", zip.build());
    ResContext* context = contextOf(package.get(), m_theme.get());
    const uint32_t red = 0xFFFF0000;
    const uint32_t blue = 0xFF0000FF;

    // The image itself: a bitmap taken from it keeps its pixels.
    tObjectRef<tImage> image(new tImage());
    const std::string png = solidPng(2, 2, 0, 0, 255);
    ASSERT_TRUE(image->loadFromData(reinterpret_cast<const uint8_t*>(png.data()), int64_t(png.size())));
    gk::Bitmap copy = *image->getBitmap();
    image->setFileNameUtf8("elsewhere.png");
    EXPECT_EQ(copy.getPixel(1, 1), red);

    for (const bool tiled : { true, false }) {
        SCOPED_TRACE(tiled ? "tiled" : "placed");
        std::string xml = "<bitmap src=\"@drawable/red\"";
        xml += tiled ? " tileMode=\"repeat\"/>" : "/>";
        tObjectRef<Drawable> first = drawtest::fromXml(xml.c_str(), context);
        ASSERT_TRUE(first);
        first->setBounds(RectInt { 0, 0, 8, 8 });
        drawtest::Device before(8, 8);
        first->draw(*before.canvas);
        EXPECT_EQ(before.at(5, 5), red);

        const std::string firstFile = static_cast<ImageDrawable*>(first.get())->getFileName();
        tObjectRef<Drawable> second(first->clone());
        static_cast<ImageDrawable*>(second.get())->setFileName("pictures:drawable/blue.png");
        second->setBounds(RectInt { 0, 0, 8, 8 });
        drawtest::Device other(8, 8);
        second->draw(*other.canvas);
        EXPECT_EQ(other.at(5, 5), blue);

        drawtest::Device after(8, 8);
        first->draw(*after.canvas);
        EXPECT_EQ(after.at(5, 5), red);
        EXPECT_EQ(static_cast<ImageDrawable*>(first.get())->getFileName(), firstFile);
        tAttrValue shared("@drawable/red");
        ASSERT_TRUE(package.get()->resolveReference(shared, "@drawable/red"));
        auto* original = static_cast<ImageDrawable*>(shared.objectValue());
        EXPECT_EQ(original->getImage()->getWidth(), 4);
        EXPECT_EQ(original->getImage()->getPixels()[2], 255);
    }
}

namespace {

// Tells a handler when the view was shown or hidden.
class shownView : public View {
public:
    void onDidShownChanged(bool shown) override
    {
        if (m_onShown)
            m_onShown(this, shown);
    }
    std::function<void(View*, bool)> m_onShown;
};

} // namespace

// A view removed (and freed) by its own callbacks, or a sibling removed
// from one, ends the call in progress cleanly.
TEST_F(Lifetime, ViewsRemovedFromTheirOwnCallbacks)
{
    struct removalCase {
        const char* name;
        // Sets up the removal on the tree; returns the action that fires it.
        std::function<std::function<void()>(View* root, View* a, shownView* b)> arm;
    };
    const removalCase cases[] = {
        { "state listener removes its view in setChecked",
            [](View* root, View* a, shownView*) {
                a->addOnStateChangedListener([root](View* view, tControlStatesMask, tControlStatesMask) {
                    root->removeChild(view);
                },
                    "remove");
                return std::function<void()>([a] { a->setChecked(true); });
            } },
        { "rect listener removes its view while the parent lays out",
            [](View* root, View* a, shownView*) {
                a->addOnRectChangedListener([root](View* view) { root->removeChild(view); }, "remove");
                return std::function<void()>([root] {
                    root->measure(tMeasureSpec { 2, 100 }, tMeasureSpec { 2, 100 }, 0);
                    root->layout(RectInt { 0, 0, root->getMeasuredWidth(), root->getMeasuredHeight() }, 0);
                });
            } },
        { "shown handler removes a later sibling while the parent is hidden",
            [](View* root, View*, shownView* b) {
                b->m_onShown = [root](View*, bool) {
                    if (View* sibling = root->findViewByName("a", false))
                        root->removeChild(sibling);
                };
                return std::function<void()>([root] { root->setVisibility(VISIBILITY_HIDDEN); });
            } },
    };
    for (const removalCase& c : cases) {
        SCOPED_TRACE(c.name);
        viewtest::destroyCounter destroyed;
        held<View> root;
        // b comes first so that it removes a later sibling still to be visited.
        auto* b = new shownView();
        b->setName("b");
        root->addChild(b, -1);
        auto* a = new viewtest::CountedView(&destroyed, "a");
        a->setSize(10, 10);
        root->addChild(a, -1);
        auto* c2 = new viewtest::CountedView(&destroyed, "c");
        c2->setSize(10, 10);
        root->addChild(c2, -1);
        std::function<void()> fire = c.arm(root.get(), a, b);
        fire();
        EXPECT_EQ(destroyed.count, 1);
        EXPECT_EQ(viewtest::childNames(root.get()), "b c");
    }
}

// A view's bkimage is its own copy: recolouring it leaves the package's
// drawable and other views alone, and the package's drawable never calls
// back into a view that is gone.
TEST_F(Lifetime, ABkimageIsTheViewsOwnCopy)
{
    ziptest::zipBuilder zip;
    zip.add("values/shapes.xml", "<resources><shape name=\"plate\"><solid color=\"#ff00ff00\"/></shape></resources>");
    testPackage package("plates", zip.build());
    ResContext* context = contextOf(package.get(), m_theme.get());
    View* root = inflate("<View><View name=\"one\" bkimage=\"@drawable/plate\"/>"
                         "<View name=\"two\" bkimage=\"@drawable/plate\"/></View>",
        context);
    ASSERT_NE(root, nullptr);
    View* one = root->findViewByName("one", false);
    View* two = root->findViewByName("two", false);
    tAttrValue value("@drawable/plate");
    ASSERT_TRUE(package.get()->resolveReference(value, "@drawable/plate"));
    auto* shared = static_cast<Drawable*>(value.objectValue());
    ASSERT_NE(one->getBackground(), nullptr);
    EXPECT_NE(one->getBackground(), shared);
    EXPECT_NE(one->getBackground(), two->getBackground());
    EXPECT_EQ(shared->getCallback(), nullptr);
    root->release();
    // With the views gone the package's drawable still invalidates safely.
    shared->invalidateSelf();
}

// A theme switch re-themes every drawable of a package, also when
// re-theming adds drawables to the package's table: each bitmap names a
// picture of the theme that the table does not hold yet. With 59 entries
// the second insert grows the table in the middle of the walk.
TEST_F(Lifetime, AThemeSwitchReachesEveryDrawableWhileTheTableGrows)
{
    constexpr int kShapes = 56;
    constexpr int kBitmaps = 2;
    ziptest::zipBuilder zip;
    std::string values = "<resources>";
    for (int i = 0; i < kShapes; ++i)
        values += "<shape name=\"s" + std::to_string(i) + "\"><solid color=\"?fill\"/></shape>";
    for (int i = 0; i < kBitmaps; ++i)
        values += "<bitmap name=\"b" + std::to_string(i) + "\" src=\"?picture" + std::to_string(i) + "\"/>";
    zip.add("values/drawables.xml", values + "</resources>");
    const std::string png = solidPng(1, 1, 0, 0, 255);
    for (int i = 0; i <= kBitmaps; ++i)
        zip.add("drawable/p" + std::to_string(i) + ".png", png, false);
    testPackage package("retheme", zip.build());

    tObjectRef<TAttrList> light = drawtest::makeTheme("light", { { "fill", "#ff000001" } });
    tObjectRef<TAttrList> dark = drawtest::makeTheme("dark", { { "fill", "#ff000002" } });
    for (int i = 0; i < kBitmaps; ++i) {
        const std::string name = "picture" + std::to_string(i);
        light->addAttrText(name.c_str(), "@drawable/p0", ACCEPT_ALL, nullptr);
        dark->addAttrText(name.c_str(), ("@drawable/p" + std::to_string(i + 1)).c_str(), ACCEPT_ALL, nullptr);
    }
    ResContext* lightContext = contextOf(package.get(), light.get());
    std::vector<tObjectRef<Drawable>> drawables;
    for (int i = 0; i < kShapes + kBitmaps; ++i) {
        const std::string name = (i < kShapes ? "@drawable/s" + std::to_string(i) : "@drawable/b" + std::to_string(i - kShapes));
        tAttrValue value(name.c_str());
        ASSERT_TRUE(package.get()->resolveReference(value, name.c_str()));
        drawables.emplace_back(static_cast<Drawable*>(value.objectValue()));
        drawables.back()->ensureLoaded(lightContext);
        drawables.back()->setBounds(RectInt { 0, 0, 2, 2 });
    }
    package.get()->updateTheme(contextOf(package.get(), dark.get()));
    int rethemed = 0;
    for (int i = 0; i < kShapes; ++i) {
        drawtest::Device device(2, 2);
        drawables[size_t(i)]->draw(*device.canvas);
        rethemed += device.at(1, 1) == 0xFF000002u ? 1 : 0;
    }
    EXPECT_EQ(rethemed, kShapes);
}

// A timer a holder starts again after its view died does not call back.
TEST_F(Lifetime, AHeldViewTimerStartedAfterItsViewDiedStaysQuiet)
{
    kelmtest::fakeUiQueue queue;
    int calls = 0;
    auto* view = new View();
    view->addRef();
    auto* timer = new ViewTimer(view, zarn::makeNotify<tTimerResult>([&calls]() {
        ++calls;
        return TIMER_CONTINUE;
    }),
        10, 1, 0, "held");
    timer->addRef();
    view->release();
    EXPECT_EQ(timer->getView(), nullptr);
    timer->start(10, 0);
    queue.advance(50);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(timer->isRunning());
    timer->release();
}
