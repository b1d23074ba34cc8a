#pragma once
// A theme: the attribute list in which a resource context looks up "?"
// attributes.

#include "kelm/core/tattrlist.h"

namespace kelm {

class Theme : public TAttrList {
public:
    explicit Theme(const char* name = nullptr, const char* resourceName = nullptr)
        : TAttrList(name, resourceName)
    {
    }

    int classId() const override { return CLASSID_THEME; }
    const char* className() const override { return "Theme"; }

    // Replaces the entries by a copy of the source's own (not its parent's)
    // and drops the merged view.
    Theme* assign(const TAttrList& source);
};

} // namespace kelm
