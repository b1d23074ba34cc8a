#pragma once
// A list whose rows are arranged in groups: every group is one header row
// followed by its item rows, all in one flat run of list rows. The list works
// on flat row indexes; the group list keeps the group table, maps flat
// indexes to (group, item) and back, makes and binds different views for
// header and item rows (never recycling one kind into the other), and
// reports the selection per group. Groups added in one turn of the UI loop
// cost one rebuild. UI thread only.

#include <cstdint>
#include <functional>
#include "kelm/control/listview.h"

namespace kelm {

struct tgrouplistviewimpl;

class GroupItemObject {
public:
    virtual ~GroupItemObject() = default;
    virtual const TWideString& getCaption() const = 0;
    virtual const TWideString& getSubCaption() const = 0;
    virtual int64_t getItemCount() const = 0;
};

class GroupListView : public ListView {
public:
    // One group's selected items; item -1 stands for the group's header row.
    struct tGroupSelection {
        int64_t group { -1 };
        TIndexList items;
    };

    class TSelectedIndexs {
    public:
        virtual ~TSelectedIndexs() = default;
        // Groups with selected rows, in the order they were first met.
        virtual int count() const = 0;
        virtual const tGroupSelection* at(int i) const = 0;
        virtual int totalCount() const = 0;
    };

    struct tLocated {
        int64_t group { -1 };
        int64_t item { -1 };   // -1: the header row
    };

    using tOnGetGroupData = std::function<void*(GroupListView* list, int group)>;
    using tOnGetItemData = std::function<void*(GroupListView* list, int64_t group, int64_t item)>;
    using tOnCreateGroupHeaderView = std::function<View*(GroupListView* list, int group)>;
    using tOnCreateItemView = std::function<View*(GroupListView* list, int group, int item)>;
    using tOnBindGroupHeader = std::function<void(GroupListView* list, View* view, int group, tBindItemType type)>;
    using tOnBindItemView
        = std::function<void(GroupListView* list, View* view, int group, int item, int flat, tBindItemType type)>;
    using tOnBindGroupHeaderAfter
        = std::function<void(GroupListView* list, View* view, int group, int flat, tBindItemType type)>;
    using tOnItemClick
        = std::function<void(GroupListView* list, View* view, int group, int item, int64_t flat, int flags)>;

    explicit GroupListView(ResContext* context = nullptr);
    ~GroupListView() override;

    int classId() const override { return CLASSID_GROUPLISTVIEW; }
    const char* className() const override { return "GroupListView"; }
    void onInitPropertyList(PropertyList* list) override;
    void onPropertiesDeclared() override;
    bool arePropertiesDeclared() override;
    std::vector<TAnsiString> getDefaultStyleNames() override;

    // ---- Groups.
    void addGroup(int64_t itemCount, const TWideString& caption, const TWideString& subCaption);
    // flags go to setItemsCount at the next rebuild.
    void clearGroups(int flags);
    int getGroupCount() const;
    const GroupItemObject* getGroup(int group) const;
    // The flat row of {group, item}; -1 outside the groups.
    int flatIndexOf(int64_t group, int64_t item);
    // {group, item} of a flat row; item -1 for a header row, group -1 outside.
    tLocated locate(int64_t flat);
    // Runs a pending rebuild now.
    void rebuildIfPending();

    // ---- Selection per group (the flat forms stay available).
    using ListView::getItemData;
    using ListView::getSelectIndex;
    using ListView::setSelectIndex;
    tLocated getGroupSelectIndex();
    void setSelectIndex(const tLocated& at);
    const TSelectedIndexs* getSelectedIndexs();
    void setSelectedIndexs(const tGroupSelection* entries, int count);

    void* getItemData(int64_t group, int64_t item);

    // ---- Callback setters.
    void setOnGetItemData(tOnGetItemData callback);
    void setOnCreateItemView(tOnCreateItemView callback);
    void setOnBindItemView(tOnBindItemView callback);
    void setOnItemClick(tOnItemClick callback);
    void setOnCreateGroupHeaderView(tOnCreateGroupHeaderView callback);
    void setOnBindGroupHeader(tOnBindGroupHeader callback);
    void setOnGetGroupData(tOnGetGroupData callback);
    void setOnBindGroupHeaderAfter(tOnBindGroupHeaderAfter callback);

    // ---- Virtual operations of the group list.
    virtual void* groupData(int group) { (void)group; return nullptr; }
    virtual void* groupItemData(int64_t group, int64_t item) { (void)group; (void)item; return nullptr; }
    virtual void onBindGroupHeader(View* view, int group, tBindItemType type) { (void)view; (void)group; (void)type; }
    virtual void onBindGroupItemView(View* view, int group, int item, tBindItemType type)
    {
        (void)view;
        (void)group;
        (void)item;
        (void)type;
    }
    virtual View* onCreateGroupHeaderView(int group);
    virtual View* onCreateGroupItemView(int group, int item) { (void)group; (void)item; return nullptr; }

    // ---- ListView operations the group list answers.
    void onItemClick(View* view, int index, int flags) override;
    void* itemData(int index) override;
    void onBindItemView(View* view, int index, tBindItemType type) override;
    View* onCreateItemView(int index) override;
    bool canReuseView(View* view, int index) override;

    tgrouplistviewimpl* groupImpl() const { return m_group; }

private:
    bool m_groupPropertiesDeclared { false };
    tgrouplistviewimpl* m_group { nullptr };
};

} // namespace kelm
