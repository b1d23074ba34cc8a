#pragma once
// The window class of dialogs: a Window of kind 3, made by the "Dialog"
// layout tag or derived from by application dialogs. It behaves as a Window
// in every other respect. UI thread only.

#include "kelm/window/window.h"

namespace kelm {

class Dialog : public Window {
public:
    explicit Dialog(Window* parent = nullptr, int kind = KIND_DIALOG, ResContext* context = nullptr)
        : Window(parent, kind, context)
    {
    }

    int classId() const override { return CLASSID_DIALOG; }
    const char* className() const override { return "Dialog"; }
};

} // namespace kelm
