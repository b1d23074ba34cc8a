#pragma once
// Registry values of the original platform, kept in the settings store
// (tsettingsstore: ~/.config/dulkavon/yarv.cmp.ini). tregkey names the
// product key under the current user, tregvalue is a typed value as raw
// bytes, tregvalueref names one value of a key and reads it. The answers are
// the platform's error codes, so that settings code falls back to its
// defaults on any failure.

#include <cstdint>
#include <memory>
#include <vector>
#include "zarn_common/twidestring.h"

enum : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_DWORD = 4,
};

enum : uint32_t {
    ZARN_ERROR_SUCCESS = 0,
    ZARN_ERROR_FILE_NOT_FOUND = 2,
    ZARN_ERROR_ACCESS_DENIED = 5,
    ZARN_ERROR_INVALID_HANDLE = 6,
    ZARN_KEY_ALL_ACCESS = 0xF003F,
};

// A typed value: exactly the value's bytes (a DWORD as 4 little-endian bytes,
// a string as UTF-16 little-endian with its terminating NUL).
struct tregvalue {
    uint32_t type { REG_NONE };
    std::vector<uint8_t> data;

    static std::unique_ptr<tregvalue> fromDword(int value);
    static std::unique_ptr<tregvalue> fromString(const char16_t* text);
    // The default when there are no bytes; otherwise the little-endian int of
    // the first four (missing bytes count as 0). A type other than REG_DWORD
    // is logged first.
    int toDword(int defaultValue) const;
    // The text of a REG_SZ value, up to its NUL; empty for other types.
    TWideString toString() const;
};

class tregkey {
public:
    // The product key path, "SOFTWARE\dulkavon\yarv.cmp".
    static const char16_t* productKeyPath();

    tregkey() = default;
    ~tregkey() = default;
    tregkey(const tregkey&) = delete;
    tregkey& operator=(const tregkey&) = delete;

    // Opens an existing key; ZARN_ERROR_FILE_NOT_FOUND when it does not exist.
    uint32_t openProductKey();
    uint32_t open(const char16_t* path, uint32_t access = ZARN_KEY_ALL_ACCESS);
    // Opens the key, creating it when needed.
    uint32_t createProductKey();
    uint32_t create(const char16_t* path, uint32_t access = ZARN_KEY_ALL_ACCESS);
    bool isOpen() const { return m_open; }
    const TWideString& path() const { return m_path; }
    uint32_t access() const { return m_access; }

    // Fills the value (type and exact bytes); a missing value, or a key that
    // was never opened, leaves it empty with REG_NONE and answers the error.
    uint32_t queryValue(const char16_t* name, tregvalue& value) const;
    uint32_t setValue(const char16_t* name, const tregvalue& value);
    uint32_t setValue(const char16_t* name, uint32_t type, const void* bytes, uint32_t size);
    uint32_t deleteValue(const char16_t* name);

private:
    std::u16string keyText() const;

    bool m_open { false };
    uint32_t m_access { 0 };
    TWideString m_path;
};

// One value of a key; the key and the name must outlive it.
class tregvalueref {
public:
    tregvalueref(const tregkey& key, const char16_t* name) : m_key(key), m_name(name) {}
    // A new value read from the key; empty with REG_NONE when missing.
    std::unique_ptr<tregvalue> read() const;

private:
    const tregkey& m_key;
    const char16_t* m_name { nullptr };
};
