#pragma once
// The combo box: a button that shows one text and, when clicked, opens a
// floating list of choices under itself; choosing an item copies the item's
// text into the combo box and closes the list. The choices come from "Item"
// elements inside an "items" child of the combo box, or the list is another
// view of the window named by "dropView". The combo box watches its window's
// messages through the window's message filter (passing each on to the
// filter it found) and takes that filter out again when it leaves the window
// or goes. UI thread only.

#include "kelm/control/button.h"

namespace kelm {

class ListView;
struct tcomboboximpl;

class ComboBox : public Button {
public:
    enum tComboboxStyle : int {
        COMBOBOX_NORMAL = 0,     // "normal"
        COMBOBOX_DROPLIST = 1,   // "dropList"
    };

    explicit ComboBox(ResContext* context = nullptr);
    ~ComboBox() override;

    int classId() const override { return CLASSID_COMBOBOX; }
    const char* className() const override { return "ComboBox"; }
    tparseResult onInitWithSubNode(XmlNode* element, ResContext* context) override;
    void onDidXmlLoaded(tparseResult childrenResult) override;
    void onInitPropertyList(PropertyList* list) override;
    void onPropertiesDeclared() override;
    bool arePropertiesDeclared() override;
    void dumpResourceTree() override;
    // Opens the drop list; neither the button's drop view nor a click runs.
    bool onClickBefore(uint32_t keyFlags, int x, int y) override;
    void onDrawText(Canvas& canvas) override;
    RectInt measureContentSize(const tMeasureSpec& width) override;
    bool onResContextChanged() override;
    // An open list follows the combo box.
    void onDidRectChanged(const RectInt& previous) override;
    void onDidAttachWindow(View* window) override;
    void onWillDetachWindow(View* window) override;
    std::vector<TAnsiString> getDefaultStyleNames() override;

    // Shows the text of the list's item and keeps the index; nothing when
    // the index is the kept one or there is no list.
    void selectIndex(int index);
    int getIndex() const;
    int getComboboxStyle() const;
    // The list by "dropView" name, else the list in use by id; null when none.
    View* getDropView();
    // The list built from "Item" elements, or null.
    ListView* getItemsList() const;
    // Opens the drop list as a click does.
    void openDropList();
    bool isDropListOpen();

    tcomboboximpl* comboImpl() const { return m_combo; }

private:
    bool m_comboPropertiesDeclared { false };
    tcomboboximpl* m_combo { nullptr };
};

} // namespace kelm
