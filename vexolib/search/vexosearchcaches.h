#pragma once
// What a search does with the two caches: start their loads, wait until they
// are ready, take a file's hash from the hash cache when its row still
// describes the file, write the new thumbnails and facts back at the end, and
// release the worker thread's connections.

struct tvexoitem;
struct timagehash;

// Search start, every worker: the loads begin at once (the workers wait for
// them before hashing, so a delay would only lengthen the search).
void searchCachesStartLoads();
// Before hashing: breaks off a refresh or rebuild and waits for the loads.
void searchCachesWaitReady();
// The file's kind-1 hash and source size from the hash cache; false when the
// cache is off, has no row, or the row was written for another size or
// write time of the file.
bool searchCachesFindHash(const tvexoitem& item, timagehash& hash, int& width, int& height);
// The master at the end of a search: the dump, when the cache is in use.
void searchCachesSearchEnded();
// A worker thread before it ends.
void searchCachesReleaseThread();
