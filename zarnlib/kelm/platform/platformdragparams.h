#pragma once
// What a drag-over answers.

#include <cstdint>

namespace kelm {

class PlatformDragParams {
public:
    virtual ~PlatformDragParams() = default;
    // Sets the drop effect (1 copy, 2 move, 4 link, or-ed) and answers it.
    virtual uint32_t setEffect(bool copy, bool move, bool link) = 0;
};

} // namespace kelm
