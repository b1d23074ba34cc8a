// Renders a window-sized view tree from a layout (a title, a scrolled list of
// rows with backgrounds, icons and texts, its scroll bar, a floating panel
// with a shadow) through the views' layers into a PNG for a person to look
// at. The list is scrolled by a wheel turn first, so the scroll bar's thumb
// and the list's background layer show.

#include <cstdio>
#include <memory>
#include "kelm/resource/componentregister.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/port/null/platformport_null.h"
#include "kelm/sample/samplesupport.h"
#include "kelm/viewpng.h"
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
    std::unique_ptr<sample::realScrollbars> bars(new sample::realScrollbars);
    kelm::View* made = sample::loadSampleLayout();
    if (!made)
        return 1;
    kelm::tObjectRef<kelm::View> root(made);
    const bool shown = viewpng::writeViewPng(
        root.get(), path,
        [&root]() {
            if (kelm::View* list = root->findViewByName("list", true))
                list->onMouseWheel(10, 10, -60, 0);
        },
        sample::probesHold);
    bars.reset();
    kelm::ComponentRegister::unregisterCreator("View");
    kelm::PlatformPort::setInstance(previousPort);
    return shown ? 0 : 1;
}
