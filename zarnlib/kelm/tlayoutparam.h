#pragma once
// A layout size as written in an attribute: a fixed size in pixels, or one of
// the two requests to the parent.

namespace kelm {

struct tLayoutParam {
    // MODE_NOT_SET: no size was written.
    enum tMode { MODE_FIXED = 0, MODE_MATCH_PARENT = 1, MODE_WRAP_CONTENT = 2, MODE_NOT_SET = 3 };

    int mode { MODE_FIXED };
    int value { 0 };   // pixels, for MODE_FIXED
};

} // namespace kelm
