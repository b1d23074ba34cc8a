#pragma once
// What the two renderings of the sample layout share: the real scroll bars,
// loading the layout file into a view tree on the built-in package's default
// theme, and the probes of what the picture must show.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include "gk/bitmap.h"
#include "kelm/control/controltags.h"
#include "kelm/core/classid.h"
#include "kelm/graphics/canvas.h"
#include "kelm/resource/component.h"
#include "kelm/view/viewhooks.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/core/style.h"
#include "kelm/core/tobjectref.h"

namespace sample {

// Scrollable views of the sample get the real scroll bar, as in an
// application: the control tags (the bar's layouts use them) and the
// control's hook, put back as they were when the scope ends.
class realScrollbars {
public:
    realScrollbars() : m_saved(kelm::ViewHooks::instance().newScrollbar)
    {
        kelm::registerControlTags();
        kelm::ViewHooks::instance().newScrollbar = nullptr;
        kelm::installControlHooks(kelm::ViewHooks::instance());
    }
    ~realScrollbars() { kelm::ViewHooks::instance().newScrollbar = m_saved; }
    realScrollbars(const realScrollbars&) = delete;
    realScrollbars& operator=(const realScrollbars&) = delete;

private:
    std::function<kelm::View*(kelm::ResContext*, const char*)> m_saved;
};

// The real bars on (until called again with false), for programs that set
// up and tear down in separate steps.
inline void installScrollbars(bool on)
{
    static std::unique_ptr<realScrollbars> installed;
    installed.reset();
    if (on)
        installed.reset(new realScrollbars);
}

// The sample layout as a view tree (new, no reference taken yet), or null
// with a line on stderr.
inline kelm::View* loadSampleLayout()
{
    std::ifstream in(ZARN_TEST_SOURCE_DIR "/tests/kelm/sample/layersample.xml", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    kelm::Resources* builtin = kelm::Resources::builtinResources();
    kelm::ResContext* context = kelm::ResContextCache::abtainContext(builtin, builtin->getStyle("theme.default"));
    kelm::Component* made = kelm::Component::createFromXmlText(text.str().c_str(), context, nullptr);
    if (!made || !made->isKindOf(kelm::CLASSID_VIEW)) {
        fprintf(stderr, "the sample layout did not load\n");
        kelm::tObjectRef<kelm::Component> drop(made);
        return nullptr;
    }
    return static_cast<kelm::View*>(made);
}

// Pixels of the box whose colour passes the test.
template <typename Test>
inline int countIn(const gk::Bitmap& bitmap, int x0, int y0, int x1, int y1, Test test)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += test(bitmap.getPixel(x, y)) ? 1 : 0;
    return n;
}

inline bool isDark(uint32_t argb)
{
    return ((argb >> 16) & 0xFF) < 0x70 && ((argb >> 8) & 0xFF) < 0x70 && (argb & 0xFF) < 0x70;
}

// Light enough to be the white text's ink on the title bar: an anti-aliased
// 15 px text has few pixels of pure white.
inline bool isLight(uint32_t argb)
{
    return ((argb >> 16) & 0xFF) >= 0xC0 && ((argb >> 8) & 0xFF) >= 0xC0 && (argb & 0xFF) >= 0xC0;
}

// The grey of a scroll bar's thumb in the default theme, darker than its
// track and lighter than text.
inline bool isThumbGrey(uint32_t argb)
{
    const uint32_t r = (argb >> 16) & 0xFF;
    const uint32_t g = (argb >> 8) & 0xFF;
    const uint32_t b = argb & 0xFF;
    return r == g && g == b && r >= 0xB0 && r <= 0xDC;
}

// What the window must show: the title bar's colour and its white text, the
// floating panel's colour and text, the list's texts and its scroll bar's
// thumb; a line on stderr for each that it does not.
inline bool probesHold(const gk::Bitmap& bitmap)
{
    bool ok = true;
    auto expect = [&](bool held, const char* what) {
        if (!held)
            fprintf(stderr, "the sample does not show %s\n", what);
        ok = ok && held;
    };
    expect(bitmap.getPixel(470, 5) == 0xFF3A6EA5, "the title bar's colour at (470, 5)");
    expect(countIn(bitmap, 12, 8, 200, 32, isLight) > 60, "the title's text");
    expect(bitmap.getPixel(445, 315) == 0xFFFFFDF3, "the panel's colour at (445, 315)");
    expect(countIn(bitmap, 260, 220, 440, 310, isDark) > 20, "the panel's text");
    expect(countIn(bitmap, 44, 44, 240, 200, isDark) > 100, "the list's texts");
    expect(countIn(bitmap, 462, 40, 480, 360, isThumbGrey) > 600, "the list's scroll bar thumb");
    return ok;
}

} // namespace sample
