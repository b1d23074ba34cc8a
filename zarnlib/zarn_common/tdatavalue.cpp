/*
 * Implements a value whose type number decides how its word is copied and freed. Everything stored
 * from outside passes through copyData, and everything dropped passes through release, so the two
 * switches must agree on which types are owned and how they are allocated. Moves bypass copyData
 * by taking the word and leaving the source as type 0, whose release frees nothing.
 */
#include "zarn_common/tdatavalue.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include "zarn_common/tdatabuffer.h"
#include "zarn_common/tdatabundle.h"

// The members already hold 0 here, so the release inside assign has nothing to free.
tdatavalue::tdatavalue(int type, intptr_t data) { assign(type, data); }

tdatavalue::tdatavalue(const tdatavalue& other) { assign(other.m_type, other.m_data); }

tdatavalue::tdatavalue(tdatavalue&& other) noexcept
    : m_data(std::exchange(other.m_data, 0))
    , m_type(std::exchange(other.m_type, 0))
{
}

tdatavalue& tdatavalue::operator=(const tdatavalue& other)
{
    if (this != &other) {
        // Copy first: other may be owned by what this value releases.
        intptr_t copy = copyData(other.m_type, other.m_data);
        // Read before release, for the same reason as the copy.
        int type = other.m_type;
        release();
        m_type = type;
        m_data = copy;
    }
    return *this;
}

tdatavalue& tdatavalue::operator=(tdatavalue&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, 0);
        m_type = std::exchange(other.m_type, 0);
    }
    return *this;
}

tdatavalue::~tdatavalue() { release(); }

tdatavalue tdatavalue::fromBuffer(const tdatabuffer* buffer)
{
    return tdatavalue(TYPE_BUFFER, reinterpret_cast<intptr_t>(buffer));
}

tdatavalue tdatavalue::fromBundle(const tdatabundle* bundle)
{
    return tdatavalue(TYPE_BUNDLE, reinterpret_cast<intptr_t>(bundle));
}

void tdatavalue::assign(int type, intptr_t data)
{
    // Copied before the release, so data may point into what this value holds now, such as its own
    // text.
    intptr_t copy = copyData(type, data);
    release();
    m_type = type;
    m_data = copy;
}

// Text comes from strdup and needs free; buffers and bundles come from new and need delete.
// Clearing both members makes a second call harmless.
void tdatavalue::release()
{
    switch (m_type) {
    case TYPE_STRING:
        std::free(reinterpret_cast<char*>(m_data));
        break;
    case TYPE_BUFFER:
        delete reinterpret_cast<tdatabuffer*>(m_data);
        break;
    case TYPE_BUNDLE:
        delete reinterpret_cast<tdatabundle*>(m_data);
        break;
    default:
        break;
    }
    m_type = 0;
    m_data = 0;
}

const tdatabuffer* tdatavalue::toBuffer() const
{
    return m_type == TYPE_BUFFER ? reinterpret_cast<const tdatabuffer*>(m_data) : nullptr;
}

const tdatabundle* tdatavalue::toBundle() const
{
    return m_type == TYPE_BUNDLE ? reinterpret_cast<const tdatabundle*>(m_data) : nullptr;
}

// A null pointer of an owned type stays 0 under that type, so the typed getters then answer null.
intptr_t tdatavalue::copyData(int type, intptr_t data)
{
    switch (type) {
    case TYPE_STRING: {
        const char* text = reinterpret_cast<const char*>(data);
        if (!text || !text[0])
            return 0;
        return reinterpret_cast<intptr_t>(strdup(text));
    }
    case TYPE_BUFFER: {
        const tdatabuffer* source = reinterpret_cast<const tdatabuffer*>(data);
        if (!source)
            return 0;
        tdatabuffer* copy = new tdatabuffer();
        // Only readable bytes are copied. An empty source still gives a new buffer, not null.
        copy->assign(source->data, source->readableLength());
        return reinterpret_cast<intptr_t>(copy);
    }
    case TYPE_BUNDLE: {
        const tdatabundle* source = reinterpret_cast<const tdatabundle*>(data);
        if (!source)
            return 0;
        // The bundle's copy constructor copies its values, which brings nested ones back through
        // this function.
        return reinterpret_cast<intptr_t>(new tdatabundle(*source));
    }
    default:
        return data;
    }
}
