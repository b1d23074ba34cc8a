#pragma once
// The icon list: a list with a class and default style of its own. Its icon
// layout (as many items a line as fit) is the list's "listMode"; a layout
// sets that mode, or code calls setListMode(1). UI thread only.

#include "kelm/control/listview.h"

namespace kelm {

class IconListView : public ListView {
public:
    explicit IconListView(ResContext* context = nullptr);

    int classId() const override { return CLASSID_ICONLISTVIEW; }
    const char* className() const override { return "IconListView"; }
    std::vector<TAnsiString> getDefaultStyleNames() override;
};

} // namespace kelm
