#pragma once
// One token of a constraint expression ("@ct:parent.rectWidth/5").

#include "kelm/core/tattrvalue.h"

namespace kelm {

struct ExpressionToken {
    enum tKind { KIND_REFERENCE = 1, KIND_LITERAL = 2, KIND_OPERATOR = 3, KIND_OPEN = 4, KIND_CLOSE = 5 };

    int kind { KIND_LITERAL };
    // A reference: TYPE_REFERENCE holding "parent.rectWidth"; a literal: the
    // parsed value; otherwise empty.
    tAttrValue value;
    char op { 0 };          // the operator or bracket character
    int precedence { 0 };   // 2 for * and /, 1 for + and -, 0 for &, | and brackets
};

} // namespace kelm
