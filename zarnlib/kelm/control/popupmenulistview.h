#pragma once
// The list inside every popup menu: a rich list whose rows are built from
// counted item records, each row with its view (no recycling). Records come
// from the menu's `Item` elements or from code; rows are built from them when
// first needed. A caption of exactly "-" makes a separator row; images and
// check marks share one left column (rows without one keep the place with a
// transparent placeholder, so captions line up); an item with a sub-menu
// shows an indicator at the right and opens a sub-menu of its sub-items after
// the pointer rested on it for 500 ms. UI thread only; log tag
// "kl.popupmenu".

#include <functional>
#include <vector>
#include "kelm/control/richlistview.h"
#include "kelm/resource/component.h"

namespace kelm {

class PopupMenu;
class tPopupMenuItemBuilder;
struct tpopupmenuListViewData;

// One menu item; m_items, builders and a parent item's sub-items hold
// references.
class tPopupMenuItemDatas : public Component {
public:
    tPopupMenuItemDatas() = default;
    ~tPopupMenuItemDatas() override;

    const char* className() const override { return "tPopupMenuItemDatas"; }
    // "caption", "image", "visible", "enable", "checked", "imageWidth",
    // "imageHeight"; "id" and "name" are left to the row view.
    void onInitPropertyList(PropertyList* list) override;

    // A copy of the values (no layout node, no sub-items), holding a
    // reference for the caller.
    tPopupMenuItemDatas* copyValues() const;
    void setImage(Drawable* drawable);
    bool hasSubMenu() const { return !subMenu.isEmpty() || (subItems && !subItems->empty()); }
    bool hasSubItems() const { return subItems && !subItems->empty(); }
    // A new sub-item record appended to subItems (made when null).
    tPopupMenuItemDatas* appendSubItem();

    bool checked { false };
    bool visible { true };
    bool enable { true };
    Drawable* image { nullptr };   // counted
    TWideString caption;
    int imageWidth { 0 };
    int imageHeight { 0 };
    void* data { nullptr };
    int tag { 0 };
    // Owned handle on the `Item` element (it keeps the layout's document).
    XmlNode* layoutNode { nullptr };
    TAnsiString subMenu;
    std::vector<tPopupMenuItemDatas*>* subItems { nullptr };   // owned vector of counted records
};

// Adjusts one item (and its row, when it has one). A builder is reused: it
// stays valid until the next item is added to the same owner.
class tPopupMenuItemBuilder {
public:
    virtual ~tPopupMenuItemBuilder() = default;

    virtual tPopupMenuItemBuilder* setVisible(bool visible) = 0;
    virtual bool isVisible() = 0;
    virtual tPopupMenuItemBuilder* setChecked(bool checked) = 0;
    virtual bool isChecked() = 0;
    virtual tPopupMenuItemBuilder* setEnable(bool enable) = 0;
    virtual bool isEnable() = 0;
    virtual tPopupMenuItemBuilder* setCaption(const TWideString& caption) = 0;
    virtual TWideString getCaption() = 0;
    virtual tPopupMenuItemBuilder* setData(void* data) = 0;
    virtual tPopupMenuItemBuilder* set(const TWideString& caption, Drawable* image, bool checked, bool enable,
        bool visible, int tag) = 0;
    virtual tPopupMenuItemBuilder* addSubItem(const TWideString& caption, Drawable* image = nullptr,
        bool checked = false, bool enable = true, bool visible = true, int tag = 0) = 0;
    virtual tPopupMenuItemBuilder* setSubMenu(const TAnsiString& subMenu) = 0;
    virtual tRichListViewItemBuilder* getRowBuilder() = 0;
};

class PopupMenuListView : public RichListView {
public:
    explicit PopupMenuListView(ResContext* context = nullptr);
    ~PopupMenuListView() override;

    // Keeps RichListView's class id and name.
    void onDidXmlLoaded(tparseResult childrenResult) override;
    void onAfterLoad() override;
    void onInitPropertyList(PropertyList* list) override;
    void onPropertiesDeclared() override;
    bool arePropertiesDeclared() override;
    bool onSaveSubNodes(XmlNode* element) override;
    bool onMessage(Message& message) override;
    void onDidAttachWindow(View* window) override;
    void onDidVisibleChanged() override;
    std::vector<TAnsiString> getDefaultStyleNames() override;
    bool applyItemStyle(View* row, int index, const tRichListViewItemStyle& style) override;

    // Builds the rows from the records when records were added from a
    // layout since the last build.
    void ensureItemViews();
    void setHasLeftImages(bool on);
    // On when some row's "L" (shown or hidden) has a left drawable other
    // than the placeholder.
    void updateHasLeftImages();
    // A sub-menu this list opened has hidden.
    void onChildMenuHide();
    // The list's part of PopupMenu::addItem.
    tPopupMenuItemBuilder* appendItem(const TWideString& caption, Drawable* image, bool checked, int tag);
    // A record from an `Item` element, built into a row on the next use.
    void addLayoutItem(XmlNode* element);

    int getItemCount() const;
    tPopupMenuItemDatas* getItem(int index) const;
    // The item whose sub-menu is open (-1), its list, the row under the
    // pointer and, for a sub-menu's list, the list that opened it.
    int getOpenSubIndex() const;
    PopupMenuListView* getOpenSubList() const;
    int getHoverIndex() const;
    PopupMenuListView* getCaller() const;
    bool hasLeftImages() const;
    bool hasSubMenus() const;
    Drawable* getPlaceholder() const;
    bool isContextApplied() const;
    void setContextApplied(bool applied);
    tpopupmenuListViewData* menuData() const { return m_data; }

private:
    friend struct tpopupmenuListViewData;
    friend class PopupMenu;
    bool m_menuPropertiesDeclared { false };
    tpopupmenuListViewData* m_data { nullptr };
};

} // namespace kelm
