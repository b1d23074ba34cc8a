/*
 * Keeps a list of tagged values and a read cursor behind a private pointer. Producers append
 * values, copying duplicates list and cursor together, and a consumer walks the values in order by
 * calling getAt() without an index.
 */
#include "zarn_common/tsdatabundle.h"

#include <cstddef>
#include <utility>
#include <vector>

struct tsdatabundle::tsdatabundleimpl {
    std::vector<tdatavalue> values;
    int cursor { 0 };
};

tsdatabundle::tsdatabundle()
    : m_impl(new tsdatabundleimpl())
{
}

tsdatabundle::tsdatabundle(long long value)
    : tsdatabundle()
{
    m_impl->values.push_back(tdatavalue::fromInt(value));
}

tsdatabundle::tsdatabundle(void* pointer)
    : tsdatabundle()
{
    m_impl->values.push_back(tdatavalue::fromPointer(pointer));
}

tsdatabundle::tsdatabundle(const tsdatabundle& other)
    : m_impl(new tsdatabundleimpl(*other.m_impl))
{
}

tsdatabundle& tsdatabundle::operator=(const tsdatabundle& other)
{
    if (this != &other) {
        // The copy is made first, so a throw while copying leaves this bundle unchanged; after the
        // swap the local object frees the old state.
        tsdatabundle copy(other);
        std::swap(m_impl, copy.m_impl);
    }
    return *this;
}

tsdatabundle::~tsdatabundle() { delete m_impl; }

tsdatabundle& tsdatabundle::addString(const char* text)
{
    m_impl->values.push_back(tdatavalue::fromString(text));
    return *this;
}

void* tsdatabundle::getAt(int index)
{
    if (index == -1)
        index = m_impl->cursor;
    if (index < 0 || index >= count())
        return nullptr;
    // With values A, B, C and the cursor at 0, getAt(2) gives C and moves the cursor to 1, so a
    // following getAt() gives B.
    ++m_impl->cursor;
    return m_impl->values[static_cast<std::size_t>(index)].toPointer();
}

const tdatavalue* tsdatabundle::valueAt(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return &m_impl->values[static_cast<std::size_t>(index)];
}

int tsdatabundle::count() const { return static_cast<int>(m_impl->values.size()); }

int tsdatabundle::cursor() const { return m_impl->cursor; }
