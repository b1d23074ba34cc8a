#pragma once
// The 128-bit picture hash: bit i lives in bit (i mod 64) of word (i div 64).
// The all-zero value is an ordinary hash (empty picture, unknown kind).

#include <cstdint>

// Candidate pairing compares millions of hashes; without this flag GCC calls
// a software popcount that is several times slower.
#ifndef __POPCNT__
#error "vexolib needs the hardware popcount: build with -mpopcnt"
#endif

struct timagehash {
    uint64_t words[2] { 0, 0 };

    bool isZero() const { return (words[0] | words[1]) == 0; }
    bool testBit(int i) const { return (words[i >> 6] >> (i & 63)) & 1u; }
    void setBit(int i) { words[i >> 6] |= uint64_t(1) << (i & 63); }
    bool operator==(const timagehash& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1];
    }
    bool operator!=(const timagehash& other) const { return !(*this == other); }
};

// Hamming distance 0..128: the one measure every hash comparison uses.
inline int hammingDistance(const timagehash& a, const timagehash& b)
{
    return __builtin_popcountll(a.words[0] ^ b.words[0]) + __builtin_popcountll(a.words[1] ^ b.words[1]);
}
