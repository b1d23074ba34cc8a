/*
 * Plain constructor and destructor; construction goes straight to Window.
 */
#include "kelm/window/controlwindow.h"

namespace kelm {

ControlWindow::ControlWindow(Window* owner, int kind, ResContext* context) : Window(owner, kind, context) {}

ControlWindow::~ControlWindow() = default;

} // namespace kelm
