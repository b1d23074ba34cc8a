#pragma once
// Groups of choices: `ButtonGroup` keeps at most one of its push buttons
// down and fires "bd" with each button that went down or up; `TabBar` is a
// button group that tracks the index of its down button, fires "tbc" with
// it and drives a linked `PageGroup`, which shows exactly one of its
// children (its pages) and fires "tpc" with the page shown. UI thread only.

#include "kelm/view/stacklayout.h"

namespace kelm {

class PageGroup;
class PushButton;

class ButtonGroup : public StackLayout {
public:
    // A vertical stack until an "orientation" attribute says otherwise.
    explicit ButtonGroup(ResContext* context = nullptr);
    ~ButtonGroup() override;

    int classId() const override { return CLASSID_BUTTONGROUP; }
    const char* className() const override { return "ButtonGroup"; }

    void onPropertiesDeclared() override;
    bool arePropertiesDeclared() override;
    std::vector<TAnsiString> getDefaultStyleNames() override;
    // After a button of the group went down or up.
    virtual void onButtonDown(PushButton* button) { (void)button; }

    // Puts the button down and every other push button of the group up.
    static void checkButton(ButtonGroup* group, PushButton* button);
    // The first down push button of the group, not looking into nested groups.
    PushButton* getDownButton();

private:
    bool m_groupPropertiesDeclared { false };
};

class TabBar : public ButtonGroup {
public:
    explicit TabBar(ResContext* context = nullptr);
    ~TabBar() override;

    int classId() const override { return CLASSID_TABBAR; }
    const char* className() const override { return "TabBar"; }

    void onDidXmlLoaded(tparseResult childrenResult) override;
    void onInitPropertyList(PropertyList* list) override;
    void onPropertiesDeclared() override;
    bool arePropertiesDeclared() override;
    void addChild(View* child, int index = -1) override;
    void removeChild(View* child) override;
    void onDidAttachWindow(View* window) override;
    std::vector<TAnsiString> getDefaultStyleNames() override;
    void onButtonDown(PushButton* button) override;

    // Checks the child at that position (when it is a push button), fires
    // "tbc" and turns the linked page group to the same index.
    virtual void setTabIndex(int index);
    int getTabIndex() const { return m_tabIndex; }
    // The linked page group while it exists in the bar's window, else null.
    PageGroup* getPageGroup() const;
    void setPageGroup(PageGroup* pageGroup);

private:
    void setTabIndex(int index, bool fromButton);
    // The index of the first down push button among all children (-1: none).
    void resync(bool fromButton);
    // Finds the page group by name in the window; while the window is still
    // loading (and waitForWindow) once it has loaded.
    void linkPageGroupByName(bool waitForWindow);

    bool m_tabPropertiesDeclared { false };
    // The page group is found again by its id: it may be destroyed first.
    int m_pageGroupId { 0 };
    TAnsiString m_pageGroupName;
    int m_tabIndex { -1 };
    bool m_selecting { false };
};

class PageGroup : public StackLayout {
public:
    // A row without scroll bars.
    explicit PageGroup(ResContext* context = nullptr);
    ~PageGroup() override;

    int classId() const override { return CLASSID_PAGEGROUP; }
    const char* className() const override { return "PageGroup"; }

    void onDidXmlLoaded(tparseResult childrenResult) override;
    void onInitPropertyList(PropertyList* list) override;
    void onPropertiesDeclared() override;
    bool arePropertiesDeclared() override;
    // Below 0 means none. Shows that child, hides the others, fires "tpc"
    // with the page shown (null for none or past the last page).
    virtual void setActiveIndex(int index);
    int getActiveIndex() const { return m_activeIndex; }

private:
    void showByIndex();

    bool m_pagePropertiesDeclared { false };
    int m_activeIndex { -1 };
};

} // namespace kelm
