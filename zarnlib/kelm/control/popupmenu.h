#pragma once
// The framework's context menu and drop-down list: a small window of its own
// (a control window of kind 4, owned by the window that holds it) with one
// PopupMenuListView whose rows are the items. It is opened by placing it
// (setPosition, in the coordinates of the window that holds it) and showing
// it; a click on an item reaches the owner window as a click on the menu
// view with the item index as the auxiliary value, then the menu hides. It
// also hides when its platform window loses the keyboard focus, unless one
// of its sub-menus is open. UI thread only; log tag "kl.popupmenu".

#include <functional>
#include "kelm/control/popupmenulistview.h"
#include "kelm/window/controlwindow.h"
#include "zarn_common/tnotifytmp.h"

namespace kelm {

struct tpopupmenuimpl;

class PopupMenu : public ControlWindow {
public:
    // True keeps the menu closed.
    using tOnShowBefore = std::function<bool(PopupMenu* menu, const PointInt& position)>;
    // (menu, row view, item index, click flags); true hides the menu.
    using tOnItemClickNotify = zarn::tNotifyTmp<bool, PopupMenu*, View*, int, int>;

    explicit PopupMenu(ResContext* context = nullptr);
    ~PopupMenu() override;

    int classId() const override { return CLASSID_POPUPMENU; }
    const char* className() const override { return "PopupMenu"; }

    // "item" children become records; one "PopupMenuListView" child
    // configures the menu's list.
    tparseResult onInitWithSubNode(XmlNode* element, ResContext* context) override;
    tparseResult onWillLoadXMLNode(XmlNode* element, ResContext* context) override;
    void onDidXmlLoaded(tparseResult childrenResult) override;
    void dumpResourceTree() override;
    bool onSaveSubNodes(XmlNode* element) override;
    void show() override;
    bool onMessage(Message& message) override;
    void onDidVisibleChanged() override;
    void onDidLayoutParamsChanged(bool sizeChanged) override;
    // The menu's own platform window is its canvas: its view stays at that
    // window's origin wherever the view holding it lays it out; its place
    // on the screen comes from its position (left and top).
    void onDidRectChanged(const RectInt& previous) override;
    std::vector<TAnsiString> getDefaultStyleNames() override;
    void onWinKillFocus() override;
    // Leaving its owner (the owner closes, or the menu is removed) ends the
    // menu's platform window, which holds the menu.
    void onWillDetachWindow(View* window) override;

    // Hides the menu.
    virtual void onItemClick(View* row, int index, int flags);

    // The builder (the list's one) now on the new item.
    tPopupMenuItemBuilder* addItem(const TWideString& caption, Drawable* image = nullptr, bool checked = false,
        int tag = 0);
    // The index of the row of that name, -1 when none.
    int getItemIndex(const char* name);
    void setItemVisible(int index, bool visible);
    void setItemEnable(int index, bool enable);
    TWideString getItemCaption(int index);
    void setOnShowBefore(tOnShowBefore callback);
    // Takes ownership; null removes the handler.
    void setOnItemClick(tOnItemClickNotify* notify);
    void setOnItemClick(std::function<bool(PopupMenu* menu, View* row, int index, int flags)> callback);
    PopupMenuListView* getListView() const;

private:
    void handleItemClick(View* row, int index, int flags);
    // The menu's size limits become its list's.
    void copyLimitsToList();

    tpopupmenuimpl* m_menu { nullptr };
};

} // namespace kelm
