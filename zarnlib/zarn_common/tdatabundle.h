#pragma once
// Keyed data bundle: text keys to tagged values (tdatavalue), which may hold
// further bundles. Copying a bundle copies every key and every owned value.

#include <cstddef>
#include <cstdint>
#include "zarn_common/tdatavalue.h"

class tdatabundle {
public:
    tdatabundle();
    tdatabundle(const tdatabundle& other);
    tdatabundle& operator=(const tdatabundle& other);
    virtual ~tdatabundle();

    // Stores a copy of (type, data) under the key, releasing the value it held.
    void setValue(const char* key, int type, intptr_t data);
    void setValue(const char* key, const tdatavalue& value);
    // The value under the key, or null.
    const tdatavalue* getValue(const char* key) const;
    std::size_t size() const;

private:
    struct tdatabundleimpl;
    tdatabundleimpl* m_impl { nullptr };
};
