// Renders a window-sized view tree from a layout (a title, a scrolled list of
// rows with backgrounds, icons and texts, its scroll bar, a floating panel
// with a shadow) through the views' layers into a PNG for a person to look
// at. The list is scrolled by a wheel turn first, so the scroll bar's thumb
// and the list's background layer show.

#include <cstdio>
#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "kelm/graphics/canvas.h"
#include "kelm/resource/componentregister.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/layer.h"
#include "kelm/view/layertree.h"
#include "kelm/port/null/platformport_null.h"
#include "kelm/sample/samplesupport.h"
#include "kelm/core/tobjectref.h"

namespace {

class viewCreator : public kelm::ComponentRegister::Creator {
public:
    kelm::Component* create(kelm::ResContext* context) override
    {
        auto* view = new kelm::View();
        view->initWithResContext(context);
        return view;
    }
};

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "kelm_layersample.png";
    kelm::PlatformPort* previousPort = kelm::PlatformPort::instance();
    kelm::PlatformPort::setInstance(kelm::PlatformPort_Null::instance());
    kelm::ComponentRegister::registerCreator("View", new viewCreator);
    sample::installScrollbars(true);
    kelm::View* made = sample::loadSampleLayout();
    if (!made)
        return 1;
    kelm::tObjectRef<kelm::View> root(made);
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
    const bool shows = sample::probesHold(canvas->getCanvas()->deviceBitmap());
    tree.setRoot(nullptr);
    sample::installScrollbars(false);
    kelm::ComponentRegister::unregisterCreator("View");
    kelm::PlatformPort::setInstance(previousPort);
    return shows ? 0 : 1;
}
