#pragma once
// The linear container: children one after another along one axis (a row
// or a column), the free space of that axis shared among the children that
// stretch along it by their weights, every child aligned on the other axis.
// Base of windows, button groups, tab bars, page groups and scroll bars.
// UI thread only.

#include "kelm/view/view.h"

namespace kelm {

class StackLayout : public View {
public:
    enum tOrientation : int {
        ORIENTATION_HORIZONTAL = 1,
        ORIENTATION_VERTICAL = 2,
    };

    // A vertical stack whose attributes come from the context.
    explicit StackLayout(ResContext* context = nullptr);
    // A stack without a context and with the given orientation.
    explicit StackLayout(int orientation);
    ~StackLayout() override;

    int classId() const override { return CLASSID_STACKLAYOUT; }
    const char* className() const override { return "StackLayout"; }

    void onInitPropertyList(PropertyList* list) override;
    void onPropertiesDeclared() override;
    bool arePropertiesDeclared() override;
    // Axis 1 horizontally, 2 vertically; any other axis false.
    bool isChildStretched(View* child, int axis) override;
    void onMeasure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags) override;
    void onLayoutChildren(const RectInt& previous, uint32_t flags) override;

    int getOrientation() const { return m_orientation; }
    bool isHorizontal() const { return m_orientation == ORIENTATION_HORIZONTAL; }
    // Turns the stack into a row and asks for a new measure and layout.
    void setHorizontal();
    // Width and height the visible children take (floating ones included); a
    // stretched child makes its axis at least the client area's.
    void getChildrenExtent(int* width, int* height);

private:
    // The weighted pass: stretched children share what the others leave.
    void measureStretchedChildren(int width, int height, uint32_t flags, uint32_t* changed);
    bool stretchedAlongAxis(View* child);

    int m_orientation { ORIENTATION_VERTICAL };
    bool m_stackPropertiesDeclared { false };
};

} // namespace kelm
