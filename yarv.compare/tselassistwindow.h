#pragma once
// The pair selection assistant (selassistWindow.xml): a window owned by the main window. So far it shows its layout with
// the framework's own handling (title bar, close); its controls are bound
// here as the window's behaviour is added.

#include "kelm/window/window.h"

class tselassistwindow : public kelm::Window {
public:
    explicit tselassistwindow(kelm::Window* owner) : kelm::Window(owner, 0, nullptr) {}
    const char* className() const override { return "tselassistwindow"; }
};
