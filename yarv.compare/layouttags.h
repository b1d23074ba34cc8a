#pragma once
// Stand-ins for layout tags whose control is not part of the framework's tag
// table yet: such an element loads as a plain view (a "Dialog" as a plain
// window, a "PopupMenu" as a hidden view) with its name, attributes and
// children, instead of being dropped with its whole subtree. Tags the
// framework registers keep their creators; registering again after the
// framework grew changes nothing.

// Registers a stand-in for every tag of the framework's layout vocabulary
// that has no creator yet. UI thread; once per process is enough.
void registerStandInLayoutTags();
// True when `tag` (ignoring case) is served by a stand-in.
bool isStandInLayoutTag(const char* tag);
