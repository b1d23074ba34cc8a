#pragma once
// The thumbnail every comparison works on, and which files have theirs kept.

#include <cstdint>

// A thumbnail is kThumbEdge x kThumbEdge pixels, 8-bit B, G, R; the cache
// database and its thumb files hold thumbnails of this size only.
constexpr int kThumbEdge = 64;

// Only files above this many bytes have their thumbnail written to the cache
// database; the tidy drops the rows of smaller ones.
constexpr int64_t kThumbCacheMinFileSize = 153600;
