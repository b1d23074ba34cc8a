#pragma once
// The media-facts cache database, one connection a thread. The database
// itself is not wired in yet: every thread answers "no connection", which the
// callers already handle (the memory cache and the files keep working).

#include <cstdint>

class tmediainfodb {
public:
    // The calling thread's connection object, or null when there is none.
    static tmediainfodb* singletonInThread();
    static void releaseInstanceInThread();
    // Library end: empties the memory cache.
    static void clearTaskResultList();
};

// File identity: size + the two 32-bit halves of the last-write FILETIME,
// summed with wrap-around; 0 when the file is not there.
uint64_t getMediaFileHashId(const char16_t* path, int64_t* size = nullptr);
