#pragma once
// The data folder the caches live under (set by vexo_init, emptied at the
// library's end). Guarded by its own lock; any thread may read it.

#include "zarn_common/twidestring.h"

void vexoSetDataRoot(const TWideString& root);
// Asserts (and gives an empty path) before vexo_init.
TWideString getDatasRootDir();
void vexoResetDataRoot();
