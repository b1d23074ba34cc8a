#pragma once
// What the two renderings of the sample layout share: the stand-in scroll
// bar drawn as a track with a thumb, and loading the layout file into a
// view tree on the built-in package's default theme.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include "kelm/core/classid.h"
#include "kelm/graphics/canvas.h"
#include "kelm/resource/component.h"
#include "kelm/view/viewhooks.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/standinscrollbar.h"
#include "kelm/core/style.h"
#include "kelm/core/tobjectref.h"

namespace sample {

// The stand-in bar drawn as a track with a thumb sized by page and range.
class SampleScrollbar : public viewtest::StandinScrollbar {
public:
    SampleScrollbar(kelm::ResContext* context, const char* layout) : StandinScrollbar(context, layout, 12) {}

    bool onDrawBackground(kelm::Canvas& canvas, const kelm::RectInt&) override
    {
        const kelm::RectInt& r = getRect();
        canvas.fillRect(kelm::RectInt { 0, 0, r.width, r.height }, 0xFFD5D9E2);
        const int64_t span = m_max - m_min + m_page;
        if (span <= 0)
            return true;
        const int length = static_cast<int>(r.height * m_page / span);
        const int top = static_cast<int>((r.height - length) * (m_position - m_min) / std::max<int64_t>(1, m_max - m_min));
        canvas.fillRect(kelm::RectInt { 2, top, r.width - 4, length }, 0xFF7D879C);
        return true;
    }
};

inline void installScrollbars(bool on)
{
    if (on)
        kelm::ViewHooks::instance().newScrollbar = [](kelm::ResContext* context, const char* layout) -> kelm::View* {
            return new SampleScrollbar(context, layout);
        };
    else
        kelm::ViewHooks::instance().newScrollbar = nullptr;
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

} // namespace sample
