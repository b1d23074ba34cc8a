#pragma once
// A layout size as written in an attribute: a fixed size in pixels, one of
// the two requests to the parent, or nothing set yet.

namespace kelm {

struct tLayoutParam {
    enum tMode { MODE_FIXED = 0, MODE_MATCH_PARENT = 1, MODE_WRAP_CONTENT = 2, MODE_NOT_SET = 3 };

    int mode { MODE_FIXED };
    int value { 0 };   // pixels, for MODE_FIXED

    bool operator==(const tLayoutParam& o) const { return mode == o.mode && value == o.value; }
    bool operator!=(const tLayoutParam& o) const { return !(*this == o); }
};

} // namespace kelm
