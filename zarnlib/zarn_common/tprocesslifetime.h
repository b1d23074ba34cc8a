#pragma once
// Objects that live until the process ends, on purpose: made on first use and
// never destroyed. Worker threads (search workers, cache loads, one-shot
// threads) may still run when main() returns or a test ends, and they take
// these locks and read these caches; a static object destroyed at exit would
// be pulled from under them. The memory goes back with the process, and the
// leak checker does not count it: the object stays reachable.
//
//   tcriticalsection& cacheLock() { static tcriticalsection& lock = zarn::processLifetime<tcriticalsection>(); return lock; }
//   tthumbdbcache& g_thumbdb_cache = zarn::processLifetime<tthumbdbcache>();

#include <utility>

namespace zarn {

template <typename T, typename... Args>
T& processLifetime(Args&&... args)
{
    return *new T(std::forward<Args>(args)...);
}

} // namespace zarn
