#pragma once
// Sequential data bundle: tagged values (tdatavalue) in the order added, with
// a read cursor. It carries arguments to a callback that runs later or on
// another thread; it crosses threads by copy, which copies every owned value.

#include <cstdint>
#include "zarn_common/tdatavalue.h"

class tsdatabundle {
public:
    tsdatabundle();
    // One integer value; the search start passes the calling window's id so.
    explicit tsdatabundle(long long value);
    // One pointer value (not owned).
    explicit tsdatabundle(void* pointer);
    // Copies every value by its type's rule, and the read cursor.
    tsdatabundle(const tsdatabundle& other);
    tsdatabundle& operator=(const tsdatabundle& other);
    virtual ~tsdatabundle();

    // Appends a copy of the text; an empty or null text is stored as null.
    tsdatabundle& addString(const char* text);

    // The data word of the value at index (-1: at the read cursor): the text,
    // the integer or the pointer. An index out of range answers null and
    // leaves the cursor alone; otherwise the cursor goes up by one, also when
    // an explicit index was given.
    void* getAt(int index = -1);

    const tdatavalue* valueAt(int index) const;
    int count() const;
    int cursor() const;

private:
    struct tsdatabundleimpl;
    tsdatabundleimpl* m_impl { nullptr };
};
