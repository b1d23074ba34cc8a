#pragma once
// A view's dependants of one kind: the views whose bindings read it and the
// attribute each binding sets. Duplicates are not checked; a view id that no
// longer exists is found by no lookup and logged when its source changes.

#include <vector>
#include "zarn_common/tansistring.h"

namespace kelm {

class Object;

struct tconstraitToOtherList {
    struct tentry {
        int viewId { 0 };
        TAnsiString attribute;
    };

    std::vector<tentry> entries;

    void add(Object* owner, int dependentId, const TAnsiString& attribute);
    // Removes the first matching entry; false when there was none.
    bool deleteItem(Object* owner, int dependentId, const TAnsiString& attribute);
    // Removes every entry of the dependent view.
    void removeAllOf(int dependentId);
};

} // namespace kelm
