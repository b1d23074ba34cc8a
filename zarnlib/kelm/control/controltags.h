#pragma once
// The layout tags of the controls: the application registers them with the
// component registry beside its own ("View", "Window", ...).

namespace kelm {

// Registers every control's tag (once per call; a tag registered again
// replaces its earlier creator).
void registerControlTags();

} // namespace kelm
