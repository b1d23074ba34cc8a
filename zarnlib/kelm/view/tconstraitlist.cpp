/*
 * Keeps one view's bindings in a vector whose items each own an expression on the heap, with the
 * target read from the expression's name. Both ways of adding look the target up first, so a
 * second binding for the same attribute is refused and the caller gets the first one back
 * unchanged. The pointers handed out lead into the vector and hold only until the next add or
 * remove.
 */
#include "kelm/view/tconstraitlist.h"

#include "kelm/view/bindinghost.h"
#include "kelm/core/object.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {
const char* const kTag = "kl.view....";

const char* nameOf(Object* owner) { return owner ? owner->getName().c_str() : ""; }
} // namespace

tconstraitItem::tconstraitItem() : m_expression(new AttrExpression()) {}

// A null expression is replaced by an empty one, because target() and expression() dereference the
// pointer unchecked. Only a moved-from item holds null.
tconstraitItem::tconstraitItem(std::unique_ptr<AttrExpression> expression)
    : m_expression(expression ? std::move(expression) : std::make_unique<AttrExpression>())
{
}

tconstraitItem::tconstraitItem(const tconstraitItem& other) : m_expression(new AttrExpression(*other.m_expression))
{
}

tconstraitItem& tconstraitItem::operator=(const tconstraitItem& other)
{
    // The new expression is built before reset frees the old one, so the test merely saves a copy
    // on self-assignment.
    if (this != &other)
        m_expression.reset(new AttrExpression(*other.m_expression));
    return *this;
}

tconstraitItem::~tconstraitItem() = default;

tconstraitItem* tconstraitList::find(const TAnsiString& target)
{
    for (tconstraitItem& item : items) {
        if (item.target() == target)
            return &item;
    }
    return nullptr;
}

tconstraitItem* tconstraitList::addItem(Object* owner, const tconstraitItem& item)
{
    if (tconstraitItem* existing = find(item.target())) {
        ZASSERT_AT("tconstraitList::addItem");
        return existing;
    }
    MLOG(20, kTag, "tconstraitList::add,%s(%d).%s <-> %s", nameOf(owner), BindingHost::idOf(owner), item.target().c_str(),
         item.expression().source.c_str());
    items.push_back(item);
    return &items.back();
}

tconstraitItem* tconstraitList::add(Object* owner, const TAnsiString& target, const TAnsiString& objectName,
                                    const TAnsiString& sourceAttribute, int op, const tAttrValue& operand)
{
    if (tconstraitItem* existing = find(target)) {
        ZASSERT_AT("tconstraitList::add");
        return existing;
    }
    MLOG(20, kTag, "tconstraitList::add,%s(%d).%s <-> %s.%s", nameOf(owner), BindingHost::idOf(owner), target.c_str(),
         objectName.c_str(), sourceAttribute.c_str());
    tconstraitItem item;
    item.expression().initConstraint(target.c_str(), objectName.c_str(), sourceAttribute.c_str(), op, operand);
    // The move hands the expression over without a second deep copy; item holds null afterwards
    // and must not be read.
    items.push_back(std::move(item));
    return &items.back();
}

bool tconstraitList::remove(const TAnsiString& target)
{
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->target() == target) {
            // Erasing invalidates the iterator, so the loop must end here.
            items.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace kelm
