#pragma once
// The camera facts that some cameras write as a "GPRO" block at the start of
// the payload of an MP4's first "mdat" box, found by a bounded walk over the
// file's top-level boxes.

#include <cstdint>
#include <functional>
#include "zarn_common/twidestring.h"

struct tmp4deviceinfo {
    bool found { false };
    TWideString manufacturer;   // "GoPro" when the block is there
    TWideString firmware;
    TWideString deviceName;
    TWideString serial;
};

// Reads up to n bytes at offset into buffer; answers the bytes read (0 at the
// end, below 0 on failure).
using tmediareadat = std::function<int64_t(int64_t offset, void* buffer, int64_t n)>;

// Walks the top-level boxes of a file of fileSize bytes to the first "mdat"
// and parses the block at the start of its payload. Texts that are not valid
// UTF-8 are left empty. A block cut short by the end of the box or the file
// yields nothing (found stays false).
tmp4deviceinfo readMp4DeviceInfo(const tmediareadat& readAt, int64_t fileSize);

// The block itself: payload holds the first `available` bytes of the "mdat"
// payload (all of it when shorter than the block).
tmp4deviceinfo parseGoProBlock(const uint8_t* payload, int64_t available);
