/*
 * Manages a malloc'd block whose capacity and length are tracked apart. Copies go through assign
 * with the source's readable length, while moves take the block and leave the source empty.
 * reserve and assign obtain a new block before they free the old one; allocate frees first and so
 * loses the content even when it fails.
 */
#include "zarn_common/tdatabuffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

uint8_t* allocateBlock(int64_t n)
{
    if (n <= 0)
        return nullptr;
    return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
}

} // namespace

tdatabuffer::~tdatabuffer() { std::free(data); }

int64_t tdatabuffer::readableLength() const
{
    if (!data || length <= 0)
        return 0;
    // With length 10 and capacity 4 this answers 4, so copies stay inside the block.
    return length < capacity ? length : capacity;
}

tdatabuffer::tdatabuffer(const tdatabuffer& other) { assign(other.data, other.readableLength()); }

tdatabuffer& tdatabuffer::operator=(const tdatabuffer& other)
{
    if (this != &other)
        assign(other.data, other.readableLength());
    return *this;
}

tdatabuffer::tdatabuffer(tdatabuffer&& other) noexcept
    : data(std::exchange(other.data, nullptr))
    , capacity(std::exchange(other.capacity, 0))
    , length(std::exchange(other.length, 0))
{
}

tdatabuffer& tdatabuffer::operator=(tdatabuffer&& other) noexcept
{
    // Without this test a self-move would free the block and go on pointing to it.
    if (this != &other) {
        std::free(data);
        data = std::exchange(other.data, nullptr);
        capacity = std::exchange(other.capacity, 0);
        length = std::exchange(other.length, 0);
    }
    return *this;
}

bool tdatabuffer::allocate(int64_t n)
{
    if (n <= 0)
        return false;
    std::free(data);
    data = allocateBlock(n);
    capacity = data ? n : 0;
    // After a failed allocation the capacity is 0, so a positive length drops to 0 as well.
    if (length > capacity)
        length = capacity;
    return data != nullptr;
}

bool tdatabuffer::reserve(int64_t n, bool keep, bool grow)
{
    if (n <= 0)
        return false;
    if (capacity >= n)
        return true;
    // With grow, a request for 100 bytes takes 200; the bound keeps the doubling from overflowing.
    int64_t size = (grow && n <= INT64_MAX / 2) ? 2 * n : n;
    uint8_t* block = allocateBlock(size);
    if (!block)
        return false;
    if (keep && readableLength() > 0)
        std::memcpy(block, data, static_cast<size_t>(readableLength()));
    std::free(data);
    data = block;
    capacity = size;
    return true;
}

bool tdatabuffer::assign(const void* bytes, int64_t n)
{
    // Cleared first, so the failure return below leaves length 0. Setting 0 bytes keeps the block
    // for reuse.
    length = 0;
    if (n <= 0)
        return true;
    if (capacity < n) {
        uint8_t* block = allocateBlock(n);
        if (!block)
            return false;
        // The source may lie inside the old block: copy before releasing it.
        if (bytes)
            std::memcpy(block, bytes, static_cast<size_t>(n));
        std::free(data);
        data = block;
        capacity = n;
    } else if (bytes) {
        // memmove, because the source may overlap this same block.
        std::memmove(data, bytes, static_cast<size_t>(n));
    }
    length = n;
    return true;
}

void tdatabuffer::reset()
{
    std::free(data);
    data = nullptr;
    capacity = 0;
    length = 0;
}
