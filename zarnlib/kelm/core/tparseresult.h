#pragma once

namespace kelm {

// The answer of applying an attribute or element to an object.
enum tparseResult {
    PARSE_UNHANDLED = 0, // nobody knows it
    PARSE_HANDLED = 1,
    PARSE_REFUSED = 2, // refused or failed, for example without a context
};

} // namespace kelm
