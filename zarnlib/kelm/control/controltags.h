#pragma once
// The layout tags of the controls: the application registers them with the
// component registry beside its own ("View", "Window", ...).

namespace kelm {

struct ViewHooks;

// Registers every control's tag (once per call; a tag registered again
// replaces its earlier creator).
void registerControlTags();
// Views get their scroll bars from the scroll bar control (unless a hook is
// set already, as tests set stand-ins).
void installControlHooks(ViewHooks& hooks);

} // namespace kelm
