/*
 * Evaluates a token list with two stacks, one for values and one for operators still waiting.
 * calculate pushes operands at once and holds an operator back until one of no higher precedence,
 * a ')' or the end of the list arrives; evaluateTop then replaces the top two values by their
 * result. The left operand's type largely decides how apply computes. Both stacks are members and
 * empty between calls, so a resolver must not start another calculation on the same object.
 */
#include "kelm/utils/expressioncalculator.h"

#include <cstdint>
#include <string>

#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.expcal";

// Wrapping integer arithmetic: an overflow wraps instead of being undefined.
int64_t wrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t wrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t wrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

bool isNonZero(const tAttrValue& value) { return value.isFloatClass() ? value.floatValue() != 0 : value.intValue() != 0; }

std::string textOf(const tAttrValue& value)
{
    const char* text = value.stringValue() ? value.stringValue() : value.text;
    return text ? text : "";
}

float floatOp(char op, float l, float r)
{
    switch (op) {
    case '+': return l + r;
    case '-': return l - r;
    case '*': return l * r;
    // Division by zero follows floating-point rules and gives infinity or NaN, where the integer
    // form fails.
    case '/': return l / r;
    case '&': return l != 0 && r != 0 ? 1.0f : 0.0f;
    default: return l != 0 || r != 0 ? 1.0f : 0.0f;
    }
}

// False for an integer division that has no result (by zero, or the one
// quotient that does not fit).
bool intOp(char op, int64_t l, int64_t r, int64_t& result)
{
    switch (op) {
    case '+': result = wrapAdd(l, r); return true;
    case '-': result = wrapSub(l, r); return true;
    case '*': result = wrapMul(l, r); return true;
    case '/':
        if (r == 0 || (l == INT64_MIN && r == -1))
            return false;
        // Truncates toward zero: 10 / 4 is 2 and -7 / 2 is -3.
        result = l / r;
        return true;
    case '&': result = l != 0 && r != 0; return true;
    default: result = l != 0 || r != 0; return true;
    }
}

// Applies op to L in place; false when the operation has no result.
bool apply(char op, tAttrValue& left, const tAttrValue& right)
{
    bool logical = op == '&' || op == '|';
    if (left.isIntClass()) {
        // A float on the right turns arithmetic into float, so 10 / 4.0 gives 2.5; logical
        // operators keep the integer type.
        if (right.isFloatClass() && !logical) {
            float result = floatOp(op, static_cast<float>(left.intValue()), right.floatValue());
            left.setFloat(TYPE_FLOAT, result);
            return true;
        }
        int64_t result = 0;
        // Reduced to 0 or 1 by its own type first: 0.5 counts as true, which a conversion to
        // integer could lose.
        int64_t r = logical ? (isNonZero(right) ? 1 : 0) : right.intValue();
        if (!intOp(op, left.intValue(), r, result))
            return false;
        left.setInt(left.type, result);
    } else if (left.isFloatClass()) {
        float r = logical ? (isNonZero(right) ? 1.0f : 0.0f) : right.floatValue();
        left.setFloat(left.type, floatOp(op, left.floatValue(), r));
    } else if (left.isStringClass() && op == '+') {
        left.setString(left.type, (textOf(left) + textOf(right)).c_str());
    }
    // Reached also by a string with an operator other than '+', which keeps the left value as the
    // result.
    return true;
}

} // namespace

ExpressionCalculator::tStep ExpressionCalculator::evaluateTop()
{
    // A sign without a left operand ends here: "-5" has one value for its operator.
    if (m_values.size() < 2 || m_operators.empty()) {
        ZASSERT_AT("ExpressionCalculator::evaluateTop");
        return STEP_INVALID;
    }
    tAttrValue right = std::move(m_values.back());
    m_values.pop_back();
    tAttrValue left = std::move(m_values.back());
    m_values.pop_back();
    char op = m_operators.back().op;
    m_operators.pop_back();
    // A '(' that was never closed can get here from the last loop; it goes together with both
    // operands and nothing is pushed.
    if (op != '+' && op != '-' && op != '*' && op != '/' && op != '&' && op != '|') {
        MLOG(MLOG_ERROR, kTag, "unknow operator:%c", op);
        return STEP_DROPPED;
    }
    if (!apply(op, left, right))
        return STEP_INVALID;
    m_values.push_back(std::move(left));
    return STEP_OK;
}

bool ExpressionCalculator::fail(tAttrValue& out)
{
    MLOG(MLOG_ERROR, kTag, "calculate:invalid expression");
    out = tAttrValue();
    m_values.clear();
    m_operators.clear();
    return false;
}

bool ExpressionCalculator::calculate(const std::vector<ExpressionToken>& tokens, tAttrValue& out,
    const tResolver& resolver)
{
    m_values.clear();
    m_operators.clear();
    for (const ExpressionToken& token : tokens) {
        switch (token.kind) {
        case ExpressionToken::KIND_REFERENCE:
            m_values.push_back(resolver ? resolver(token) : tAttrValue());
            break;
        case ExpressionToken::KIND_LITERAL:
            m_values.push_back(token.value);
            break;
        case ExpressionToken::KIND_OPERATOR:
            // Equal precedence is evaluated first, which groups from the left: 10-4-3 is (10-4)-3
            // = 3. A higher one waits: in 2+3*4 the '*' is stacked on the '+', giving 12 and then
            // 14.
            while (!m_operators.empty() && m_operators.back().kind != ExpressionToken::KIND_OPEN
                && m_operators.back().precedence >= token.precedence) {
                if (evaluateTop() == STEP_INVALID)
                    return fail(out);
            }
            m_operators.push_back(token);
            break;
        case ExpressionToken::KIND_OPEN:
            m_operators.push_back(token);
            break;
        case ExpressionToken::KIND_CLOSE:
            // Works back to the matching '('; the stack running empty means that there was none.
            while (!m_operators.empty() && m_operators.back().kind != ExpressionToken::KIND_OPEN) {
                if (evaluateTop() == STEP_INVALID)
                    return fail(out);
            }
            if (m_operators.empty()) {
                // The text says that the parentheses do not match.
                MLOG(MLOG_ERROR, kTag, "%s", "括号不匹配");
                out = tAttrValue();
                m_values.clear();
                return false;
            }
            m_operators.pop_back();
            break;
        default:
            break;
        }
    }
    while (!m_operators.empty()) {
        if (evaluateTop() == STEP_INVALID)
            return fail(out);
    }
    // An empty token list ends here, since there is no value to return.
    if (m_values.empty())
        return fail(out);
    out = m_values.back();
    m_values.clear();
    return true;
}

} // namespace kelm
