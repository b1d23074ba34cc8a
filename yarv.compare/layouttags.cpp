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

class tstandincreator : public kelm::ComponentRegister::Creator {
public:
    explicit tstandincreator(bool window) : m_window(window) {}
    kelm::Component* create(kelm::ResContext* context) override
    {
        if (m_window)
            return new kelm::Window(nullptr, kelm::Window::KIND_DIALOG, context);
        return new kelm::View(context);
    }

private:
    bool m_window { false };
};

std::vector<std::string>& standIns()
{
    static std::vector<std::string>* tags = new std::vector<std::string>();
    return *tags;
}

} // namespace

void registerStandInLayoutTags()
{
    for (const char* tag : kLayoutTags) {
        if (kelm::ComponentRegister::findCreator(tag) && !isStandInLayoutTag(tag))
            continue;
        if (isStandInLayoutTag(tag))
            continue;
        MLOG(MLOG_INFO, "yv.app", "layout tag %s loads as a plain view", tag);
        kelm::ComponentRegister::registerCreator(tag, new tstandincreator(strcasecmp(tag, "Dialog") == 0));
        standIns().emplace_back(tag);
    }
}

bool isStandInLayoutTag(const char* tag)
{
    for (const std::string& standIn : standIns()) {
        if (tag && strcasecmp(standIn.c_str(), tag) == 0)
            return true;
    }
    return false;
}
