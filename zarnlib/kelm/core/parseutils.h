#pragma once
// The attribute text parser and the small text parsers built on it. Parsing
// never throws: texts that match nothing give TYPE_NULL and a log line.

#include "zarn_common/tansistring.h"

namespace kelm {

struct tAttrValue;
struct tLayoutParam;
class ResContext;

// Parses text into the value under an accept mask (tAcceptMask). 1 when the
// value holds something (TYPE_NULL for an empty text or "@null" included), 0
// when nothing matched. The value's text becomes a copy of the text unless it
// already is that very text.
int parse_attr(tAttrValue& value, const char* text, int mask);

// "match_parent", "wrap_content" or a size in pixels; always 1.
int parseLayoutSize(tLayoutParam& out, tAttrValue& value, const ResContext* context);
// Two ints separated by a comma ("1054,700", "10dp,4dp"); the position after
// the pair (after a second comma, or at the terminating NUL), or null.
const char* parseIntPair(const char* text, int* first, int* second);
// Alignment keywords joined by "|" into gravity flags; always 1.
int parseAlignment(int& flags, const char* text);
// "object.property", where an object name between single quotes may hold
// dots; 1, or 2 for an empty path.
int splitObjectProperty(const TAnsiString& path, TAnsiString& object, TAnsiString& property);

} // namespace kelm
