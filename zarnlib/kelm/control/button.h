#pragma once
// The clickable text views: `Button` (hover and press feedback, a hot key,
// an optional drop view opened under it with a drop-down indicator),
// `PushButton` (a latched "down" state, exclusive inside a button group),
// `RadioButton` (a push button with its own style) and `CheckBox` (a click
// toggles its checked state). UI thread only.

#include <functional>
#include "kelm/control/textview.h"

namespace kelm {

class ButtonGroup;
class tImage;
struct tbuttonimpl;

class Button : public TextView {
public:
    enum tButtonStyle : int {
        STYLE_NORMAL = 0,      // "bsNormal"
        STYLE_DROPLIST = 1,    // "dropList": the indicator opens the drop view, the text clicks
        STYLE_DROPLIST_ONLY = 2,   // "dropListOnly": any click opens the drop view
    };
    using tDropViewBefore = std::function<bool(View& button, View& dropView)>;
    using tDropViewItemClick = std::function<void(View* view, tClickNotifyParams* params)>;

    explicit Button(ResContext* context = nullptr);
    ~Button() override;

    int classId() const override { return CLASSID_BUTTON; }
    const char* className() const override { return "Button"; }

    void onInitPropertyList(PropertyList* list) override;
    void onPropertiesDeclared() override;
    bool arePropertiesDeclared() override;
    // 255 without autoEffect; 191 while hovered and 255 while pressed when
    // neither the text colour nor a drawable shows those states.
    int getStateAlpha() override;
    bool onMessage(Message& message) override;
    bool onMouseMove(uint32_t keyFlags, int x, int y) override;
    bool onClickBefore(uint32_t keyFlags, int x, int y) override;
    void onDidAttachWindow(View* window) override;
    void onWillDetachWindow(View* window) override;
    void onThemeChanged() override;
    void onDrawText(Canvas& canvas) override;
    bool onDrawBackground(Canvas& canvas, const RectInt& rect) override;
    void onDidRectChanged(const RectInt& previous) override;
    void onDidControlStatesChanged() override;
    RectInt measureContentSize(const tMeasureSpec& width) override;
    bool onResContextChanged() override;
    std::vector<TAnsiString> getDefaultStyleNames() override;
    // True keeps the drop view closed.
    virtual bool onDropViewBefore(View* dropView);

    int getButtonStyle() const { return m_buttonStyle; }
    void setDropView(const char* name);
    void setDropListEnabled(bool enabled);
    bool isDropListEnabled() const;
    void setOnDropViewBeforeCallback(tDropViewBefore callback);
    void setOnDropViewItemClick(tDropViewItemClick callback);
    // 1 accepted, 2 invalid (logged). A key registered before is removed
    // from the window first.
    int parseHotKeys(const char* text);
    int getHotKeyCode() const;
    int getHotKeyMods() const;
    bool hasHoverEffect() const { return m_hoverEffect; }
    bool hasPressEffect() const { return m_pressEffect; }

private:
    friend struct tbuttonimpl;
    void updateEffects();
    // A dotted frame while focused, unless the background shows the focus.
    void drawFocusFrame(Canvas& canvas);

    bool m_buttonPropertiesDeclared { false };
    tImage* m_image { nullptr };   // counted
    bool m_hoverEffect { true };
    bool m_pressEffect { true };
    int m_buttonStyle { STYLE_NORMAL };
    tbuttonimpl* b { nullptr };
};

class PushButton : public Button {
public:
    explicit PushButton(ResContext* context = nullptr);
    ~PushButton() override;

    int classId() const override { return CLASSID_PUSHBUTTON; }
    const char* className() const override { return "PushButton"; }

    void onInitPropertyList(PropertyList* list) override;
    void onPropertiesDeclared() override;
    bool arePropertiesDeclared() override;
    // In a group: checked there; else the down state toggles. Then "vc".
    bool onClick(const PointInt& point, int64_t auxValue, uint32_t keyFlags) override;
    std::vector<TAnsiString> getDefaultStyleNames() override;

    bool isDown() const { return m_down; }
    // The checked state follows.
    void setDown(bool down);
    // The nearest ancestor that is a button group, or null. Looked up on
    // every call, so a destroyed or changed group is never answered.
    ButtonGroup* findGroup() const;

private:
    bool m_pushPropertiesDeclared { false };
    bool m_down { false };
};

class RadioButton : public PushButton {
public:
    explicit RadioButton(ResContext* context = nullptr);
    ~RadioButton() override;

    int classId() const override { return CLASSID_RADIOBUTTON; }
    const char* className() const override { return "RadioButton"; }

    void onPropertiesDeclared() override;
    bool arePropertiesDeclared() override;
    std::vector<TAnsiString> getDefaultStyleNames() override;

private:
    bool m_radioPropertiesDeclared { false };
};

class CheckBox : public Button {
public:
    explicit CheckBox(ResContext* context = nullptr);
    ~CheckBox() override;

    int classId() const override { return CLASSID_CHECKBOX; }
    const char* className() const override { return "CheckBox"; }

    void onPropertiesDeclared() override;
    bool arePropertiesDeclared() override;
    // Inverts the checked state, then "vc".
    bool onClick(const PointInt& point, int64_t auxValue, uint32_t keyFlags) override;
    std::vector<TAnsiString> getDefaultStyleNames() override;

private:
    bool m_checkPropertiesDeclared { false };
};

} // namespace kelm
