#pragma once
// Read-only cursor over a block of bytes held in memory (a zip archive).
// The block belongs to the caller and must outlive the stream.

#include <cstdint>

namespace kelm {

class tzipstream {
public:
    enum tOrigin { SEEK_FROM_START, SEEK_FROM_CURRENT, SEEK_FROM_END };

    tzipstream(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}

    // Delivers min(n, bytes left) bytes; fewer than n counts as a short read.
    uint32_t read(void* into, uint32_t n);
    // False, with the position unchanged, for a target outside [0, size].
    bool seek(int64_t offset, tOrigin origin);

    uint32_t position() const { return m_position; }
    uint32_t size() const { return m_size; }

private:
    const uint8_t* m_data { nullptr };
    uint32_t m_size { 0 };
    uint32_t m_position { 0 };
};

} // namespace kelm
