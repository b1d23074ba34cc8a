/*
 * Splits an expression text into literal, reference, operator and parenthesis tokens and turns an
 * expression back into text. An AttrExpression is filled either by parseConstraintText, which
 * keeps the source text beside its tokens, or by initConstraint, which builds the tokens directly
 * and leaves the source empty. toString depends on that difference, as it prefers the source.
 * Nothing is evaluated or checked for syntax here; the tokens keep the order of the text.
 */
#include "kelm/utils/attrexpression.h"

#include <cstring>
#include <string>

#include "kelm/core/parseutils.h"

namespace kelm {

namespace {

// & and | share 0 with the parentheses, so a sum or product beside them is worked out first.
int precedenceOf(char op) { return op == '*' || op == '/' ? 2 : op == '+' || op == '-' ? 1 : 0; }

bool isOperator(char c) { return c && strchr("+-*/&|", c) != nullptr; }

// A sign never starts a literal: "-5" becomes an operator and the literal 5.
bool startsLiteral(const char* p)
{
    return (*p >= '0' && *p <= '9') || *p == '#' || (*p == '.' && ((p[1] >= '0' && p[1] <= '9') || p[1] == '.'));
}

ExpressionToken punctuation(int kind, char op)
{
    ExpressionToken token;
    token.kind = kind;
    token.op = op;
    token.precedence = precedenceOf(op);
    token.value.type = TYPE_NULL;
    return token;
}

} // namespace

// With literals that parse, "(a.width+10)/2" gives seven tokens: ( a.width + 10 ) / 2. The depth
// of open parentheses decides whether a ')' can end a reference.
void parseExpressionTokens(std::vector<ExpressionToken>& tokens, const char* text, int mask)
{
    tokens.clear();
    int depth = 0;
    const char* p = text ? text : "";
    while (*p) {
        char c = *p;
        if (c == ' ') {
            ++p;
        } else if (c == '(' || c == ')') {
            tokens.push_back(punctuation(c == '(' ? ExpressionToken::KIND_OPEN : ExpressionToken::KIND_CLOSE, c));
            depth += c == '(' ? 1 : -1;
            ++p;
        } else if (isOperator(c)) {
            tokens.push_back(punctuation(ExpressionToken::KIND_OPERATOR, c));
            ++p;
        } else if (startsLiteral(p)) {
            size_t n = strcspn(p, " &()*+-/|");
            ExpressionToken token;
            token.kind = ExpressionToken::KIND_LITERAL;
            std::string literal(p, n);
            // A literal that is refused leaves no token, yet the scan goes on behind it.
            if (parse_attr(token.value, literal.c_str(), mask) == 1)
                tokens.push_back(std::move(token));
            p += n;
        } else {
            size_t n = 0;
            // A ')' ends the reference only inside an open parenthesis; at depth 0, as in "f(x)",
            // it stays part of the name, as does a '(' after the first character.
            while (p[n] && !strchr(" &*+-/|", p[n]) && !(p[n] == ')' && depth > 0))
                ++n;
            ExpressionToken token;
            token.kind = ExpressionToken::KIND_REFERENCE;
            token.value.setString(TYPE_REFERENCE, std::string(p, n).c_str());
            tokens.push_back(std::move(token));
            p += n;
        }
    }
}

bool AttrExpression::parseConstraintText(const char* text, AttrExpression& expression, int mask)
{
    // On false the expression is left untouched; on success only source and tokens are replaced,
    // not the name.
    if (!text || strncmp(text, "@ct:", 4) != 0)
        return false;
    expression.source = text + 4;
    parseExpressionTokens(expression.tokens, text + 4, mask);
    return true;
}

void AttrExpression::initConstraint(const char* propertyName, const char* objectName, const char* objectProperty,
    int operatorCode, const tAttrValue& operand)
{
    static const char kOperators[] = "+-*/|&";
    name = propertyName ? propertyName : "";
    // Emptied so that toString writes the new tokens and not an earlier text.
    source.clear();
    tokens.clear();
    std::string reference = std::string("'") + (objectName ? objectName : "") + "'." + (objectProperty ? objectProperty : "");
    ExpressionToken token;
    token.kind = ExpressionToken::KIND_REFERENCE;
    token.value.setString(TYPE_REFERENCE, reference.c_str());
    tokens.push_back(std::move(token));
    // Codes count from 1 into kOperators, so 3 is '*'; a code outside 1..6 leaves the bare
    // reference and ignores the operand.
    if (operatorCode < 1 || operatorCode > 6)
        return;
    tokens.push_back(punctuation(ExpressionToken::KIND_OPERATOR, kOperators[operatorCode - 1]));
    ExpressionToken literal;
    literal.kind = ExpressionToken::KIND_LITERAL;
    literal.value.assign(operand);
    tokens.push_back(std::move(literal));
}

TAnsiString AttrExpression::toString() const
{
    TAnsiString out;
    if (!source.isEmpty()) {
        out.format("%s=%s", name.c_str(), source.c_str());
        return out;
    }
    // For example, property width, object panel, its width, code 3 and an integer 2 give
    // "width='panel'.width*2".
    out = name;
    out += "=";
    for (const ExpressionToken& token : tokens) {
        TAnsiString part;
        const tAttrValue& value = token.value;
        if (token.kind == ExpressionToken::KIND_REFERENCE || (token.kind == ExpressionToken::KIND_LITERAL && value.isStringClass()))
            part = value.stringValue() ? value.stringValue() : "";
        else if (token.kind == ExpressionToken::KIND_LITERAL && value.isFloatClass())
            part.format("%.8g", static_cast<double>(value.floatValue()));
        else if (token.kind == ExpressionToken::KIND_LITERAL)
            part.format("%lld", static_cast<long long>(value.intValue()));
        else
            part += token.op;
        out += part;
    }
    return out;
}

std::vector<tExpressionReference> AttrExpression::collectReferences() const
{
    std::vector<tExpressionReference> references;
    for (const ExpressionToken& token : tokens) {
        if (token.kind != ExpressionToken::KIND_REFERENCE)
            continue;
        tExpressionReference reference;
        splitObjectProperty(TAnsiString(token.value.stringValue() ? token.value.stringValue() : ""), reference.object,
            reference.property);
        // A reference that occurs twice is listed twice.
        references.push_back(reference);
    }
    return references;
}

AttrExpression* newAttrExpression() { return new AttrExpression(); }

AttrExpression* cloneAttrExpression(const AttrExpression* expression)
{
    return expression ? new AttrExpression(*expression) : nullptr;
}

void deleteAttrExpression(AttrExpression* expression) { delete expression; }

} // namespace kelm
