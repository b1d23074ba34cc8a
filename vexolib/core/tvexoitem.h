#pragma once
// A file to compare: one per scanned or listed file.

#include <cstdint>

struct tvexoitem {
    tvexoitem() = default;
    tvexoitem(int64_t size, uint64_t time, const char16_t* path, int kind);
    tvexoitem(const tvexoitem& other);
    tvexoitem& operator=(const tvexoitem& other);
    ~tvexoitem();

    // Replaces the path by a copy; an empty or null path is stored as null.
    void setPath(const char16_t* path);
    // The path, or an empty text when there is none; never null.
    const char16_t* pathOrEmpty() const { return path ? path : u""; }

    int64_t size { 0 };       // bytes
    uint64_t time { 0 };      // last write, FILETIME units (100 ns since 1601 UTC)
    char16_t* path { nullptr };  // owned; null stands for an empty path
    int kind { 0 };           // 1 video, 0 picture
};
