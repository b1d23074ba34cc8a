#pragma once
// The scroll bar of scrollable views: a stack loaded from a small layout of
// its own (arrow buttons "up" and "down", a "trackPanel" holding the
// "thumb"). The owner sets its range and moves it; the bar reports user
// moves through its position callback. Presses on the track page with an
// accelerating repeat; the thumb can be dragged. The thumb's visible place
// is the track panel's scroll offset. UI thread only.

#include <functional>
#include "kelm/view/scrollbarcontrol.h"
#include "kelm/view/stacklayout.h"

namespace kelm {

struct tscrollbarimpl;

class Scrollbar : public StackLayout, public ScrollbarControl {
public:
    // Loaded from the layout, or without one from "@kelm:control/vscrollbar.xml"
    // (vertical) or "@kelm:control/hscrollbar.xml".
    explicit Scrollbar(ResContext* context = nullptr, const char* layoutName = nullptr);
    ~Scrollbar() override;

    int classId() const override { return CLASSID_SCROLLBAR; }
    const char* className() const override { return "Scrollbar"; }

    void onAfterLoad() override;
    bool onMessage(Message& message) override;
    void onDidRectChanged(const RectInt& previous) override;
    // The stack's measuring, then the thumb's length from the page and range.
    void onMeasure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags) override;
    void onLayoutChildren(const RectInt& previous, uint32_t flags) override;

    // ---- ScrollbarControl.
    // A page below 1 or min equal to max is logged as an assertion; the
    // values are still taken.
    void setParams(int64_t pageSize, int64_t min, int64_t max) override;
    void setPosition(int64_t value, bool moveThumb, bool notify) override;
    int64_t getPosition() const override;
    void setOnPositionChanged(std::function<void(View* bar)> callback) override;
    void setStep(int64_t step) override;
    void setFloating(bool floating) override;

    int64_t getMin() const;
    int64_t getMax() const;
    int64_t getPageSize() const;
    int64_t getStep() const;
    bool isFloating() const;
    // The named parts (null when the layout has none).
    View* getThumb() const;
    View* getTrackPanel() const;
    View* getPart(const char* name) const;
    // Places the thumb by the position now (otherwise it is posted).
    void placeThumb();
    // Pages moved by the repeat so far in this press (0 to 10).
    int getRepeatCount() const;

private:
    friend struct tscrollbarimpl;
    tscrollbarimpl* sb { nullptr };
};

} // namespace kelm
