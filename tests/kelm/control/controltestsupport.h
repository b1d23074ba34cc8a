#pragma once
// Shared pieces of the control tests: the built-in package's context, a
// fixed-metrics font, a drawable of a known size and colour, a real canvas
// to read pixels back from, and one measure and layout pass.

#include <gtest/gtest.h>

#include <memory>
#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "kelm/control/controltags.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/resource/componentregister.h"
#include "kelm/drawable/drawable.h"
#include "kelm/graphics/canvas.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/core/style.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"

namespace controltest {

// The controls' tags and "View" (the application registers it; the headless
// tests have none), so layouts such as the scroll bars' load whole.
inline void registerTags()
{
    class viewCreator : public kelm::ComponentRegister::Creator {
    public:
        kelm::Component* create(kelm::ResContext* context) override { return new kelm::View(context); }
    };
    kelm::registerControlTags();
    kelm::ComponentRegister::registerCreator("View", new viewCreator);
}

// The built-in package under theme.default (or another of its themes); the
// cache keeps one context per pair, so the reference is not released.
inline kelm::ResContext* builtinContext(const char* theme = "theme.default")
{
    registerTags();
    kelm::Resources* builtin = kelm::Resources::builtinResources();
    kelm::ResContext* context = kelm::ResContextCache::abtainContext(builtin, builtin->getStyle(theme));
    EXPECT_NE(context, nullptr) << theme;
    return context;
}

// DejaVu Sans Mono at 20 px: every character is 12 px wide.
constexpr int kMonoCell = 12;

inline void useMonoFont(kelm::View* view)
{
    view->setAttr("fontName", "DejaVu Sans Mono", nullptr);
    view->setAttr("textSize", "20px", nullptr);
}

inline kelm::tLayoutParam fixed(int value)
{
    return kelm::tLayoutParam { kelm::tLayoutParam::MODE_FIXED, value };
}
const kelm::tLayoutParam kMatch { kelm::tLayoutParam::MODE_MATCH_PARENT, 0 };
const kelm::tLayoutParam kWrap { kelm::tLayoutParam::MODE_WRAP_CONTENT, 0 };
const kelm::tLayoutParam kUnset { kelm::tLayoutParam::MODE_NOT_SET, 0 };

// A drawable of a fixed intrinsic size that fills its bounds with one colour
// and remembers the states it was given.
class BoxDrawable : public kelm::Drawable {
public:
    BoxDrawable(int width, int height, uint32_t argb) : m_width(width), m_height(height), m_argb(argb) {}
    explicit BoxDrawable(const BoxDrawable* source)
        : kelm::Drawable(source), m_width(source->m_width), m_height(source->m_height), m_argb(source->m_argb)
    {
    }
    const char* className() const override { return "BoxDrawable"; }
    int getIntrinsicWidth() override { return m_width; }
    int getIntrinsicHeight() override { return m_height; }
    kelm::Drawable* clone() override { return new BoxDrawable(this); }
    void onMutate() override {}
    bool isStateful(kelm::tControlStatesMask state) override { return (state & m_reactsTo) != 0; }
    bool onSateChanged() override
    {
        ++m_stateChanges;
        return true;
    }
    void onDraw(kelm::Canvas& canvas) override { canvas.fillRect(getBounds(), m_argb); }

    int m_width;
    int m_height;
    uint32_t m_argb;
    kelm::tControlStatesMask m_reactsTo { 0 };
    int m_stateChanges { 0 };
};

// A new box holding one reference for the caller.
inline BoxDrawable* newBox(int width, int height, uint32_t argb)
{
    auto* box = new BoxDrawable(width, height, argb);
    box->addRef();
    return box;
}

// A bitmap with a framework canvas on it, cleared to transparent.
struct Device {
    gk::Bitmap bitmap;
    gk::Ref<gk::Canvas> kit;
    std::unique_ptr<kelm::Canvas> canvas;

    Device(int w, int h) : bitmap(w, h)
    {
        bitmap.allocPixels();
        bitmap.eraseColor(0);
        kit = gk::makeRef<gk::Canvas>(bitmap);
        canvas = std::make_unique<kelm::Canvas>(kit.get());
    }
    uint32_t pixel(int x, int y)
    {
        kit->flush();
        return bitmap.getPixel(x, y);
    }
    // The first and last columns holding a pixel that passes the test, -1
    // when none does.
    template <typename Test>
    std::pair<int, int> columns(Test test)
    {
        kit->flush();
        int first = -1;
        int last = -1;
        for (int x = 0; x < bitmap.width(); ++x) {
            for (int y = 0; y < bitmap.height(); ++y) {
                if (test(bitmap.getPixel(x, y))) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
            }
        }
        return { first, last };
    }
};

inline bool inked(uint32_t argb)
{
    return (argb >> 24) > 0x40;
}

// The window's layout passes for a root at a fixed size, headless: measure
// and lay out, again while marks remain (a binding or a size set during the
// pass marks its view for the next one), at most as often as a window does.
inline void runPass(kelm::View* root, int width, int height)
{
    root->impl()->width = fixed(width);
    root->impl()->height = fixed(height);
    root->markNeedsMeasure(false);
    for (int pass = 0; pass < 8 && (pass == 0 || root->measureDirty() || root->layoutDirty()); ++pass) {
        root->measure(kelm::tMeasureSpec { kelm::tMeasureSpec::MODE_EXACT, width },
            kelm::tMeasureSpec { kelm::tMeasureSpec::MODE_EXACT, height }, 0);
        root->layout(kelm::RectInt { 0, 0, root->getMeasuredWidth(), root->getMeasuredHeight() }, 0);
    }
}

inline int density2()
{
    return static_cast<int>(2 * kelm::DisplayMetrics::instance().density);
}

} // namespace controltest
