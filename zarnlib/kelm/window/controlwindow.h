#pragma once
// A window that belongs to a control of another window (the base of the popup
// menu): its views belong to that other window, which it passes down to its
// children instead of itself, and it leaves hovering to View. UI thread only.

#include "kelm/window/window.h"

namespace kelm {

class ControlWindow : public Window {
public:
    // owner: the window of the control the window belongs to.
    explicit ControlWindow(Window* owner = nullptr, int kind = KIND_POPUP, ResContext* context = nullptr);
    ~ControlWindow() override;

    int classId() const override { return CLASSID_CONTROLWINDOW; }
    const char* className() const override { return "ControlWindow"; }
};

} // namespace kelm
