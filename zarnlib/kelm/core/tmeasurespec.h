#pragma once
// A measure constraint handed from a parent to a child: mode 2 is an exact
// size, mode 0 the space available; other modes only pass from a parent's
// constraint to a child's.

namespace kelm {

struct tMeasureSpec {
    enum tMode { MODE_AVAILABLE = 0, MODE_EXACT = 2 };

    int mode { MODE_AVAILABLE };
    int size { 0 };
};

} // namespace kelm
