/*
 * Records which views depend on one view, as pairs of view id and attribute in the order they were
 * added. The owner passed in serves the log alone. As add takes repeats, a pair added twice needs
 * two deleteItem calls, or one removeAllOf for its view, to disappear.
 */
#include "kelm/view/tconstraittootherlist.h"

#include "kelm/view/bindinghost.h"
#include "kelm/core/object.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {
const char* const kTag = "kl.view....";

const char* nameOf(Object* owner) { return owner ? owner->getName().c_str() : ""; }
} // namespace

void tconstraitToOtherList::add(Object* owner, int dependentId, const TAnsiString& attribute)
{
    MLOG(20, kTag, "constraitToOther.add,%s(%d) -> %d.%s", nameOf(owner), BindingHost::idOf(owner), dependentId,
         attribute.c_str());
    entries.push_back({ dependentId, attribute });
}

bool tconstraitToOtherList::deleteItem(Object* owner, int dependentId, const TAnsiString& attribute)
{
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->viewId == dependentId && it->attribute == attribute) {
            MLOG(20, kTag, "tconstraitToOtherList::deleteItem:%s(%d),dstObjId:%d,attrName:%s", nameOf(owner),
                 BindingHost::idOf(owner), dependentId, attribute.c_str());
            entries.erase(it);
            return true;
        }
    }
    return false;
}

void tconstraitToOtherList::removeAllOf(int dependentId)
{
    // erase answers the entry after the removed one, so the iterator steps on only when nothing
    // was erased; otherwise neighbouring entries of one view would be skipped.
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->viewId == dependentId)
            it = entries.erase(it);
        else
            ++it;
    }
}

} // namespace kelm
