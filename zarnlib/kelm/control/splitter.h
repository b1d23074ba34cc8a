#pragma once
// A thin bar between two siblings: dragging it resizes the neighbour that
// does not stretch, lays the window out at once and tells its listeners.
// Aligned to the top or bottom it is a horizontal bar resizing heights,
// otherwise a vertical bar resizing widths. UI thread only.

#include <functional>
#include "kelm/control/textview.h"

namespace kelm {

struct tsplitterimpl;

class Splitter : public TextView {
public:
    explicit Splitter(ResContext* context = nullptr);
    ~Splitter() override;

    int classId() const override { return CLASSID_SPLITTER; }
    const char* className() const override { return "Splitter"; }

    // "indicatorHorizontal", "indicatorVertical" and "showIndicator" first.
    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override;
    // The view's own after-load step (constraints), then the indicator.
    void onDidXmlLoaded(tparseResult childrenResult) override;
    bool onMessage(Message& message) override;
    std::vector<TAnsiString> getDefaultStyleNames() override;

    // A listener under an existing name replaces it.
    void addOnResizeListener(std::function<void(View* splitter)> listener, const char* name);
    // Resizes heights (aligned top or bottom) rather than widths.
    bool isHorizontalBar() const;
    // The sibling being resized while a drag runs, else null.
    View* getTarget() const;

private:
    bool onPress(const Message& message);
    bool onDrag(const Message& message);

    tsplitterimpl* s { nullptr };
};

} // namespace kelm
