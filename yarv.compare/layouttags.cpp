/*
 * Gives layout tags without a creator a simple substitute so that layouts using them can load.
 * Registration walks a fixed tag list, asks the framework's register for each tag and adds a
 * creator of the matching kind where none is found. The names served this way are kept in one
 * process-wide list, which isStandInLayoutTag searches. Registration has to run before the layouts
 * that need these tags are loaded.
 */
#include "yarv.compare/layouttags.h"

#include <string>
#include <strings.h>
#include <vector>

#include "kelm/resource/componentregister.h"
#include "kelm/window/window.h"
#include "zarn_common/mlog.h"

namespace {

// The tags layouts use, as the framework's tag table names them.
const char* const kLayoutTags[] = { "View", "StackLayout", "Edit", "TextView", "Button", "ComboBox", "RadioButton",
    "PushButton", "ButtonGroup", "CheckBox", "ListView", "BigListView", "IconListView", "RichListView",
    "GroupListView", "TreeView", "Splitter", "PopupMenu", "TabBar", "PageGroup", "Progressbar", "Window", "Dialog",
    "Scrollbar", "Text", "Label", "Control", "Option", "hstack", "vstack" };

enum tstandin {
    STANDIN_VIEW,
    STANDIN_HIDDEN_VIEW, // menus: popup windows, never part of their parent's layout
    STANDIN_WINDOW,
};

class tstandincreator : public kelm::ComponentRegister::Creator {
public:
    explicit tstandincreator(tstandin kind) : m_kind(kind) {}
    kelm::Component* create(kelm::ResContext* context) override
    {
        if (m_kind == STANDIN_WINDOW)
            return new kelm::Window(nullptr, kelm::Window::KIND_DIALOG, context);
        auto* view = new kelm::View(context);
        if (m_kind == STANDIN_HIDDEN_VIEW)
            view->setVisibility(kelm::VISIBILITY_HIDDEN);
        return view;
    }

private:
    tstandin m_kind { STANDIN_VIEW };
};

tstandin standInKind(const char* tag)
{
    if (strcasecmp(tag, "Dialog") == 0)
        return STANDIN_WINDOW;
    if (strcasecmp(tag, "PopupMenu") == 0)
        return STANDIN_HIDDEN_VIEW;
    return STANDIN_VIEW;
}

// Allocated on first use and never freed, so the list stays usable even while static objects are
// being destroyed.
std::vector<std::string>& standIns()
{
    static std::vector<std::string>* tags = new std::vector<std::string>();
    return *tags;
}

} // namespace

void registerStandInLayoutTags()
{
    for (const char* tag : kLayoutTags) {
        // Either test alone skips the tag, so a second run neither replaces a creator nor adds a
        // name twice.
        if (kelm::ComponentRegister::findCreator(tag) || isStandInLayoutTag(tag))
            continue;
        MLOG(MLOG_INFO, "yv.app", "layout tag %s loads as a plain view", tag);
        kelm::ComponentRegister::registerCreator(tag, new tstandincreator(standInKind(tag)));
        standIns().emplace_back(tag);
    }
}

bool isStandInLayoutTag(const char* tag)
{
    for (const std::string& standIn : standIns()) {
        // A null tag matches nothing.
        if (tag && strcasecmp(standIn.c_str(), tag) == 0)
            return true;
    }
    return false;
}
