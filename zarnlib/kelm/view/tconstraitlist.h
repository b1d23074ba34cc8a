#pragma once
// A view's "@ct:" bindings of one kind (layout or other): at most one per
// target attribute, compared byte for byte. UI thread only.

#include <memory>
#include <vector>
#include "kelm/utils/attrexpression.h"

namespace kelm {

class Object;

// Owning handle of one binding's expression; copying copies the expression.
class tconstraitItem {
public:
    tconstraitItem();
    explicit tconstraitItem(std::unique_ptr<AttrExpression> expression);
    tconstraitItem(const tconstraitItem& other);
    tconstraitItem& operator=(const tconstraitItem& other);
    tconstraitItem(tconstraitItem&&) noexcept = default;
    tconstraitItem& operator=(tconstraitItem&&) noexcept = default;
    ~tconstraitItem();

    AttrExpression& expression() { return *m_expression; }
    const AttrExpression& expression() const { return *m_expression; }
    const TAnsiString& target() const { return m_expression->name; }

private:
    std::unique_ptr<AttrExpression> m_expression;
};

struct tconstraitList {
    std::vector<tconstraitItem> items;

    tconstraitItem* find(const TAnsiString& target);
    // Appends a copy unless the target has a binding (assertion; the first
    // stays). Answers the list's item.
    tconstraitItem* addItem(Object* owner, const tconstraitItem& item);
    // A binding made by code: 'object'.sourceAttribute, and for operator
    // codes 1..6 (+ - * / | &) the operator and the operand.
    tconstraitItem* add(Object* owner, const TAnsiString& target, const TAnsiString& objectName,
                        const TAnsiString& sourceAttribute, int op, const tAttrValue& operand);
    bool remove(const TAnsiString& target);
};

} // namespace kelm
