// IconListView: the icon list's class and default style.

#include "kelm/control/iconlistview.h"

namespace kelm {

IconListView::IconListView(ResContext* context) : ListView(context) {}

std::vector<TAnsiString> IconListView::getDefaultStyleNames()
{
    return { TAnsiString("kelm:viewStyle"), TAnsiString("kelm:ListViewStyle"), TAnsiString("kelm:IconListViewStyle") };
}

} // namespace kelm
