// The group list "filegrouplistview": one header row per duplicate group and
// a row per member, filled from the result model under the result lock. A
// member row's check box ticks the member (`fileChecked`, what "删除剔勾选定
// 文件" and the move act on); a selected member row marks it (`checked`,
// what the Delete key and "删除选择文件" act on).

#include "yarv.compare/tmainwindow.h"

#include "kelm/control/grouplistview.h"
#include "kelm/control/listviewheader.h"
#include "kelm/control/textview.h"
#include "kelm/core/classid.h"
#include "kelm/core/displaymetrics.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/search/tvexogroup.h"
#include "vexolib/search/tvexopair.h"
#include "yarv.compare/messageboxes.h"
#include "yarv.compare/resulttexts.h"
#include "yarv.compare/thumbnails.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tautolock.h"

namespace {

const char* const kTag = "yarv.mainwin";

// In density-independent units: initGroupListView multiplies it by the display density and cuts
// off the fraction, so a density of 1.5 gives 87 pixels and 1.25 gives 72.
constexpr int kRowHeightDp = 58;

// Member rows name the cells of header columns 1 to 4; column 0 has none.
const char* const kColumnCells[] = { nullptr, "svalue", "sfilename", "filesize", "filedate" };

// Checks the class id before the cast, so a missing view and a view of another class both come
// back as null and callers need just one test.
kelm::GroupListView* asGroupList(kelm::View* view)
{
    return view && view->isKindOf(kelm::CLASSID_GROUPLISTVIEW) ? static_cast<kelm::GroupListView*>(view) : nullptr;
}

// A row layout without the named cell is accepted: the text is simply not shown.
void setChildText(kelm::View* row, const char* name, const TWideString& text)
{
    if (kelm::View* view = row->findViewByName(name, true))
        view->setText(text);
}

// What the check box of a member row stands for: the row's group and member,
// looked up again under the result lock when it is clicked (a pointer kept
// in the row could be stale after a nested pump reloaded the lists).
struct tcheckboxrow {
    int64_t group { -1 };
    int64_t item { -1 };
};

} // namespace

kelm::ListView* tmainwindow::groupList() const
{
    return asGroupList(boundView("filegrouplistview"));
}

void tmainwindow::initGroupListView()
{
    kelm::GroupListView* list = asGroupList(boundView("filegrouplistview"));
    if (!list)
        return;
    list->setItemHeight(static_cast<int>(kRowHeightDp * kelm::DisplayMetrics::instance().density));
    if (kelm::ListViewHeader* header = list->getHeader())
        header->setOnColumnClick([this](kelm::View* owner, int64_t column, int64_t orderAsc) {
            onGroupListSort(static_cast<kelm::ListView*>(owner), column, orderAsc);
        });
    list->setOnGetItemData([](kelm::GroupListView*, int64_t group, int64_t item) -> void* {
        tautolock guard(findimages_thread::result_lock());
        return findimages_thread::result_getGroupMember(group, item);
    });
    list->setOnItemClick([this](kelm::GroupListView*, kelm::View*, int group, int item, int64_t, int) {
        onGroupItemSelected(group, item, true);
    });
    // The list reports one running index over headers and members. locate splits it into group and
    // member, with a negative member for a header row, which is what onGroupItemDoubleClick tests.
    list->setOnItemDoubleClick([this](kelm::ListView* owner, kelm::View*, int index, int) {
        const kelm::GroupListView::tLocated at = static_cast<kelm::GroupListView*>(owner)->locate(index);
        onGroupItemDoubleClick(at.group, at.item);
    });
    list->setOnCreateGroupHeaderView([](kelm::GroupListView*, int) -> kelm::View* { return nullptr; });
    // Member rows come from the callable (which names them), header rows
    // are the list's own.
    list->setItemModel("");
    list->setOnCreateItemView([](kelm::GroupListView* owner, int group, int item) -> kelm::View* {
        kelm::View* row = inflateResultRow("resultGroupListViewItem.xml", owner->getResContext());
        // The name carries the position the row was created for: group 2, member 0 becomes
        // "group_2_0".
        if (row)
            row->setName(TAnsiString().format("group_%d_%d", group, item).c_str());
        return row;
    });
    list->setOnBindGroupHeader([](kelm::GroupListView*, kelm::View*, int, kelm::tBindItemType) {});
    list->setOnInitColumnView([](kelm::ListView* owner, kelm::View* row, int index, int cell, kelm::View*) -> kelm::View* {
        kelm::GroupListView* groups = static_cast<kelm::GroupListView*>(owner);
        // Header rows have no column cells, and neither has column 0. The range 1 to 4 also keeps
        // the index inside kColumnCells, so a new column needs both this test and that table
        // extended.
        if (!row || cell < 1 || cell > 4 || groups->locate(index).item < 0)
            return nullptr;
        return row->findViewByName(kColumnCells[cell], true);
    });
    list->setOnBindItemView([this](kelm::GroupListView*, kelm::View* row, int group, int item, int, kelm::tBindItemType) {
        bindGroupItemView(row, group, item);
    });
}

// Reads the selected row as group and member numbers, the form that
// reloadResultGroupListView_unlock takes as the old selection. Without the list the result is a
// default tgrouprow.
tmainwindow::tgrouprow tmainwindow::currentGroupRow()
{
    kelm::GroupListView* list = asGroupList(boundView("filegrouplistview"));
    if (!list)
        return tgrouprow();
    const kelm::GroupListView::tLocated at = list->getGroupSelectIndex();
    return { at.group, at.item };
}

void tmainwindow::setCurrentGroupRow(const tgrouprow& row)
{
    if (kelm::GroupListView* list = asGroupList(boundView("filegrouplistview"))) {
        kelm::GroupListView::tLocated at;
        at.group = row.group;
        at.item = row.item;
        list->setSelectIndex(at);
    }
}

// Rebuilds the list from the model. It takes no lock itself, so the caller must hold the result
// lock throughout, as records and members are used by pointer. The selection is derived from the
// members' `checked` marks, then joined with the old row. newSelection is filled only when a row
// had to be picked because nothing was marked.
void tmainwindow::reloadResultGroupListView_unlock(bool keepSelection, const tgrouprow& oldSelection,
    bool& selectionStateChanged, tgrouprow& newSelection)
{
    selectionStateChanged = false;
    newSelection = tgrouprow();
    kelm::GroupListView* list = asGroupList(boundView("filegrouplistview"));
    // While another page is shown the rebuild is put off: the flag records that the list no longer
    // matches the model, and the outputs report no change.
    if (currentPage() != 2 || !list) {
        m_groupListDirty = true;
        return;
    }
    m_groupListDirty = false;
    const bool hadSelection = oldSelection.group >= 0 && oldSelection.item >= 0;
    tgrouprow old = oldSelection;
    list->clearGroups(4);
    const int64_t count = findimages_thread::result_getGroupCount();
    std::vector<kelm::GroupListView::tGroupSelection> selection;
    bool foundOld = false;
    for (int64_t g = 0; g < count; ++g) {
        const tvexogroup* record = findimages_thread::result_getGroupAt(g);
        if (!record) {
            ZASSERT_AT("tmainwindow::reloadResultGroupListView_unlock");
            // A missing record still gets an empty group, so that group numbers in the list and in
            // the model stay the same for the groups after it.
            list->addGroup(0, TWideString(u"null"), TWideString());
            continue;
        }
        const int64_t members = static_cast<int64_t>(record->members.size());
        list->addGroup(members, groupCaption(g, count, members, record->path), TWideString());
        kelm::GroupListView::tGroupSelection entry;
        entry.group = g;
        for (int64_t i = 0; i < members; ++i)
            if (record->members[static_cast<size_t>(i)]->checked)
                entry.items.add(i);
        // Notes whether the old row is among the marked members, so that it isn't added a second
        // time further down.
        if (g == old.group)
            foundOld = foundOld || entry.items.contains(old.item);
        if (!entry.items.isEmpty()) {
            // The old group has marked members, but the old row is not one of them. With members 1
            // and 3 marked and old row 2, the entry becomes 1, 3, 2. Adding it here keeps the
            // group to a single entry in the selection.
            if (g == old.group && !entry.items.contains(old.item) && old.item >= 0) {
                entry.items.add(old.item);
                foundOld = true;
            }
            selection.push_back(entry);
        }
    }
    // Nothing is marked, so the row nearest to the old one is marked instead. Old group 5, member
    // 4 in a result of three groups becomes group 2, and member 1 if that group has two members;
    // negative numbers become 0. The next block then turns this row into the list's selection.
    if (keepSelection && selection.empty() && count > 0) {
        old.group = std::min<int64_t>(std::max<int64_t>(old.group, 0), count - 1);
        const tvexogroup* record = findimages_thread::result_getGroupAt(old.group);
        const int64_t members = record ? static_cast<int64_t>(record->members.size()) : 0;
        old.item = std::min<int64_t>(std::max<int64_t>(old.item, 0), members - 1);
        if (tvexopair* member = findimages_thread::result_getGroupMember(old.group, old.item))
            member->checked = 1;
        newSelection = old;
    }
    if (!foundOld && old.group >= 0 && old.item >= 0) {
        // A group past the end falls back to the last one, and the member number is cut to that
        // group's size. With no groups left the group becomes -1, and the test below adds nothing.
        if (old.group > count - 1) {
            old.group = count - 1;
            const tvexogroup* record = count > 0 ? findimages_thread::result_getGroupAt(old.group) : nullptr;
            old.item = record ? std::min<int64_t>(old.item, static_cast<int64_t>(record->members.size()) - 1) : -1;
        }
        if (old.group >= 0 && old.item >= 0) {
            kelm::GroupListView::tGroupSelection entry;
            entry.group = old.group;
            entry.items.add(old.item);
            selection.push_back(entry);
        }
    }
    // Reports only a change between some selection and none. Moving from one row to another leaves
    // it false.
    selectionStateChanged = !selection.empty() != hadSelection;
    if (!selection.empty())
        list->setSelectedIndexs(selection.data(), static_cast<int>(selection.size()));
}

// Works in two steps: it copies what the row shows under the lock, then fills the views without
// it. A member that no longer exists leaves the row as it was.
void tmainwindow::bindGroupItemView(kelm::View* row, int group, int item)
{
    if (!row)
        return;
    tvexopairside side;
    int similarity = 0;
    bool ticked = false;
    {
        tautolock guard(findimages_thread::result_lock());
        const tvexopair* member = findimages_thread::result_getGroupMember(group, item);
        if (!member)
            return;
        // The values are copied because the member pointer may be used only while the lock is
        // held.
        side = member->original;
        similarity = member->similarity;
        ticked = member->fileChecked != 0;
    }
    kelm::View* thumb = row->findViewByName("sfilethumb", true);
    if (thumb && thumb->isKindOf(kelm::CLASSID_TEXTVIEW))
        setthumbItem(thumbnails(), static_cast<kelm::TextView*>(thumb), side.width, side.height, side.path);
    if (kelm::View* box = row->findViewByName("fileCheckbox", true)) {
        box->setChecked(ticked);
        // A row view can be bound again for another member. Removing the handler by its id first
        // leaves one handler, the one that knows the current group and member.
        box->unregisterNotifyById("vc", "filecheckbox");
        const tcheckboxrow at { group, item };
        box->registerNotify("vc", [this, at](kelm::View* view, int64_t) { onGroupItemChecked(view, at.group, at.item); },
            "filecheckbox");
    }
    setChildText(row, "sfilename", side.path);
    // The first member stands for the original of its group, so it shows a label in place of a
    // similarity.
    setChildText(row, "svalue", item == 0 ? TWideString(u"原图") : similarityText(similarity));
    setChildText(row, "filesize", TWideString().setFileSize(side.size));
    setChildText(row, "filedate", TWideString().fromUtf8(fileTimeToText(side.time).c_str()));
}

// Carries a tick from the check box into the model. A box that no longer belongs to a list row is
// ignored, and so is a member that has gone, though the status is refreshed in the latter case.
// That refresh runs after the lock is released.
void tmainwindow::onGroupItemChecked(kelm::View* box, int64_t group, int64_t item)
{
    kelm::GroupListView* list = asGroupList(boundView("filegrouplistview"));
    if (!list || !box || list->getItemIndexOfView(box) < 0)
        return;
    {
        tautolock guard(findimages_thread::result_lock());
        if (tvexopair* member = findimages_thread::result_getGroupMember(group, item))
            member->fileChecked = box->isChecked() ? 1 : 0;
    }
    updateSelectionStatus();
}

// The opposite direction of the reload: turns the list's selection into the members' `checked`
// marks. The caller must hold the result lock. All marks are cleared first, since rows that lost
// their selection aren't reported, and without a list view they stay cleared.
void tmainwindow::groupListViewSelectedToDatasStatusUnlock()
{
    kelm::GroupListView* list = asGroupList(boundView("filegrouplistview"));
    for (int64_t g = 0; tvexogroup* record = findimages_thread::result_getGroupAt(g); ++g)
        for (tvexopair* member : record->members)
            member->checked = 0;
    if (!list)
        return;
    const kelm::GroupListView::TSelectedIndexs* selected = list->getSelectedIndexs();
    for (int i = 0; selected && i < selected->count(); ++i) {
        const kelm::GroupListView::tGroupSelection* entry = selected->at(i);
        tvexogroup* record = entry ? findimages_thread::result_getGroupAt(entry->group) : nullptr;
        if (!record) {
            ZASSERT_AT("tmainwindow::groupListViewSelectedToDatasStatusUnlock");
            continue;
        }
        for (int j = 0; j < entry->items.count(); ++j) {
            const int64_t item = entry->items.at(j);
            // A selection can hold a member number that the group doesn't have, and such a number
            // is passed over rather than used as an index.
            if (item >= 0 && item < static_cast<int64_t>(record->members.size()))
                record->members[static_cast<size_t>(item)]->checked = 1;
        }
    }
}

// Marks every member in the model under the lock, then selects the same rows in the list, so both
// sides agree without a reload.
void tmainwindow::doSelectGroup(int64_t group)
{
    MLOG_SCOPE_F(5, kTag, "doSelectGroup", "groupIndex:%d", static_cast<int>(group));
    kelm::GroupListView::tGroupSelection entry;
    {
        tautolock guard(findimages_thread::result_lock());
        tvexogroup* record = findimages_thread::result_getGroupAt(group);
        if (record) {
            entry.group = group;
            for (size_t i = 0; i < record->members.size(); ++i) {
                record->members[i]->checked = 1;
                entry.items.add(static_cast<int64_t>(i));
            }
        }
    }
    // The group number is set only when the record was found, so a negative one means there is no
    // such group. The message box waits for the user and is therefore opened after the lock is
    // released.
    if (entry.group < 0) {
        ZASSERT_AT("tmainwindow::doSelectGroup");
        showOkMessageBox(this, u"未选定分组不存在！", u"");
        return;
    }
    if (kelm::GroupListView* list = asGroupList(boundView("filegrouplistview")))
        list->setSelectedIndexs(&entry, 1);
}

void tmainwindow::onGroupListSort(kelm::ListView*, int64_t column, int64_t orderAsc)
{
    {
        tautolock guard(findimages_thread::result_lock());
        int key = 0;
        bool ascending = false;
        findimages_thread::result_getGroupOrder(&key, &ascending);
        // The flag is "ascending": the first click on a column without the
        // indicator (orderAsc still true) sorts descending.
        if (findimages_thread::result_getGroupCount() > 0 && (column != key || (orderAsc == 0) != ascending)) {
            // A click with orderAsc 1 stores false, so the groups sort descending; a click on the
            // same column with orderAsc 0 stores true and sorts ascending. A click that asks for
            // the order already in force skips the sort.
            findimages_thread::result_setGroupOrder(static_cast<int>(column), orderAsc == 0);
            findimages_thread::result_sortGroups(static_cast<int>(column), orderAsc == 0);
        }
    }
    // Runs after the lock is released, and also when no sort was needed.
    doReloadResultList(false, false, 2);
}

void tmainwindow::onGroupItemDoubleClick(int64_t group, int64_t item)
{
    // A header row selects its whole group; a member row does nothing.
    if (group >= 0 && item < 0)
        doSelectGroup(group);
}
