/*
 * Copies bytes out of the block and moves the cursor; both methods keep m_position within
 * 0..m_size, which the subtraction in read relies on.
 */
#include "kelm/resource/tzipstream.h"

#include <cstring>

namespace kelm {

uint32_t tzipstream::read(void* into, uint32_t n)
{
    uint32_t left = m_size - m_position;
    if (n > left)
        n = left;
    // Nothing is copied at the end, where into may then be null.
    if (n > 0)
        memcpy(into, m_data + m_position, n);
    m_position += n;
    return n;
}

bool tzipstream::seek(int64_t offset, tOrigin origin)
{
    int64_t base = origin == SEEK_FROM_START ? 0 : origin == SEEK_FROM_CURRENT ? m_position : m_size;
    int64_t target = base + offset;
    if (target < 0 || target > static_cast<int64_t>(m_size))
        return false;
    m_position = static_cast<uint32_t>(target);
    return true;
}

} // namespace kelm
