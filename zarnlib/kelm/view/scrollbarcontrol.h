#pragma once
// What a view uses of its scroll bars. A scroll bar is a View made by the
// `newScrollbar` hook (viewhooks.h) from a layout name in the view's resource
// context; the view reaches its range, position and callback through this
// interface, which the scroll bar control implements beside View. A new bar
// starts with page 10, minimum 0, maximum 100, position 0 and step 1.
// UI thread only.

#include <cstdint>
#include <functional>

namespace kelm {

class View;

class ScrollbarControl {
public:
    virtual ~ScrollbarControl() = default;

    // Stores the range and clamps the position into [min, max]; nothing when
    // all three are unchanged. A page below 1 or min equal to max is the
    // bar's to report.
    virtual void setParams(int64_t page, int64_t min, int64_t max) = 0;
    // Clamps into [min, max]; relayout re-places the thumb, notify calls the
    // position callback.
    virtual void setPosition(int64_t position, bool relayout, bool notify) = 0;
    virtual int64_t getPosition() const = 0;
    // Called with the bar when its position changes.
    virtual void setOnPositionChanged(std::function<void(View* bar)> callback) = 0;
    virtual void setStep(int64_t step) = 0;
    // The bar floats over the content instead of taking space beside it.
    virtual void setFloating(bool floating) = 0;

    // The interface of a scroll bar view, or null for any other view.
    static ScrollbarControl* of(View* view);
};

} // namespace kelm
