#pragma once
// How the search uses the C library's allocator: set up once by vexo_init,
// and the freed decode buffers given back to the system after hashing.

// One heap for every thread, large buffers kept in it for the next decode,
// and no giving back on each free (see vexomemory.cpp for why). Process-wide;
// idempotent.
void vexoTuneAllocator();
// Gives the heap's free pages back to the system (after hashing, when the
// full-size decodes are over).
void vexoReleaseFreedMemory();
