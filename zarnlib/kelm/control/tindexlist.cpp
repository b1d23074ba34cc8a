/*
 * Removes by value, searches one by one and sorts ascending; the search does not need a sorted
 * list.
 */
#include "kelm/control/tindexlist.h"

#include <algorithm>

namespace kelm {

void TIndexList::remove(int64_t value)
{
    m_values.erase(std::remove(m_values.begin(), m_values.end(), value), m_values.end());
}

bool TIndexList::contains(int64_t value) const
{
    return std::find(m_values.begin(), m_values.end(), value) != m_values.end();
}

void TIndexList::sort()
{
    std::sort(m_values.begin(), m_values.end());
}

} // namespace kelm
