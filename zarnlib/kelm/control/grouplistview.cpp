// GroupListView: the group table, the flat layout of header and item rows,
// locating a flat row, the one rebuild per turn, the per-group selection and
// the header and item rows' creation, binding and reuse.

#include "kelm/control/grouplistview.h"

#include <algorithm>
#include <unordered_map>
#include <vector>
#include "kelm/control/listview_impl.h"
#include "kelm/resource/propertylist.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

// Shows groups in a plain list by flattening them: each group takes one header row followed by its
// item rows. updateitems gives the groups their row ranges and the base list the total; locateItem
// turns a row back into group and item when the base list asks for data, creation, binding, reuse
// or a click. addGroup just appends and posts a rebuild, so the ranges lag until it runs, and the
// selection setters force it before they turn items into rows. In the public indexes a header is
// item -1.
const char* const kGroupTag = "kl.grouplstv";

// One group with its row range, both ends included. m_first and m_last stay -1 until updateitems
// has run, which locateItem and flatIndexOf take as not laid out yet.
class GroupItemObjectImpl : public GroupItemObject {
public:
    GroupItemObjectImpl(int64_t itemCount, const TWideString& caption, const TWideString& subCaption)
        : m_itemCount(itemCount), m_caption(caption), m_subCaption(subCaption)
    {
    }
    const TWideString& getCaption() const override { return m_caption; }
    const TWideString& getSubCaption() const override { return m_subCaption; }
    int64_t getItemCount() const override { return m_itemCount; }

    int64_t m_first { -1 };
    int64_t m_last { -1 };
    int64_t m_itemCount { 0 };
    TWideString m_caption;
    TWideString m_subCaption;
};

// The selected rows sorted by group. The map finds a group's entry; m_order keeps the order in
// which the groups first appeared, which an unordered map does not. Both are filled and cleared
// together, so the lookup in at() finds its key.
class tgroupselectindexsimpl : public GroupListView::TSelectedIndexs {
public:
    int count() const override { return static_cast<int>(m_order.size()); }
    const GroupListView::tGroupSelection* at(int i) const override
    {
        if (i < 0 || i >= count())
            return nullptr;
        // Points into the map: adding further groups leaves it valid, clear() does not.
        return &m_map.at(m_order[static_cast<size_t>(i)]);
    }
    int totalCount() const override
    {
        int n = 0;
        for (const auto& entry : m_map)
            n += entry.second.items.count();
        return n;
    }
    void clear()
    {
        m_map.clear();
        m_order.clear();
    }
    void add(int64_t group, int64_t item)
    {
        auto it = m_map.find(group);
        if (it == m_map.end()) {
            GroupListView::tGroupSelection entry;
            entry.group = group;
            entry.items.add(item);
            m_map.emplace(group, std::move(entry));
            m_order.push_back(group);
            return;
        }
        it->second.items.add(item);
    }

private:
    std::unordered_map<int64_t, GroupListView::tGroupSelection> m_map;
    std::vector<int64_t> m_order;
};

} // namespace

struct tgrouplistviewimpl {
    // The answer of locateItem. A null group means that no group holds the row, and the other
    // fields then keep their defaults.
    struct tLocation {
        GroupItemObjectImpl* group { nullptr };
        bool header { false };
        int64_t groupIndex { -1 };
        int64_t first { -1 };
        int64_t item { -1 };
    };

    explicit tgrouplistviewimpl(GroupListView* list) : m_owner(list) {}

    // Binary search on the groups' first rows: the last group starting at or
    // before f holds it when f is not past its last row.
    tLocation locateItem(int64_t flat) const
    {
        tLocation at;
        if (flat < 0 || m_groups.empty())
            return at;
        // Finds the first group starting after the row, so the one before it is the candidate.
        // With groups of 2 and 3 items the ranges are 0 to 2 and 3 to 6: row 4 finds the end,
        // steps back to the second group and becomes its item 0.
        auto it = std::upper_bound(m_groups.begin(), m_groups.end(), flat,
            [](int64_t f, const GroupItemObjectImpl& g) { return f < g.m_first; });
        if (it == m_groups.begin())
            return at;
        --it;
        // Turns away a group not laid out yet and rows past the last one, such as 7 in that
        // example.
        if (it->m_first < 0 || flat > it->m_last)
            return at;
        // The cast is needed because this method is const. The pointer goes into the vector, so it
        // must not be kept across a call that adds or clears groups.
        at.group = const_cast<GroupItemObjectImpl*>(&*it);
        at.header = flat == it->m_first;
        at.groupIndex = it - m_groups.begin();
        at.first = it->m_first;
        // Gives -1 for the header row itself, which the callers use as the header's item index.
        at.item = flat - it->m_first - 1;
        return at;
    }

    void updateitems()
    {
        MLOG_SCOPE(19, kGroupTag, "updateitems");
        // Cleared before the list is told, so a rebuildIfPending reached from setItemsCount does
        // not start a second rebuild.
        m_updatePending = false;
        int64_t count = 0;
        for (GroupItemObjectImpl& group : m_groups) {
            group.m_first = count;
            // The header is the extra row: 2 items starting at row 0 end at row 2 and the next
            // group starts at 3. An empty group takes just its header.
            group.m_last = count + group.m_itemCount;
            count += group.m_itemCount + 1;
        }
        // The sum is kept in 64 bits, but the list counts in int, so a larger total is capped at
        // 0x7fffffff rather than wrapping to a negative count.
        const int rows = count > 0x7fffffff ? 0x7fffffff : static_cast<int>(count);
        // The flags are the ones last given to clearGroups, or 0 before that.
        m_owner->setItemsCount(rows, static_cast<unsigned>(m_itemsCountFlags));
    }

    // Tells headers by the pointer's identity, so it knows just the views that onCreateItemView
    // recorded.
    bool isHeaderView(View* view) const
    {
        return std::find(m_headerViews.begin(), m_headerViews.end(), view) != m_headerViews.end();
    }

    GroupListView* m_owner { nullptr };
    TAnsiString m_groupDefaultView;
    int m_itemsCountFlags { 0 };
    std::vector<GroupItemObjectImpl> m_groups;
    GroupListView::tOnGetGroupData m_onGetGroupData;
    GroupListView::tOnGetItemData m_onGetItemData;
    GroupListView::tOnCreateGroupHeaderView m_onCreateGroupHeaderView;
    GroupListView::tOnCreateItemView m_onCreateItemView;
    GroupListView::tOnBindGroupHeader m_onBindGroupHeader;
    GroupListView::tOnBindItemView m_onBindItemView;
    GroupListView::tOnBindGroupHeaderAfter m_onBindGroupHeaderAfter;
    GroupListView::tOnItemClick m_onItemClick;
    // True from the first addGroup until the rebuild, so that further groups added meanwhile post
    // nothing.
    bool m_updatePending { false };
    // Heading views this list made, while they live. No reference: the list's
    // view cache drops headings it has no room for, and a reference here would
    // keep every dropped one alive for the life of the list.
    std::vector<View*> m_headerViews;
    // The storage behind getSelectedIndexs, refilled by each call.
    tgroupselectindexsimpl m_selection;
};

// The base gets no context, so that initWithResContext runs once m_group exists:
// onInitPropertyList hands out the address of a field in it. A virtual call made from the base
// constructor would not reach this class's overrides either.
GroupListView::GroupListView(ResContext* context) : ListView(nullptr)
{
    m_group = new tgrouplistviewimpl(this);
    if (context) {
        initWithResContext(context);
        listImpl()->buildItemColors(context);
    }
}

GroupListView::~GroupListView()
{
    // The rows go with the list first: nothing is asked of the groups after.
    clearItems(false);
    listImpl()->releaseWorkingViews();
    listImpl()->deleteCache();
    // A heading may outlive the list if someone else holds it. Its notification captured m_group,
    // so it has to be taken off before m_group is deleted.
    for (View* view : m_group->m_headerViews)
        view->unregisterNotifyById("vwd", "glstv.cachev");
    m_group->m_headerViews.clear();
    delete m_group;
    m_group = nullptr;
}

std::vector<TAnsiString> GroupListView::getDefaultStyleNames()
{
    return { TAnsiString("kelm:viewStyle"), TAnsiString("kelm:ListViewStyle"), TAnsiString("kelm:GroupListViewStyle") };
}

void GroupListView::onInitPropertyList(PropertyList* list)
{
    // The property is bound to the field's address, so m_group must stay in place while the list
    // uses it. The flag keeps it from being added again once declared.
    if (!m_groupPropertiesDeclared)
        list->addProperty("groupDefaultView", PROPTYPE_STRING, &m_group->m_groupDefaultView, tAttrValue(), nullptr,
            PROPFLAG_PLAIN);
    ListView::onInitPropertyList(list);
}

void GroupListView::onPropertiesDeclared()
{
    ListView::onPropertiesDeclared();
    m_groupPropertiesDeclared = true;
}

bool GroupListView::arePropertiesDeclared()
{
    return m_groupPropertiesDeclared && ListView::arePropertiesDeclared();
}

// ---- Groups.

void GroupListView::addGroup(int64_t itemCount, const TWideString& caption, const TWideString& subCaption)
{
    // A negative count is taken as 0, which leaves a group with a header and no items.
    m_group->m_groups.emplace_back(std::max<int64_t>(0, itemCount), caption, subCaption);
    if (m_group->m_updatePending)
        return;
    m_group->m_updatePending = true;
    const int posted = postRunnable(
        [this]() {
            // rebuildIfPending may have done the work between the posting and this run.
            if (!m_group->m_updatePending) {
                MLOG(20, kGroupTag, "updateitems is already called.");
                return;
            }
            m_group->updateitems();
        },
        "grouplistview.updateitems");
    // Nothing will run it later: the next selection call or rebuildIfPending does.
    (void)posted;
}

void GroupListView::clearGroups(int flags)
{
    // Kept for later rebuilds too, not just for this clearing.
    m_group->m_itemsCountFlags = flags;
    // A rebuild already posted stays pending and will lay out whatever groups have been added by
    // then.
    m_group->m_groups.clear();
    clearItems(true);
}

void GroupListView::rebuildIfPending()
{
    // Does the posted work early, for callers that need row numbers in the same turn; the posted
    // run then finds nothing to do.
    if (m_group->m_updatePending)
        m_group->updateitems();
}

int GroupListView::getGroupCount() const
{
    return static_cast<int>(m_group->m_groups.size());
}

const GroupItemObject* GroupListView::getGroup(int group) const
{
    if (group < 0 || group >= getGroupCount())
        return nullptr;
    // Points into the vector, so it holds until groups are added or cleared.
    return &m_group->m_groups[static_cast<size_t>(group)];
}

GroupListView::tLocated GroupListView::locate(int64_t flat)
{
    // Uses the ranges of the last rebuild and does not force a new one.
    const tgrouplistviewimpl::tLocation at = m_group->locateItem(flat);
    tLocated result;
    if (!at.group)
        return result;
    result.group = at.groupIndex;
    result.item = at.header ? -1 : at.item;
    return result;
}

int GroupListView::flatIndexOf(int64_t group, int64_t item)
{
    if (group < 0 || group >= getGroupCount())
        return -1;
    const GroupItemObjectImpl& g = m_group->m_groups[static_cast<size_t>(group)];
    // Item -1 is accepted and means the header. For a group starting at row 3 with 3 items, -1
    // gives 3 and 2 gives 6, while 3 is refused.
    if (g.m_first < 0 || item < -1 || item >= g.m_itemCount)
        return -1;
    return static_cast<int>(g.m_first + 1 + item);
}

// ---- Selection per group.

GroupListView::tLocated GroupListView::getGroupSelectIndex()
{
    const int current = ListView::getSelectIndex();
    // No selection gives the default result; a selected header gives its group with item -1.
    if (current < 0)
        return tLocated {};
    return locate(current);
}

void GroupListView::setSelectIndex(const tLocated& at)
{
    // A header cannot be selected this way: item -1 falls through to the end and clears the
    // selection, as does an item that does not exist.
    if (at.group >= 0 && at.item >= 0) {
        rebuildIfPending();
        // An item past its group's items would select a row of a later group.
        const int flat = flatIndexOf(at.group, at.item);
        if (flat >= 0) {
            ListView::setSelectIndex(flat, true);
            return;
        }
        MLOG(MLOG_ERROR, kGroupTag, "GroupListView::setSelectIndex,{%lld,%lld} is not an item of the groups",
            static_cast<long long>(at.group), static_cast<long long>(at.item));
    }
    ListView::setSelectIndex(-1, true);
}

const GroupListView::TSelectedIndexs* GroupListView::getSelectedIndexs()
{
    // The result is the list's own and is overwritten by the next call, so callers copy what they
    // want to keep.
    tgroupselectindexsimpl& selection = m_group->m_selection;
    selection.clear();
    const TIndexList rows = getSelectIndexs();
    for (int64_t row : rows.values()) {
        const tgrouplistviewimpl::tLocation at = m_group->locateItem(row);
        // Rows that no group holds are left out.
        if (!at.group)
            continue;
        selection.add(at.groupIndex, at.header ? -1 : at.item);
    }
    return &selection;
}

void GroupListView::setSelectedIndexs(const tGroupSelection* entries, int count)
{
    rebuildIfPending();
    TIndexList rows;
    // A null array gives no rows, and the empty list is still passed on below. Wrong groups and
    // items are skipped one by one, so the rest of the selection is still set.
    for (int i = 0; entries && i < count; ++i) {
        const tGroupSelection& entry = entries[i];
        if (entry.group < 0 || entry.group >= getGroupCount()) {
            ZASSERT_AT("kelm::GroupListView::setSelectedIndexs");
            continue;
        }
        for (int64_t item : entry.items.values()) {
            // Unlike setSelectIndex, this lets item -1 through, as the group's header row.
            const int flat = flatIndexOf(entry.group, item);
            if (flat < 0) {
                MLOG(MLOG_ERROR, kGroupTag, "GroupListView::setSelectedIndexs,item %lld is not in group %lld",
                    static_cast<long long>(item), static_cast<long long>(entry.group));
                continue;
            }
            rows.add(flat);
        }
    }
    ListView::setSelectIndexs(rows);
}

void* GroupListView::getItemData(int64_t group, int64_t item)
{
    // The callback takes the place of the virtual groupItemData, so an override is not asked while
    // one is set.
    if (m_group->m_onGetItemData)
        return m_group->m_onGetItemData(this, group, item);
    return groupItemData(group, item);
}

// ---- The list's operations.

void GroupListView::onItemClick(View* view, int index, int flags)
{
    const tgrouplistviewimpl::tLocation at = m_group->locateItem(index);
    if (!at.group) {
        MLOG(MLOG_ERROR, kGroupTag, "GroupListView::onItemClick:invalid index:%d", index);
        return;
    }
    // The callback gets -1 as the item for a header, and the flat row as well.
    if (m_group->m_onItemClick)
        m_group->m_onItemClick(this, view, static_cast<int>(at.groupIndex), at.header ? -1 : static_cast<int>(at.item),
            index, flags);
}

void* GroupListView::itemData(int index)
{
    const tgrouplistviewimpl::tLocation at = m_group->locateItem(index);
    if (!at.group)
        return nullptr;
    // Headers ask for the group's data; items go through getItemData, so both ways of asking give
    // the same answer.
    if (at.header)
        return m_group->m_onGetGroupData ? m_group->m_onGetGroupData(this, static_cast<int>(at.groupIndex))
                                         : groupData(static_cast<int>(at.groupIndex));
    return getItemData(at.groupIndex, at.item);
}

void GroupListView::onBindItemView(View* view, int index, tBindItemType type)
{
    const tgrouplistviewimpl::tLocation at = m_group->locateItem(index);
    if (!at.group)
        return;
    const int group = static_cast<int>(at.groupIndex);
    // For item rows the callback replaces the virtual method, and none of the header work below
    // applies.
    if (!at.header) {
        if (m_group->m_onBindItemView)
            m_group->m_onBindItemView(this, view, group, static_cast<int>(at.item), index, type);
        else
            onBindGroupItemView(view, group, static_cast<int>(at.item), type);
        return;
    }
    // A heading may lack either view, so the lookups are made quiet. The former setting is put
    // back rather than simply switched off, as the caller may have had it on.
    const bool quiet = quietLookup();
    setQuietLookup(true);
    View* title = view->findViewByName("title", true);
    View* caption = view->findViewByName("caption", true);
    setQuietLookup(quiet);
    if (title)
        title->setText(at.group->m_caption);
    // Heading views are reused, so the caption has to be shown again explicitly: the last group
    // bound to this view may have had no sub-caption and hidden it.
    if (caption) {
        if (at.group->m_subCaption.isEmpty())
            caption->hide();
        else
            caption->show();
        caption->setText(at.group->m_subCaption);
    }
    // Runs after the captions are set, so a handler can overwrite them. The "after" callback comes
    // last and is called whether the callback or the virtual method did the binding.
    if (m_group->m_onBindGroupHeader)
        m_group->m_onBindGroupHeader(this, view, group, type);
    else
        onBindGroupHeader(view, group, type);
    if (m_group->m_onBindGroupHeaderAfter)
        m_group->m_onBindGroupHeaderAfter(this, view, group, index, type);
}

View* GroupListView::onCreateItemView(int index)
{
    const tgrouplistviewimpl::tLocation at = m_group->locateItem(index);
    if (!at.group)
        return nullptr;
    const int group = static_cast<int>(at.groupIndex);
    if (!at.header) {
        // A callback may return null to leave a single row to the virtual method.
        View* view = m_group->m_onCreateItemView ? m_group->m_onCreateItemView(this, group, static_cast<int>(at.item))
                                                 : nullptr;
        if (!view)
            view = onCreateGroupItemView(group, static_cast<int>(at.item));
        return view;
    }
    View* view = m_group->m_onCreateGroupHeaderView ? m_group->m_onCreateGroupHeaderView(this, group) : nullptr;
    if (!view)
        view = onCreateGroupHeaderView(group);
    // Null is not recorded, so m_headerViews holds real views.
    if (!view)
        return nullptr;
    // Recorded here, whoever made the view, because canReuseView tells headings from items by this
    // list.
    m_group->m_headerViews.push_back(view);
    tgrouplistviewimpl* group_ = m_group;
    view->registerNotify(
        "vwd",
        [group_](View* gone, int64_t) {
            // Takes the pointer out when the view goes. Otherwise a later item view created at the
            // same address would pass for a heading.
            auto& views = group_->m_headerViews;
            auto it = std::find(views.begin(), views.end(), gone);
            if (it != views.end())
                views.erase(it);
        },
        "glstv.cachev");
    return view;
}

View* GroupListView::onCreateGroupHeaderView(int group)
{
    (void)group;
    // Without a layout name there is no default heading, and the row's creation then answers null.
    if (m_group->m_groupDefaultView.isEmpty())
        return nullptr;
    Component* made = Component::inflateFrom(m_group->m_groupDefaultView.c_str(), getResContext(), nullptr);
    if (!made)
        return nullptr;
    // Checked before the static_cast below, which would not notice another kind of component.
    if (!made->isKindOf(CLASSID_VIEW)) {
        made->addRef();
        made->release();
        return nullptr;
    }
    return static_cast<View*>(made);
}

bool GroupListView::canReuseView(View* view, int index)
{
    const tgrouplistviewimpl::tLocation at = m_group->locateItem(index);
    if (!at.group)
        return false;
    // Headings serve header rows and item views serve item rows. Mixing them would bind a group's
    // captions into an item's view, or an item's data into a heading.
    return m_group->isHeaderView(view) == at.header;
}

// ---- Callback setters.

void GroupListView::setOnGetItemData(tOnGetItemData callback)
{
    // An empty function brings back the virtual groupItemData; the setters for creating, binding
    // and group data return to their virtual methods in the same way.
    m_group->m_onGetItemData = std::move(callback);
}

void GroupListView::setOnCreateItemView(tOnCreateItemView callback)
{
    m_group->m_onCreateItemView = std::move(callback);
}

void GroupListView::setOnBindItemView(tOnBindItemView callback)
{
    m_group->m_onBindItemView = std::move(callback);
}

void GroupListView::setOnItemClick(tOnItemClick callback)
{
    // There is no virtual method to fall back on here: without a callback a click on a row does
    // nothing more.
    m_group->m_onItemClick = std::move(callback);
}

void GroupListView::setOnCreateGroupHeaderView(tOnCreateGroupHeaderView callback)
{
    m_group->m_onCreateGroupHeaderView = std::move(callback);
}

void GroupListView::setOnBindGroupHeader(tOnBindGroupHeader callback)
{
    m_group->m_onBindGroupHeader = std::move(callback);
}

void GroupListView::setOnGetGroupData(tOnGetGroupData callback)
{
    m_group->m_onGetGroupData = std::move(callback);
}

void GroupListView::setOnBindGroupHeaderAfter(tOnBindGroupHeaderAfter callback)
{
    // Runs in addition to the header binding, not in its place, and also receives the flat row.
    m_group->m_onBindGroupHeaderAfter = std::move(callback);
}

} // namespace kelm
