#pragma once
// Helpers shared by the two cache databases: damaged database files, the
// cache-state reports with their heap payloads, little-endian blobs and the
// LIKE pattern of a path filter. Internal to vexolib.

#include <cstdint>
#include <string>
#include <vector>
#include "vexolib/core/timagehash.h"
#include "vexolib/core/vexonotify.h"
#include "zarn_common/tchangesignal.h"
#include "zarn_common/twidestring.h"

// A database file that SQLite cannot read as a database (random bytes, a cut
// file, a damaged page) is renamed aside (never overwriting anything) with
// its journal, so that the next open starts an empty cache. Answers true when
// the file was damaged and moved; logs under `tag`.
bool setAsideDamagedDatabase(const std::string& path, const char* tag);
// Whether SQLite reports the file as damaged; a busy or missing file is not.
bool isDatabaseFileDamaged(const std::string& path, std::string* reason = nullptr);

// Reports to the cache-state notifier; a payload nobody receives is freed.
void notifyCacheState(tvexostate state, int p1 = 0, int p2 = 0);
void notifyCacheStatePaths(tvexostate state, int p1, int p2, std::vector<TWideString>* paths);
void notifyCacheStateResult(tvexostate state, int p1, int p2, int written, int dropped, int filesQueued);

void storeLe64(uint8_t* out, uint64_t value);
uint64_t loadLe64(const uint8_t* bytes);
// The 16 bytes of a hash as the cache tables keep it: word 0, then word 1.
void storeHash(uint8_t* out, const timagehash& hash);

// The LIKE pattern that finds `filter` anywhere in a text, with "%", "_" and
// the escape character "\" escaped; use it as "LIKE ? ESCAPE '\'".
std::string likeContainsPattern(const char* filter);

// Moved whenever a cache load starts or ends (the row cache's load state and
// loading flag, the media facts' load state): the searches wait on it for the
// rows instead of sleeping.
zarn::tchangesignal& cacheLoadSignal();
