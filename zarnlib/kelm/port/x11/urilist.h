#pragma once
// The text/uri-list of drag and drop (RFC 2483): one URI a line, CRLF (a
// bare LF is taken too), '#' lines are comments. Only file URIs name
// files: "file:///path" or "file://localhost/path", percent-encoded bytes.
// No X11 here: tests run it headless.

#include <string>
#include <vector>

#include "zarn_common/twidestring.h"

class TWideStrings;

namespace kelm {

// The local paths of a list, whole and in order; other URIs (another host,
// another scheme, a relative or malformed one) are left out. Path bytes
// that are not UTF-8 come back losslessly (fileNameToWide).
std::vector<TWideString> parseUriList(const char* data, size_t size);
// One "file://" URI a path, CRLF after each; every byte outside the
// unreserved set and '/' is percent-encoded.
std::string makeUriList(const TWideStrings& paths);

} // namespace kelm
