#pragma once
// Media type of a file from its first bytes, also for files whose every byte
// was XOR-ed with one unknown byte (the chat application's ".dat" pictures).

#include <cstdint>

namespace kelm {

// Needs at least 20 bytes. Answers "JPG", "PNG", "GIF", "BMP", "MOV", "HEIC",
// "MP4", "AVI", "TIF" or null. In masked mode the signatures are compared
// through XORs of bytes and *key receives the byte that unmasks the data;
// *key is 0 otherwise. Reads nothing but the buffer.
const char* detectFileTypeByMagic(const uint8_t* data, int64_t length, bool xorMode, uint8_t* key = nullptr);

} // namespace kelm
