#pragma once
// An attribute bound to an expression over other objects' attributes: the
// property it sets, its tokens and the text it came from.

#include <vector>

#include "kelm/utils/expressiontoken.h"
#include "zarn_common/tansistring.h"

namespace kelm {

// The object path and property of a reference token.
struct tExpressionReference {
    TAnsiString object;
    TAnsiString property;
};

class AttrExpression {
public:
    // False unless the text begins with "@ct:" (exact case); otherwise the
    // text after it becomes the source and its tokens the expression.
    static bool parseConstraintText(const char* text, AttrExpression& expression, int mask);

    // 'object'.property, followed for operator codes 1..6 (+ - * / | &) by
    // the operator and a copy of the operand.
    void initConstraint(const char* propertyName, const char* objectName, const char* objectProperty,
        int operatorCode, const tAttrValue& operand);
    // "name=source", or the name, "=" and the tokens written without spaces.
    TAnsiString toString() const;
    std::vector<tExpressionReference> collectReferences() const;

    TAnsiString name;
    std::vector<ExpressionToken> tokens;
    TAnsiString source;
};

// Replaces the tokens by those of the text; literals are parsed under mask,
// and one that does not parse is dropped.
void parseExpressionTokens(std::vector<ExpressionToken>& tokens, const char* text, int mask);

AttrExpression* newAttrExpression();
AttrExpression* cloneAttrExpression(const AttrExpression* expression);
void deleteAttrExpression(AttrExpression* expression);

} // namespace kelm
