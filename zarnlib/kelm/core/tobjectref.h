#pragma once
// Owning pointer to a framework object: copying takes a reference,
// destroying or resetting releases one.

#include "kelm/core/object.h"

namespace kelm {

template <typename T = Object>
class tObjectRef {
public:
    tObjectRef() = default;
    // Takes a reference of its own on `object`.
    explicit tObjectRef(T* object) { reset(object); }
    tObjectRef(const tObjectRef& other) { reset(other.m_object); }
    tObjectRef(tObjectRef&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    ~tObjectRef() { releaseObject(m_object); }
    tObjectRef& operator=(const tObjectRef& other)
    {
        reset(other.m_object);
        return *this;
    }
    tObjectRef& operator=(tObjectRef&& other) noexcept
    {
        if (this != &other) {
            releaseObject(m_object);
            m_object = other.m_object;
            other.m_object = nullptr;
        }
        return *this;
    }

    // The new reference is taken before the old one is released, so
    // resetting to the object already held changes nothing.
    void reset(T* object = nullptr)
    {
        if (object == m_object)
            return;
        if (object)
            object->addRef();
        T* old = m_object;
        m_object = object;
        releaseObject(old);
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object { nullptr };
};

} // namespace kelm
