#pragma once
// Object paths of "@ct:" bindings and view actions: segments separated by
// "::" from a start view. Keywords (any case): "self", "parent", "window" and
// "parentWindow" (both the view's window), "app". Any other segment names a
// view: a single name is the window itself when it carries exactly that
// name, else found by a deep search of the window (of the view's own
// descendants when it has no window); in a longer path each name is searched
// in the window of the object before it. Through BindingHost; UI thread.

#include "zarn_common/tansistring.h"

namespace kelm {

class Object;

// Null when the path leads nowhere; an empty path is the start view.
Object* resolveObjectPath(Object* start, const TAnsiString& path);

} // namespace kelm
