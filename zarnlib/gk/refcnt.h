#pragma once
// Shared ownership for the kit's objects (canvases, shaders, filters, path
// effects, mask filters, typefaces, pixel stores): an intrusive count that
// starts at 1 for the creator; the last unref destroys the object.
//
// The count is atomic because a bitmap's pixels may be filled on one worker
// thread and then handed to the UI thread.

#include <atomic>
#include <utility>

namespace gk {

class RefCnt {
public:
    RefCnt() = default;
    virtual ~RefCnt() = default;
    RefCnt(const RefCnt&) = delete;
    RefCnt& operator=(const RefCnt&) = delete;

    void ref() const { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void unref() const
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int refCount() const { return m_refCount.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<int> m_refCount { 1 };
};

// Holds one reference. Constructing from a raw pointer adopts the creator's
// reference; Ref<T>::share takes a new one.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    explicit Ref(T* adopted) : m_ptr(adopted) {}
    Ref(const Ref& other) : m_ptr(other.m_ptr) { if (m_ptr) m_ptr->ref(); }
    Ref(Ref&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    template <class U>
    Ref(const Ref<U>& other) : m_ptr(other.get()) { if (m_ptr) m_ptr->ref(); }
    ~Ref() { if (m_ptr) m_ptr->unref(); }

    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }

    static Ref share(T* object)
    {
        if (object)
            object->ref();
        return Ref(object);
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    // Gives up the reference without releasing it.
    T* release()
    {
        T* p = m_ptr;
        m_ptr = nullptr;
        return p;
    }

private:
    T* m_ptr { nullptr };
};

template <class T, class... Args>
Ref<T> makeRef(Args&&... args)
{
    return Ref<T>(new T(std::forward<Args>(args)...));
}

} // namespace gk
