#pragma once
// MD5 of a byte string, for the names of the desktop's thumbnail cache files.

#include <cstddef>
#include <cstdint>
#include <string>

class tmd5 {
public:
    void update(const void* data, size_t length);
    // The digest as 32 lower-case hex digits; the object is spent afterwards.
    std::string hexDigest();

    static std::string hexOf(const void* data, size_t length);

private:
    void transform(const uint8_t block[64]);

    uint32_t m_state[4] { 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476 };
    uint64_t m_length { 0 };  // bytes so far
    uint8_t m_buffer[64] {};
};
