#include "zarn_common/tansistrings.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "zarn_common/mdatastream.h"
#include "zarn_common/tansistring.h"

struct TAnsiStrings::tprivate {
    std::vector<TAnsiString*> items;
};

TAnsiStrings::TAnsiStrings() : m_private(new tprivate) {}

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

int TAnsiStrings::count() const { return static_cast<int>(m_private->items.size()); }

TAnsiString& TAnsiStrings::operator[](int index)
{
    if (index < 0 || index >= count()) throw std::out_of_range("TAnsiStrings::operator[]");
    return *m_private->items[static_cast<size_t>(index)];
}

const TAnsiString& TAnsiStrings::operator[](int index) const
{
    if (index < 0 || index >= count()) throw std::out_of_range("TAnsiStrings::operator[]");
    return *m_private->items[static_cast<size_t>(index)];
}

void TAnsiStrings::add(const TAnsiString& text) { m_private->items.push_back(new TAnsiString(text)); }

void TAnsiStrings::add(TAnsiString&& text) { m_private->items.push_back(new TAnsiString(std::move(text))); }

void TAnsiStrings::add(const char* text) { m_private->items.push_back(new TAnsiString(text)); }

void TAnsiStrings::clear()
{
    for (TAnsiString* item : m_private->items) delete item;
    m_private->items.clear();
}

void TAnsiStrings::copyFrom(const TAnsiStrings& other)
{
    if (this == &other) return;
    clear();
    m_private->items.reserve(other.m_private->items.size());
    for (const TAnsiString* item : other.m_private->items) add(*item);
}

void TAnsiStrings::split(const char* text, const char* separators)
{
    if (!separators || !separators[0]) {
        splitLines(text, 0);
        return;
    }
    clear();
    if (!text) return;
    const char* p = text;
    while (*p) {
        const size_t n = strcspn(p, separators);
        add(TAnsiString(p, static_cast<int>(n)));
        p += n;
        if (*p) ++p;
    }
}

void TAnsiStrings::splitLines(const char* text, int n)
{
    clear();
    if (!text) return;
    size_t limit = strlen(text);
    if (n > 0 && static_cast<size_t>(n) < limit) limit = static_cast<size_t>(n);
    size_t pos = 0;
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
    TAnsiString joined;
    const auto& items = m_private->items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0 || items[i]->length() == 0) joined += '\n';
        joined += *items[i];
    }
    tdatastreamWriter writer(path);
    if (!writer.isOpen()) return false;
    const int64_t written = joined.length() > 0 ? writer.writeData(joined.c_str(), joined.length()) : 0;
    const bool closed = writer.close();
    return closed && written == joined.length();
}
