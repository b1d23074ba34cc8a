// Animations played on a view through its attributes.

#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "fakeuiqueue.h"
#include "kelm/animation/animation.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/core/tobjectref.h"
#include "kelm/resource/xmlload.h"
#include "kelm/resource/xmlnode.h"
#include "resfixtures.h"
#include "viewtestsupport.h"

using namespace kelm;
using namespace viewtest;

TEST(ViewAnimation, AStateAnimationRunsOnTheViewsAttributesAndStopsWhenHidden)
{
    restest::testPackages();
    const char* xml = "<objectAnimator propertyName='rotation' duration='100' valueType='intType' "
                      "valueFrom='10' valueTo='90' repeatCount='0'/>";
    std::unique_ptr<XmlNode> root(loadXmlResourceFromText(xml, strlen(xml)));
    ASSERT_TRUE(root);
    tObjectRef<Animation> resource(static_cast<Animation*>(createAnimationFromXmlNode(root.get())));
    ASSERT_TRUE(resource);
    // The queue exists before the animator is set, and advance then moves time by hand, so the
    // test does not wait on a real clock.
    kelmtest::fakeUiQueue queue;
    held<> view;
    view->impl()->setStateListAnimator(resource.get(), true);
    auto* running = static_cast<Animation*>(view->impl()->activeAnimator);
    ASSERT_NE(running, nullptr);
    // The view runs an object of its own, not the resource, so the running state does not touch
    // the resource.
    EXPECT_NE(running, resource.get());
    EXPECT_TRUE(running->isRunning());
    queue.advance(50);
    // This is halfway through the duration of 100. The check asks only for progress beyond
    // valueFrom, so it does not depend on the interpolation curve.
    EXPECT_GT(view->impl()->rotation, 10.0f);
    view->hide();
    EXPECT_FALSE(running->isRunning());
}
