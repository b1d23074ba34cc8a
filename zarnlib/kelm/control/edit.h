#pragma once
// The edit box: a view that edits its own text (UTF-16) in place, one line
// ("singleline") or several broken at line breaks and at the width; a
// blinking caret on a layer of its own, mouse, Shift and word selection, the
// clipboard keys (Ctrl+C, Ctrl+X, Ctrl+V; Ctrl+A selects all), a right-click
// menu, a read-only mode. Its private part is `teditImpl` (edit_impl.h).
//
// Text is never changed behind the user's back: control characters are not
// inserted (CR only in a multi-line edit), a paste into a single-line edit
// keeps its first line, and the caret and deletions step over whole
// surrogate pairs. A read-only edit changes nothing but its selection.
// UI thread only; log tag "kl.edit".

#include <functional>

#include "kelm/view/view.h"

namespace kelm {

class teditImpl;

class Edit : public View {
public:
    // The right-click menu's items, by their index in the menu file.
    enum tMenuItem : int {
        MENU_UNDO = 0,
        MENU_CUT = 2,
        MENU_COPY = 3,
        MENU_PASTE = 4,
        MENU_DELETE = 5,
        MENU_SELECT_ALL = 7,
    };

    explicit Edit(ResContext* context = nullptr);
    ~Edit() override;

    int classId() const override { return CLASSID_EDIT; }
    const char* className() const override { return "Edit"; }

    void onInitPropertyList(PropertyList* list) override;
    void onPropertiesDeclared() override;
    bool arePropertiesDeclared() override;
    // "clear" (any case) empties the text; other commands go to the view.
    bool doCommand(const char* command, const char* arg1 = nullptr, const char* arg2 = nullptr,
        const char* arg3 = nullptr, const char* arg4 = nullptr) override;
    // The cursor request over an enabled edit shows the I-beam.
    bool onMessage(Message& message) override;
    bool onMouseMove(uint32_t keyFlags, int x, int y) override;
    bool onMouseDown(uint32_t keyFlags, int x, int y) override;
    bool onClick(const PointInt& point, int64_t auxValue, uint32_t keyFlags) override;
    bool onDoubleClick(const PointInt& point, int64_t auxValue, uint32_t keyFlags) override;
    bool onKeyChar(const tKeyNotifyParams* key) override;
    bool onPaste() override;
    bool onKeyDown(const tKeyNotifyParams* key) override;
    void onSetFocus() override;
    void onKillFocus() override;
    void onThemeChanged() override;
    void onDrawText(Canvas& canvas) override;
    void onDidRectChanged(const RectInt& previous) override;
    void onDidScroll() override;
    void onDidTextChanged() override;
    void onDidCreateLayer() override;
    bool getCompositionRect(RectInt& rect) override;
    RectInt measureContentSize(const tMeasureSpec& width) override;
    RectInt getTextBoundsRect() override;
    RectInt getScrollContentBounds() override;
    std::vector<TAnsiString> getDefaultStyleNames() override;

    // Drops the selection, clamps the index to the text and, when it moved,
    // brings the caret into view.
    void setCursorPos(int index);
    int getCursorPos() const;
    // Both ends clamped and ordered; the cursor goes to b.
    void setSelection(int a, int b);
    int getSelectionStart() const;
    int getSelectionEnd() const;
    TWideString getSelectedText() const;
    void selectAll();
    // The clipboard: copy always; cut, paste and deleting change nothing in
    // a read-only edit. paste answers whether the text changed.
    void copy();
    void cut();
    void deleteSelection();
    bool paste();
    bool isReadOnly() const;
    void setReadOnly(bool readOnly);
    // Runs after every change of the text.
    void addTextChangedListener(std::function<void(View* view)> listener, const char* id);
    void removeTextChangedListener(const char* id);

    // What the right-click menu shows enabled, and its actions by item index
    // (tMenuItem); other indexes do nothing (false).
    bool isMenuItemEnabled(int index) const;
    bool onMenuItem(int index);
    // Opens the right-click menu at a point of the edit.
    void showPopupMenu(const PointInt& point);

    teditImpl* editImpl() const { return e; }

private:
    friend class teditImpl;
    bool m_editPropertiesDeclared { false };
    teditImpl* e { nullptr };
};

} // namespace kelm
