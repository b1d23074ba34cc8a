/*
 * Parses "@ct:" expressions, evaluates them and checks the result's type and number, the logged
 * messages, the token kinds and the text written back. In the fixture's evaluate(),
 * parseConstraintText() turns the text into tokens, and the calculator reduces them to one value,
 * asking a callback for the value behind a reference. That callback reads the sources map, which
 * the fixture fills before each test. The fixture also sets the display scale to 1.5, on which the
 * dp results depend, and puts it back to 1 when it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "kelm/core/displaymetrics.h"
#include "kelm/core/parseutils.h"
#include "kelm/utils/attrexpression.h"
#include "kelm/utils/expressioncalculator.h"
#include "kelmlog.h"

using namespace kelm;

namespace {

// Marks a failing row in the type column, so a row that expects success must not use a type whose
// value is 0.
const uint32_t kFails = 0;

struct ExpressionTest : ::testing::Test {
    std::map<std::string, tAttrValue> sources;

    ExpressionTest()
    {
        // At 1.5, 10dp becomes 15, which is why "10dp-4" gives 11 and 300-10dp gives 285. A scale
        // of 1 would not show a missing conversion.
        DisplayMetrics::setScaleForTesting(1.5f);
        sources["parent.rectWidth"].setInt(TYPE_INT_DEC, 500);
        sources["parent.rectheight"].setInt(TYPE_INT_DEC, 300);
        sources["title.text"].setString(TYPE_STRING, "Width: ");
        // The lookup compares the reference as the token spells it, so the key keeps its quotes
        // and its letter case.
        sources["'a.b'.x"].setInt(TYPE_INT_DEC, 9);
    }
    ~ExpressionTest() override { DisplayMetrics::setScaleForTesting(1); }

    // Parses "@ct:" + text under mask and evaluates it.
    bool evaluate(const std::string& text, int mask, tAttrValue& out)
    {
        // Malformed text such as "2+" or "(2+3" is expected to parse as well; the failure comes
        // from calculate(). The check is an EXPECT because gtest's ASSERT macros need a function
        // that returns void.
        AttrExpression expression;
        EXPECT_TRUE(AttrExpression::parseConstraintText(("@ct:" + text).c_str(), expression, mask));
        ExpressionCalculator calculator;
        return calculator.calculate(expression.tokens, out, [this](const ExpressionToken& token) {
            auto found = sources.find(token.value.stringValue());
            // An unknown name gives an empty value instead of ending the test.
            return found == sources.end() ? tAttrValue() : found->second;
        });
    }
};

} // namespace

TEST_F(ExpressionTest, EvaluationTable)
{
    // Several rows pin grouping: "10-4-3" is (10-4)-3 = 3, where grouping from the right would
    // give 9, and "1|0&0" is (1|0)&0 = 0, where taking & first would give 1. Integer division
    // drops the remainder (7/2 = 3), and division by zero fails for integers but gives infinity
    // for 7.0/0.
    struct {
        const char* text;
        int mask;
        uint32_t type;   // kFails: the calculation answers false
        double number;
    } cases[] = {
        { "2+3*4", ACCEPT_INTEGER, TYPE_INT_DEC, 14 },
        { "(2+3)*4", ACCEPT_INTEGER, TYPE_INT_DEC, 20 },
        { "10-4-3", ACCEPT_INTEGER, TYPE_INT_DEC, 3 },
        { "8/2/2", ACCEPT_INTEGER, TYPE_INT_DEC, 2 },
        { "1|0&0", ACCEPT_INTEGER, TYPE_INT_DEC, 0 },
        { "parent.rectWidth/5", ACCEPT_DIMENSION, TYPE_FLOAT, 100 },
        { "5+2", ACCEPT_INTEGER, TYPE_INT_DEC, 7 },
        { "5+2.5", ACCEPT_INTEGER, TYPE_FLOAT, 7.5 },
        { "7/2", ACCEPT_INTEGER, TYPE_INT_DEC, 3 },
        { "-7/2", ACCEPT_INTEGER, kFails, 0 },
        { "10dp-4", ACCEPT_INTEGER, TYPE_DIMENSION, 11 },
        { "parent.rectheight-10dp", ACCEPT_DIMENSION, TYPE_FLOAT, 285 },
        { "'a.b'.x*2", ACCEPT_INTEGER, TYPE_INT_DEC, 18 },
        { "2.5|0", ACCEPT_FRACTION, TYPE_FRACTION, 1 },
        { "1.5&0", ACCEPT_FRACTION, TYPE_FRACTION, 0 },
        { "(2+3", ACCEPT_INTEGER, kFails, 0 },
        { "2+", ACCEPT_INTEGER, kFails, 0 },
        { "2+3)", ACCEPT_INTEGER, kFails, 0 },
        { "", ACCEPT_INTEGER, kFails, 0 },
        { "1/0", ACCEPT_INTEGER, kFails, 0 },
        { "7/0", ACCEPT_INTEGER, kFails, 0 },
        { "7/(3-3)", ACCEPT_INTEGER, kFails, 0 },
        { "7.0/0", ACCEPT_FRACTION, TYPE_FRACTION, INFINITY },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew for each row, so the checks after a failure can't see a value left by the row
        // before.
        tAttrValue out;
        bool ok = evaluate(c.text, c.mask, out);
        EXPECT_EQ(ok, c.type != kFails);
        // A failed calculation must leave the output looking like a fresh tAttrValue. The type and
        // number of such a row mean nothing, hence the continue.
        if (!ok) {
            EXPECT_EQ(out.type, TYPE_NOINIT);
            EXPECT_EQ(out.text, nullptr);
            EXPECT_EQ(out.isDefault, 1);
            continue;
        }
        EXPECT_EQ(out.type, c.type);
        EXPECT_DOUBLE_EQ(out.isIntClass() ? static_cast<double>(out.intValue()) : out.floatValue(), c.number);
    }
}

TEST_F(ExpressionTest, MessagesOfFailures)
{
    kelmtest::traceCapture log("expression_failures");
    tAttrValue out;
    EXPECT_FALSE(evaluate("2+3)", ACCEPT_INTEGER, out));
    EXPECT_TRUE(log.contains("括号不匹配"));
    EXPECT_FALSE(evaluate("2+", ACCEPT_INTEGER, out));
    EXPECT_TRUE(log.contains("ExpressionCalculator::evaluateTop"));
    // Still 1 after two failures: the unmatched ")" logs its own message and not this one. The
    // count runs on over the whole capture, so the division below brings it to 2.
    EXPECT_EQ(log.count("calculate:invalid expression"), 1);
    EXPECT_FALSE(evaluate("1/0", ACCEPT_INTEGER, out));
    EXPECT_EQ(log.count("calculate:invalid expression"), 2);

    // INT64_MIN / -1 has no result either.
    std::vector<ExpressionToken> tokens(3);
    // Built by hand because a leading minus fails in text, as the "-7/2" row shows. The quotient
    // would be 2^63, one above INT64_MAX, and C++ leaves such a division undefined, so it has to
    // be refused before it is carried out.
    tokens[0].value.setInt(TYPE_INT_DEC, INT64_MIN);
    tokens[1].kind = ExpressionToken::KIND_OPERATOR;
    tokens[1].op = '/';
    tokens[1].precedence = 2;
    tokens[2].value.setInt(TYPE_INT_DEC, -1);
    ExpressionCalculator calculator;
    // No callback is needed, since none of the three tokens is a reference.
    EXPECT_FALSE(calculator.calculate(tokens, out, nullptr));
    tokens[1].op = '*';
    EXPECT_TRUE(calculator.calculate(tokens, out, nullptr));   // wraps
    EXPECT_EQ(out.intValue(), INT64_MIN);
}

TEST_F(ExpressionTest, StringsConcatenate)
{
    tAttrValue out;
    ASSERT_TRUE(evaluate("title.text+parent.rectWidth", ACCEPT_INTEGER, out));
    EXPECT_EQ(out.type, TYPE_STRING);
    // A number's text is its attribute text; a resolved source has none.
    EXPECT_STREQ(out.stringValue(), "Width: ");
    ASSERT_TRUE(evaluate("title.text+12", ACCEPT_INTEGER, out));
    EXPECT_STREQ(out.stringValue(), "Width: 12");
}

TEST_F(ExpressionTest, TokensTextsAndReferences)
{
    AttrExpression expression;
    EXPECT_FALSE(AttrExpression::parseConstraintText("@CT:1", expression, ACCEPT_INTEGER));
    // The prefix alone is a valid text with no tokens; it is the calculation below that rejects
    // it.
    EXPECT_TRUE(AttrExpression::parseConstraintText("@ct:", expression, ACCEPT_INTEGER));
    EXPECT_TRUE(expression.tokens.empty());
    ExpressionCalculator calculator;
    tAttrValue out;
    EXPECT_FALSE(calculator.calculate(expression.tokens, out, nullptr));

    ASSERT_TRUE(AttrExpression::parseConstraintText("@ct:( parent.rectWidth - 'a.b'.x) * #f00 / .5 + bad..x", expression,
        ACCEPT_INTEGER | ACCEPT_COLOR));
    std::string kinds;
    for (const ExpressionToken& token : expression.tokens)
        kinds += static_cast<char>('0' + token.kind);
    // One digit per token: "(" 4, reference 1, operator 3, reference 1, ")" 5, "*" 3, "#f00" 2,
    // "/" 3, ".5" 2, "+" 3 and "bad..x" 1.
    EXPECT_EQ(kinds, "41315323231");
    expression.name = "width";
    EXPECT_STREQ(expression.toString().c_str(), "width=( parent.rectWidth - 'a.b'.x) * #f00 / .5 + bad..x");
    auto references = expression.collectReferences();
    ASSERT_EQ(references.size(), 3u);
    // The dot inside the quotes does not split the name, and the quotes are gone from the object.
    EXPECT_STREQ(references[1].object.c_str(), "a.b");
    EXPECT_STREQ(references[1].property.c_str(), "x");
    EXPECT_STREQ(references[2].object.c_str(), "bad");

    // A ")" at depth 0 belongs to the reference.
    std::vector<ExpressionToken> tokens;
    parseExpressionTokens(tokens, "f(x)+1", ACCEPT_INTEGER);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_STREQ(tokens[0].value.stringValue(), "f(x)");

    AttrExpression built;
    tAttrValue five;
    five.setInt(TYPE_INT_DEC, 5);
    // The fourth argument picks the operator: 4 writes "/5", 3 writes "*0.5", and 0 leaves the
    // operand out even though one is passed.
    built.initConstraint("width", "parent", "rectWidth", 4, five);
    EXPECT_STREQ(built.toString().c_str(), "width='parent'.rectWidth/5");
    built.initConstraint("height", "p", "h", 0, five);
    EXPECT_STREQ(built.toString().c_str(), "height='p'.h");
    tAttrValue half;
    half.setFloat(TYPE_FLOAT, 0.5f);
    built.initConstraint("x", "p", "w", 3, half);
    EXPECT_STREQ(built.toString().c_str(), "x='p'.w*0.5");

    AttrExpression* copy = cloneAttrExpression(&built);
    EXPECT_STREQ(copy->toString().c_str(), "x='p'.w*0.5");
    deleteAttrExpression(copy);
    deleteAttrExpression(newAttrExpression());
}
