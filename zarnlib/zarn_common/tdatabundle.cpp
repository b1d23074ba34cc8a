/*
 * Stores tagged values by text key in a hash map behind a pointer, so the header needs no
 * container. Copying a bundle copies each value by its type's rule, which recurses into nested
 * bundles.
 */
#include "zarn_common/tdatabundle.h"

#include <string>
#include <unordered_map>

struct tdatabundle::tdatabundleimpl {
    std::unordered_map<std::string, tdatavalue> values;
};

tdatabundle::tdatabundle()
    : m_impl(new tdatabundleimpl())
{
}

tdatabundle::tdatabundle(const tdatabundle& other)
    : m_impl(new tdatabundleimpl())
{
    if (&other == this)
        return;
    auto& values = m_impl->values;
    const auto& source = other.m_impl->values;
    values.max_load_factor(source.max_load_factor());
    for (const auto& entry : source)
        values.emplace(entry.first, entry.second);
    values.reserve(source.size());
}

tdatabundle& tdatabundle::operator=(const tdatabundle& other)
{
    if (this != &other) {
        // The copy is complete before the swap, so a throw leaves this bundle unchanged; the old
        // map goes with the local.
        tdatabundle copy(other);
        std::swap(m_impl, copy.m_impl);
    }
    return *this;
}

tdatabundle::~tdatabundle() { delete m_impl; }

void tdatabundle::setValue(const char* key, int type, intptr_t data)
{
    // A null key is replaced because std::string cannot be built from null.
    m_impl->values[key ? key : ""].assign(type, data);
}

void tdatabundle::setValue(const char* key, const tdatavalue& value)
{
    m_impl->values[key ? key : ""] = value;
}

const tdatavalue* tdatabundle::getValue(const char* key) const
{
    // find adds no entry for an unknown key. The pointer survives later insertions, but setting
    // the same key changes the value behind it.
    auto it = m_impl->values.find(key ? key : "");
    return it == m_impl->values.end() ? nullptr : &it->second;
}

std::size_t tdatabundle::size() const { return m_impl->values.size(); }
