#pragma once
// EXIF tables of one picture and queries of single tags. One object belongs
// to one thread at a time.

#include <cstdint>
#include <vector>
#include "vexolib/mediafacts/exifreader.h"

class texif {
public:
    texif() = default;
    virtual ~texif() = default;
    texif(const texif&) = delete;
    texif& operator=(const texif&) = delete;

    // Reads the tables of a JPEG file: 1, or -1 when there are none and
    // `required` is set.
    virtual int load(const char16_t* path, bool required);

    // The value of the first `tag` in the IFD of `ifdKind`, copied into this
    // object's buffer and followed by a zero byte; valid until the next query.
    // `length` receives the bytes: count for ASCII and UNDEFINED, count x 4
    // for integer types (32-bit values), count x 8 for rationals (numerator,
    // denominator). Null, length untouched, when absent, an error node or of
    // count 0.
    const uint8_t* getTag(uint16_t tag, int* length, uint16_t ifdKind);

    const texififdtables& getTables() const { return m_tables; }

protected:
    texififdtables m_tables;

private:
    // Grows only, so repeated queries do not allocate.
    std::vector<uint8_t> m_value;
};
