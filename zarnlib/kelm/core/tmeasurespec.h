#pragma once
// What a parent allows a child while measuring it. With MODE_EXACT the child
// takes `size`; with MODE_AVAILABLE it may take up to `size`. Any other mode
// is never acted on here, only handed on unchanged from parent to child.

namespace kelm {

struct tMeasureSpec {
    enum tMode { MODE_AVAILABLE = 0, MODE_EXACT = 2 };

    int mode { MODE_AVAILABLE };
    int size { 0 };
};

} // namespace kelm
