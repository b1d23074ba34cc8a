#pragma once
// The heap's high-water mark over a stretch of a test, from the sanitizer's
// allocation hooks: tests of hostile inputs check that a fixture stays under
// a memory ceiling. The tests run under ASan or TSan; without a sanitizer
// the measure fails the test rather than passing unseen.

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes' allocator interface (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
    void (*freeHook)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* pointer);
#define KELM_TEST_HEAP_HOOKS 1
#endif

namespace heaptest {

struct theapcounters {
    std::atomic<int64_t> current { 0 };
    std::atomic<int64_t> peak { 0 };
};

inline theapcounters& counters()
{
    static theapcounters shared;
    return shared;
}

#ifdef KELM_TEST_HEAP_HOOKS
inline void onMalloc(const volatile void*, size_t size)
{
    const int64_t now = counters().current.fetch_add(int64_t(size)) + int64_t(size);
    int64_t seen = counters().peak.load();
    while (now > seen && !counters().peak.compare_exchange_weak(seen, now)) {
    }
}

inline void onFree(const volatile void* pointer)
{
    if (pointer)
        counters().current.fetch_sub(int64_t(__sanitizer_get_allocated_size(pointer)));
}
#endif

// Starts measuring: the peak is counted from the heap in use now.
class heapPeak {
public:
    heapPeak()
    {
#ifdef KELM_TEST_HEAP_HOOKS
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
        m_available = installed;
#endif
        counters().peak = counters().current.load();
        m_start = counters().current.load();
    }
    bool available() const { return m_available; }
    // Bytes above the start at the highest point so far.
    int64_t growth() const { return counters().peak.load() - m_start; }

private:
    bool m_available { false };
    int64_t m_start { 0 };
};

} // namespace heaptest
