// Renders a window-sized view tree from a layout (a title, a scrolled list of
// rows with backgrounds, icons and texts, its scroll bar, a floating panel
// with a shadow) through the views' layers into a PNG for a person to look
// at. The list is scrolled by a wheel turn first, so the scroll bar's thumb
// and the list's background layer show.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "kelm/canvas.h"
#include "kelm/componentregister.h"
#include "kelm/control/tviewimpl.h"
#include "kelm/layer.h"
#include "kelm/layertree.h"
#include "kelm/port/null/platformport_null.h"
#include "kelm/rescontext.h"
#include "kelm/resources.h"
#include "kelm/standinscrollbar.h"
#include "kelm/style.h"
#include "kelm/tobjectref.h"

namespace {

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

class viewCreator : public kelm::ComponentRegister::Creator {
public:
    kelm::Component* create(kelm::ResContext* context) override
    {
        auto* view = new kelm::View();
        view->initWithResContext(context);
        return view;
    }
};

std::string readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "kelm_layersample.png";
    kelm::PlatformPort::setInstance(kelm::PlatformPort_Null::instance());
    kelm::Resources* builtin = kelm::Resources::builtinResources();
    kelm::ResContext* context = kelm::ResContextCache::abtainContext(builtin, builtin->getStyle("theme.default"));
    kelm::ComponentRegister::registerCreator("View", new viewCreator);
    kelm::ViewHooks::instance().newScrollbar = [](kelm::ResContext* in, const char* layout) -> kelm::View* {
        return new SampleScrollbar(in, layout);
    };

    const std::string layout = readFile(ZARN_TEST_SOURCE_DIR "/tests/kelm/sample/layersample.xml");
    kelm::Component* made = kelm::Component::createFromXmlText(layout.c_str(), context, nullptr);
    if (!made || !made->isKindOf(kelm::CLASSID_VIEW)) {
        fprintf(stderr, "the sample layout did not load\n");
        return 1;
    }
    kelm::tObjectRef<kelm::View> root(static_cast<kelm::View*>(made));
    const int width = root->getWidthParam().value;
    const int height = root->getHeightParam().value;
    root->measure(kelm::tMeasureSpec { kelm::tMeasureSpec::MODE_EXACT, width },
        kelm::tMeasureSpec { kelm::tMeasureSpec::MODE_EXACT, height }, 0);
    root->layout(kelm::RectInt { 0, 0, width, height }, 0);

    kelm::LayerTree tree;
    tree.setSize(width, height);
    tree.setRoot(root->impl()->layer);
    kelm::View* list = root->findViewByName("list", true);
    if (list)
        list->onMouseWheel(10, 10, -60, 0);
    tree.redrawAndCompose();

    kelm::Canvas* canvas = tree.getCanvas();
    if (!canvas) {
        fprintf(stderr, "no window canvas\n");
        return 1;
    }
    canvas->getCanvas()->flush();
    if (!gk::writePng(canvas->getCanvas()->deviceBitmap(), path))
        return 1;
    printf("wrote %s (%dx%d)\n", path, width, height);
    tree.setRoot(nullptr);
    kelm::ViewHooks::instance().newScrollbar = nullptr;
    kelm::ComponentRegister::unregisterCreator("View");
    kelm::PlatformPort::setInstance(nullptr);
    return 0;
}
