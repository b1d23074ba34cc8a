// Every drawable of the built-in package loads and draws at 24 and 48 pixels,
// normal and pressed, without an error, warning or assertion line.

#include <gtest/gtest.h>
#include "builtindrawables.h"
#include "gk/canvas.h"
#include "kelm/graphics/canvas.h"
#include "kelm/drawable/drawable.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/resource/rescontext.h"
#include "kelm/core/style.h"
#include "kelm/core/tcontrolstatesmask.h"
#include "kelm/core/tobjectref.h"
#include "kelmlog.h"

using namespace kelm;

TEST(BuiltinDrawables, EveryDrawableDrawsWithoutALogLine)
{
    Resources* builtin = Resources::builtinResources();
    ResContext* context = ResContextCache::abtainContext(builtin, builtin->getStyle("theme.default"));
    std::vector<std::string> references = packagetest::builtinDrawableReferences();
    // Keeps a short or empty list from passing, since the loop below would then check little or
    // nothing.
    EXPECT_GE(references.size(), 40u);
    // Counts the references that left ink at any size or state. With 40 references the last check
    // asks for 40 * 3 / 4 = 30 of them.
    int inked = 0;
    for (const std::string& reference : references) {
        SCOPED_TRACE(reference);
        // Made anew for each reference and before the load, so lines from loading and from drawing
        // are both caught and belong to this reference alone.
        kelmtest::traceCapture log("builtindrawables");
        tObjectRef<Drawable> drawable;
        Drawable* made = drawableFromString(reference.c_str(), context);
        // The tObjectRef keeps the drawable alive for the draws below, so the reference that came
        // with the pointer is given back right after.
        drawable.reset(made);
        if (made)
            made->release();
        ASSERT_TRUE(drawable);
        bool anyInk = false;
        for (int size : { 24, 48 }) {
            for (tControlStatesMask state : { tControlStatesMask(0), stateOnBits(STATE_PRESSED) }) {
                gk::Bitmap bitmap(size, size);
                ASSERT_TRUE(bitmap.allocPixels());
                // Clears every pixel to zero, so a nonzero pixel found later can only come from
                // the draw.
                bitmap.eraseColor(0);
                gk::Ref<gk::Canvas> kit = gk::makeRef<gk::Canvas>(bitmap);
                Canvas canvas(kit.get());
                drawable->setState(state);
                drawable->setBounds(0, 0, size, size);
                drawable->draw(canvas);
                kit->flush();
                // Once ink is found the scan is skipped, but the remaining sizes and states are
                // still drawn for their log lines.
                for (int y = 0; y < size && !anyInk; ++y)
                    for (int x = 0; x < size && !anyInk; ++x)
                        anyInk = bitmap.getPixel(x, y) != 0;
            }
        }
        inked += anyInk;
        for (const char* level : { "/A/", "/E/", "/W/" })
            EXPECT_FALSE(log.contains(level)) << log.text();
    }
    // Some drawables are transparent on purpose (spacers, unpressed states); most draw.
    EXPECT_GE(inked, int(references.size()) * 3 / 4);
}
