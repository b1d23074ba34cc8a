#pragma once
// A growable byte buffer: the unit in which streams, bundles and caches pass
// raw bytes.

#include <cstdint>

class TAnsiString;

// The length is independent of the capacity: allocate and reserve leave it
// alone and callers set it after writing. Moving hands the block over; a copy
// is deep and holds exactly the source's length bytes.
struct tdatabuffer {
    uint8_t* data { nullptr };
    int64_t capacity { 0 };
    int64_t length { 0 };

    tdatabuffer() = default;
    ~tdatabuffer();
    tdatabuffer(const tdatabuffer& other);
    tdatabuffer& operator=(const tdatabuffer& other);
    tdatabuffer(tdatabuffer&& other) noexcept;
    tdatabuffer& operator=(tdatabuffer&& other) noexcept;

    // Replaces the block by a new one of n bytes (content unspecified); n of 0
    // or below does nothing. The length is cut to n. False when the memory
    // was not available (the buffer is then empty).
    bool allocate(int64_t n);
    // Makes the capacity reach n (2 x n with grow), keeping the first length
    // bytes with keep. False for n of 0 or below, or when the memory was not
    // available (the old block is then kept).
    bool reserve(int64_t n, bool keep, bool grow);
    // Sets the content to n bytes (a null source sizes the buffer for n bytes
    // written later). False when the memory was not available (length 0).
    bool assign(const void* bytes, int64_t n);
    // Releases the block; capacity and length become 0.
    void reset();

    // The bytes that can be read: the length, but never past the block (a
    // caller may have set a length beyond it).
    int64_t readableLength() const;

    TAnsiString toAnsiString() const;
};
