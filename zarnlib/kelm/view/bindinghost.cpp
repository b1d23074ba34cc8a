/*
 * Holds one process-wide host pointer, which it never deletes, and falls back to the shared view
 * host while that is null.
 */
#include "kelm/view/bindinghost.h"

#include "kelm/view/viewbindinghost.h"

namespace kelm {

namespace {
BindingHost* s_host = nullptr;
} // namespace

BindingHost* BindingHost::instance() { return s_host ? s_host : &ViewBindingHost::shared(); }

void BindingHost::setInstance(BindingHost* host) { s_host = host; }

int BindingHost::idOf(Object* view) { return view ? instance()->viewId(view) : 0; }

} // namespace kelm
