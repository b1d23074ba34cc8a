// The built-in package as the program gets it: the archive linked into the
// library, opened on first use with no bytes handed over. A process of its
// own, since the other resource tests hand a small stand-in package over
// before the first use.

#include <gtest/gtest.h>

#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/core/style.h"
#include "kelmlog.h"

using namespace kelm;

TEST(BuiltinPackage, OpensTheLinkedArchiveAndResolvesTheDefaultTheme)
{
    kelmtest::traceCapture log("builtinpackage");
    Resources* builtin = Resources::builtinResources();
    ASSERT_NE(nullptr, builtin);
    Style* theme = builtin->getStyle("theme.default");
    ASSERT_NE(nullptr, theme);
    ResContext* context = ResContextCache::abtainContext(builtin, theme);
    // ?colorFormBack -> ?colorBackLayer0 -> #ffffff
    EXPECT_EQ(0xFFFFFFFFu, context->getThemeColor("colorFormBack"));
    // Every values file loads without an error, warning or assertion line.
    for (const char* level : { "/A/", "/E/", "/W/" })
        EXPECT_FALSE(log.contains(level)) << log.text();
    EXPECT_FALSE(log.contains("resolve")) << log.text();
}
