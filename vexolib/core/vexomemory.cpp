#include "vexolib/core/vexomemory.h"

#include <malloc.h>

namespace {

// Below this a buffer comes from the heap and is reused by the next decode;
// 32 MB is where glibc's own sliding threshold stops, but a fixed value keeps
// the trim threshold below from sliding with it.
const int kMmapThreshold = 32 << 20;
// The heap keeps this much free memory at its top on a free. With glibc's
// 128 KB default every score of a pair (a dozen 48 KB matrices made and
// freed) gave pages back and faulted them in again: most of a search served
// from the caches went into page faults and TLB flushes across the workers.
const int kTrimThreshold = 64 << 20;

} // namespace

void vexoTuneAllocator()
{
    // A thread's own arena never gives its top back through malloc_trim; with
    // one arena the trim after hashing reaches every freed decode buffer. The
    // decoders allocate a few large buffers per picture, so the one lock is
    // not contended (small blocks come from each thread's cache).
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

void vexoReleaseFreedMemory()
{
    malloc_trim(0);
}
