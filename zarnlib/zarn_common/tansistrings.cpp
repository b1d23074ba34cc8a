/*
 * Implements the string list by forwarding storage work to a list template object behind
 * m_private. Every constructor allocates that object and moves only swap the pointers, so
 * m_private is never null and a moved-from list stays usable. Without separators split hands over
 * to splitLines, which replaces the current items. Saving joins the items into one text before it
 * opens the file.
 */
#include "zarn_common/tansistrings.h"

#include <cstring>

#include "zarn_common/mdatastream.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tstringlist_impl.h"

struct TAnsiStrings::tprivate : tstringlist<TAnsiString> {};

TAnsiStrings::TAnsiStrings() : m_private(new tprivate) {}

// Once the delegated constructor has returned, the object counts as constructed, so an exception
// from split still runs the destructor and frees m_private.
TAnsiStrings::TAnsiStrings(const char* text, const char* separators) : TAnsiStrings() { split(text, separators); }

TAnsiStrings::TAnsiStrings(const TAnsiStrings& other) : TAnsiStrings() { copyFrom(other); }

TAnsiStrings::TAnsiStrings(TAnsiStrings&& other) : m_private(new tprivate)
{
    std::swap(m_private, other.m_private);
}

TAnsiStrings& TAnsiStrings::operator=(const TAnsiStrings& other)
{
    if (this != &other) copyFrom(other);
    return *this;
}

TAnsiStrings& TAnsiStrings::operator=(TAnsiStrings&& other)
{
    if (this != &other) {
        clear();
        std::swap(m_private, other.m_private);
    }
    return *this;
}

TAnsiStrings::~TAnsiStrings()
{
    clear();
    delete m_private;
}

int TAnsiStrings::count() const { return m_private->count(); }
TAnsiString& TAnsiStrings::operator[](int index) { return m_private->at(index, "TAnsiStrings::operator[]"); }
const TAnsiString& TAnsiStrings::operator[](int index) const { return m_private->at(index, "TAnsiStrings::operator[]"); }
void TAnsiStrings::add(const TAnsiString& text) { m_private->add(text); }
void TAnsiStrings::add(TAnsiString&& text) { m_private->add(std::move(text)); }
void TAnsiStrings::add(const char* text) { m_private->add(text); }
void TAnsiStrings::clear() { m_private->clear(); }
void TAnsiStrings::copyFrom(const TAnsiStrings& other) { m_private->copyFrom(*other.m_private); }

void TAnsiStrings::split(const char* text, const char* separators)
{
    if (!separators || !separators[0]) {
        splitLines(text, 0);
        return;
    }
    m_private->split(text, [separators](char c) { return strchr(separators, c) != nullptr; });
}

void TAnsiStrings::splitLines(const char* text, int n)
{
    clear();
    if (!text) return;
    // The text needs its NUL even when n is given; an n of 0 or less sets no limit.
    size_t limit = strlen(text);
    if (n > 0 && static_cast<size_t>(n) < limit) limit = static_cast<size_t>(n);
    size_t pos = 0;
    // For a CR LF LF b LF the items are a, an empty one and b: CR LF is skipped as one break, and
    // the last LF leaves pos at limit.
    while (pos < limit) {
        size_t end = pos;
        while (end < limit && text[end] != '\r' && text[end] != '\n') ++end;
        add(TAnsiString(text + pos, static_cast<int>(end - pos)));
        if (end >= limit) break;
        pos = end + 1;
        if (text[end] == '\r' && pos < limit && text[pos] == '\n') ++pos;
    }
}

bool TAnsiStrings::saveToFile(const char16_t* path) const
{
    if (!path || !path[0]) return false;
    const TAnsiString joined = m_private->joined('\n');
    tdatastreamWriter writer(path);
    if (!writer.isOpen()) return false;
    // An empty text skips the write, so the result then rests on close alone.
    const int64_t written = joined.length() > 0 ? writer.writeData(joined.c_str(), joined.length()) : 0;
    const bool closed = writer.close();
    return closed && written == joined.length();
}
