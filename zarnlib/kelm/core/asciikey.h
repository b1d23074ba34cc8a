#pragma once
// Keys of the framework's case-insensitive tables: ASCII upper case byte by
// byte, other bytes (UTF-8 included) unchanged.

#include <string>

namespace kelm {

inline std::string asciiUpperKey(const char* text, int length = -1)
{
    std::string key = length < 0 ? std::string(text ? text : "") : std::string(text, length);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

} // namespace kelm
