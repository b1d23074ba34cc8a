// The group list "filegrouplistview": one header row per duplicate group and
// a row per member, filled from the result model under the result lock.

#include "yarv.compare/tmainwindow.h"

#include "kelm/control/listview.h"

kelm::ListView* tmainwindow::groupList() const
{
    return nullptr;
}

void tmainwindow::initGroupListView()
{
}

tmainwindow::tgrouprow tmainwindow::currentGroupRow()
{
    return tgrouprow();
}

void tmainwindow::setCurrentGroupRow(const tgrouprow&)
{
}

void tmainwindow::reloadResultGroupListView_unlock(bool, const tgrouprow&, bool& selectionStateChanged,
    tgrouprow& newSelection)
{
    selectionStateChanged = false;
    newSelection = tgrouprow();
    m_groupListDirty = true;
}

void tmainwindow::groupListViewSelectedToDatasStatusUnlock()
{
}
