/*
 * Keeps one shared host pointer and asks it for view ids, giving 0 when host or view is null.
 */
#include "kelm/bindinghost.h"

namespace kelm {

namespace {
BindingHost* s_host = nullptr;
} // namespace

BindingHost* BindingHost::instance() { return s_host; }

void BindingHost::setInstance(BindingHost* host) { s_host = host; }

int BindingHost::idOf(Object* view) { return s_host && view ? s_host->viewId(view) : 0; }

} // namespace kelm
