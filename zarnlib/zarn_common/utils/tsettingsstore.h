#pragma once
// The store behind the registry values: one text file,
// $XDG_CONFIG_HOME/dulkavon/yarv.cmp.ini (default ~/.config/...), with a
// section per key path and a line per value:
//
//   [SOFTWARE\dulkavon\yarv.cmp]
//   minsim=dword:85
//   theme=sz:@kelm:style/theme.default
//   other=hex(3):0a0b
//
// Key paths, names and texts are UTF-8 with %XX escapes for '%', '=', '[',
// ']', ';', '#' and control characters, and %uXXXX for a lone UTF-16
// surrogate, so any text survives. Key paths and value names compare without
// ASCII case, as registry names do. Every call reads the file afresh; a write
// rewrites it atomically. A missing file has no keys; a line that cannot be
// read is logged and counts as absent. Calls are serialised by a process-wide
// lock; a write also holds an flock on the settings folder from its read to
// its rename, so that processes sharing the file never lose each other's
// values.

#include <cstdint>
#include <string>
#include <vector>

class tsettingsstore {
public:
    static std::string filePath();
    static bool hasKey(const std::u16string& key);
    // False when the file cannot be written.
    static bool createKey(const std::u16string& key);
    // False when the key or value is absent.
    static bool readValue(const std::u16string& key, const std::u16string& name, uint32_t& type,
                          std::vector<uint8_t>& data);
    // Creates the key when needed; false when the file cannot be written.
    static bool writeValue(const std::u16string& key, const std::u16string& name, uint32_t type,
                           const std::vector<uint8_t>& data);
    // False when the value was absent or the file cannot be written.
    static bool deleteValue(const std::u16string& key, const std::u16string& name);

    // The text forms of the file, for tests.
    static std::string escapeText(const std::u16string& text);
    static bool unescapeText(const std::string& text, std::u16string& out);
};
