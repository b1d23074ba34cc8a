/*
 * Refills a theme from another attribute list and discards its merged view.
 */
#include "kelm/core/theme.h"

namespace kelm {

Theme* Theme::assign(const TAttrList& source)
{
    replaceEntriesWith(source);
    dropMergedList();
    return this;
}

} // namespace kelm
