#pragma once
// What a control sheet needs before it builds views, as a program has it: the
// null port, the drawable hooks, the controls' layout tags with "View" among
// them (the group list's default group row is a layout of plain views), the
// real scroll bars, and the theme's context as every view's theme (views take
// their context from the tree once they have a parent, as a window's tree gets
// its application's). All of it is put back when the setup goes.

#include <cstdio>

#include "kelm/control/controltags.h"
#include "kelm/core/style.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/port/null/platformport_null.h"
#include "kelm/resource/componentregister.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/sample/samplesupport.h"
#include "kelm/view/view.h"
#include "kelm/view/viewhooks.h"

namespace sheetsetup {

class viewCreator : public kelm::ComponentRegister::Creator {
public:
    kelm::Component* create(kelm::ResContext* context) override
    {
        auto* view = new kelm::View();
        view->initWithResContext(context);
        return view;
    }
};

class sheetSetup {
public:
    explicit sheetSetup(const char* themeName) : m_saved(kelm::ViewHooks::instance())
    {
        kelm::PlatformPort::setInstance(kelm::PlatformPort_Null::instance());
        kelm::installDrawableHooks();
        kelm::registerControlTags();
        kelm::ComponentRegister::registerCreator("View", new viewCreator);
        sample::installScrollbars(true);
        kelm::Resources* builtin = kelm::Resources::builtinResources();
        kelm::Style* style = builtin->getStyle(themeName);
        m_context = style ? kelm::ResContextCache::abtainContext(builtin, style) : nullptr;
        if (!m_context) {
            std::fprintf(stderr, "no theme %s\n", themeName);
            return;
        }
        kelm::TAttrList* theme = m_context->getTheme();
        kelm::ViewHooks::instance().applicationTheme = [theme]() { return theme; };
    }
    ~sheetSetup()
    {
        kelm::ViewHooks::instance() = m_saved;
        kelm::ComponentRegister::unregisterCreator("View");
        sample::installScrollbars(false);
        kelm::PlatformPort::setInstance(nullptr);
    }
    sheetSetup(const sheetSetup&) = delete;
    sheetSetup& operator=(const sheetSetup&) = delete;

    // Null when the theme is missing (said on standard error).
    kelm::ResContext* context() const { return m_context; }

private:
    const kelm::ViewHooks m_saved;
    kelm::ResContext* m_context { nullptr };
};

} // namespace sheetsetup
