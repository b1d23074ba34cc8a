/*
 * Converts between text holding one file URI per line and lists of wide file paths. parseUriList()
 * splits the lines and has filePathOf() check and decode each one, while makeUriList() escapes
 * path bytes into the same form, so its output can be parsed back.
 */
#include "kelm/port/x11/urilist.h"

#include <strings.h>

#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/twidestrings.h"

namespace kelm {

namespace {

// Accepts both cases, so 'f' and 'F' give 15; -1 marks any other character.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path of one file URI, percent-decoded; false when the line is not a
// local file URI (or a '%' is not followed by two hex digits, or decodes to
// a NUL, which no path holds).
bool filePathOf(const std::string& uri, std::string& path)
{
    if (uri.size() < 7 || strncasecmp(uri.c_str(), "file://", 7) != 0)
        return false;
    size_t slash = uri.find('/', 7);
    if (slash == std::string::npos)
        return false;
    const std::string host = uri.substr(7, slash - 7);
    if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0)
        return false;
    path.clear();
    for (size_t i = slash; i < uri.size(); ++i) {
        char c = uri[i];
        if (c == '%') {
            if (i + 2 >= uri.size())
                return false;
            const int high = hexValue(uri[i + 1]);
            const int low = hexValue(uri[i + 2]);
            if (high < 0 || low < 0)
                return false;
            // "%2F" becomes 2 * 16 + 15 = 47, a '/'. Escapes yield raw bytes, so a multi-byte
            // character is assembled from several of them.
            c = static_cast<char>(high * 16 + low);
            if (c == '\0')
                return false;
            // Skips the two digits; the loop's own step skips the '%'.
            i += 2;
        } else if (c == '?' || c == '#') {
            break; // a query or fragment is no part of a file's path
        }
        path.push_back(c);
    }
    return path.size() > 0;
}

} // namespace

std::vector<TWideString> parseUriList(const char* data, size_t size)
{
    std::vector<TWideString> paths;
    if (!data)
        return paths;
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && data[end] != '\n' && data[end] != '\0')
            ++end;
        std::string line(data + start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string path;
        if (!line.empty() && line[0] != '#' && filePathOf(line, path))
            paths.push_back(fileNameToWide(path.c_str(), static_cast<int>(path.size())));
        // A NUL ends the whole list, even when bytes follow it within size.
        if (end < size && data[end] == '\0')
            break;
        start = end + 1;
    }
    return paths;
}

std::string makeUriList(const TWideStrings& paths)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string list;
    for (int i = 0; i < paths.count(); ++i) {
        TAnsiString bytes = fileNameToBytes(paths[i]);
        list += "file://";
        for (int j = 0; j < bytes.length(); ++j) {
            // Unsigned, so that bytes above 127 shift to a table index from 8 to 15 instead of a
            // negative one.
            const auto c = static_cast<unsigned char>(bytes.c_str()[j]);
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
            if (plain) {
                list.push_back(static_cast<char>(c));
            } else {
                list.push_back('%');
                list.push_back(kHex[c >> 4]);
                list.push_back(kHex[c & 15]);
            }
        }
        list += "\r\n";
    }
    return list;
}

} // namespace kelm
