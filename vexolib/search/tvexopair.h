#pragma once
// One confirmed pair of the pair list, and one member of a group.

#include <cstdint>
#include "zarn_common/twidestring.h"

// One file of a pair: its path, source size in pixels, size in bytes and
// last-write time (FILETIME).
struct tvexopairside {
    TWideString path;
    int width { 0 };
    int height { 0 };
    int64_t size { 0 };
    uint64_t time { 0 };
};

struct tvexopair {
    // A pair: the file kept as the original. A group member: the member's own file.
    tvexopairside original;
    // A pair: the duplicate. A group member other than member 0: the group's
    // reference file; member 0: the duplicate of the pair that made the group.
    tvexopairside duplicate;
    int similarity { 0 };    // 0..1001; 1000 byte-identical, 1001 identical thumbnails
    uint8_t checked { 0 };     // selection mark
    uint8_t fileChecked { 0 }; // group member's check box

    // Exchanges the two sides; similarity and marks stay.
    void swapSides();
};
