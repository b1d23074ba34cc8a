#pragma once
// Evaluates a constraint expression's tokens: operator precedence, brackets
// and the arithmetic of typed values (the left operand's type and unit win;
// an integer and a float give a float). One evaluation at a time; UI thread.

#include <deque>
#include <functional>
#include <vector>

#include "kelm/utils/expressiontoken.h"

namespace kelm {

class ExpressionCalculator {
public:
    // Gives the current value of a reference token.
    using tResolver = std::function<tAttrValue(const ExpressionToken&)>;

    // True with the result; false for a malformed expression or an integer
    // division by zero, the out value then fresh and empty.
    bool calculate(const std::vector<ExpressionToken>& tokens, tAttrValue& out, const tResolver& resolver);

private:
    enum tStep { STEP_OK, STEP_DROPPED, STEP_INVALID };

    tStep evaluateTop();
    bool fail(tAttrValue& out);

    std::deque<tAttrValue> m_values;
    std::deque<ExpressionToken> m_operators;
};

} // namespace kelm
