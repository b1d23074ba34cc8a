// A view styled by the built-in theme makes its scroll bars from the layouts
// viewStyle names, at the theme's scroll-bar size.

#include <gtest/gtest.h>

#include "kelm/resource/componentregister.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/core/style.h"
#include "kelm/standinscrollbar.h"
#include "kelm/viewtestsupport.h"

using namespace kelm;

namespace {

class standinCreator : public ComponentRegister::Creator {
public:
    Component* create(ResContext* context) override { return new viewtest::StandinScrollbar(context, "", 0); }
};

} // namespace

TEST(BuiltinScrollbars, BarsComeFromTheLayoutsTheViewStyleNames)
{
    Resources* builtin = Resources::builtinResources();
    ResContext* context = ResContextCache::abtainContext(builtin, builtin->getStyle("theme.default"));
    ComponentRegister::registerCreator("Scrollbar", new standinCreator);
    viewtest::hooksScope scope;
    std::vector<std::string> layouts;
    // Records each layout name in the order asked for, then really builds the component from it.
    // The kind is checked before the cast, and anything that is not a view comes back as null.
    scope.hooks().newScrollbar = [&](ResContext* in, const char* layout) -> View* {
        layouts.push_back(layout);
        Component* made = Component::createComponetFrom(layout, in, nullptr);
        return made && made->isKindOf(CLASSID_VIEW) ? static_cast<View*>(made) : nullptr;
    };
    viewtest::held<View> view;
    view->initWithResContext(context);
    view->impl()->scrollbarMode = 2;
    view->impl()->width = tLayoutParam { tLayoutParam::MODE_FIXED, 200 };
    view->impl()->height = tLayoutParam { tLayoutParam::MODE_FIXED, 100 };
    view->measure(tMeasureSpec { tMeasureSpec::MODE_EXACT, 200 }, tMeasureSpec { tMeasureSpec::MODE_EXACT, 100 }, 0);
    view->layout(RectInt { 0, 0, 200, 100 }, 0);

    // An assert rather than an expect, because the next lines index both entries.
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(layouts[0], "@kelm:control/vscrollbar.xml");
    EXPECT_EQ(layouts[1], "@kelm:control/hscrollbar.xml");
    // 16 units scaled by density and rounded to the nearest pixel: 16 at density 1, 24 at 1.5.
    const int size = static_cast<int>(16 * DisplayMetrics::instance().density + 0.5f);
    EXPECT_EQ(view->impl()->vScrollbarSpace, size);
    EXPECT_EQ(view->impl()->hScrollbarSpace, size);
    View* vbar = view->impl()->vScrollbarView;
    ASSERT_NE(vbar, nullptr);
    // The rectangle is x, y, width, height. With a size of 16 it is 184, 0, 16, 84, so the bar
    // stops short of the corner where the horizontal one runs.
    EXPECT_EQ(vbar->getRect(), (RectInt { 200 - size, 0, size, 100 - size }));
    ComponentRegister::unregisterCreator("Scrollbar");
}
