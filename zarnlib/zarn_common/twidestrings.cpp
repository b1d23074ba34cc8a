#include "zarn_common/twidestrings.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "zarn_common/twidestring.h"

struct TWideStrings::tprivate {
    std::vector<TWideString*> items;
};

TWideStrings::TWideStrings() : m_private(new tprivate) {}

TWideStrings::TWideStrings(const TWideStrings& other) : TWideStrings() { copyFrom(other); }

TWideStrings::TWideStrings(TWideStrings&& other) : m_private(new tprivate) { std::swap(m_private, other.m_private); }

TWideStrings& TWideStrings::operator=(const TWideStrings& other)
{
    if (this != &other) copyFrom(other);
    return *this;
}

TWideStrings& TWideStrings::operator=(TWideStrings&& other)
{
    if (this != &other) {
        clear();
        std::swap(m_private, other.m_private);
    }
    return *this;
}

TWideStrings::~TWideStrings()
{
    clear();
    delete m_private;
}

int TWideStrings::count() const { return static_cast<int>(m_private->items.size()); }

TWideString& TWideStrings::operator[](int index)
{
    if (index < 0 || index >= count()) throw std::out_of_range("TWideStrings::operator[]");
    return *m_private->items[static_cast<size_t>(index)];
}

const TWideString& TWideStrings::operator[](int index) const
{
    if (index < 0 || index >= count()) throw std::out_of_range("TWideStrings::operator[]");
    return *m_private->items[static_cast<size_t>(index)];
}

void TWideStrings::add(const TWideString& text) { m_private->items.push_back(new TWideString(text)); }

void TWideStrings::add(const char16_t* text) { m_private->items.push_back(new TWideString(text)); }

void TWideStrings::clear()
{
    for (TWideString* item : m_private->items) delete item;
    m_private->items.clear();
}

void TWideStrings::copyFrom(const TWideStrings& other)
{
    if (this == &other) return;
    clear();
    m_private->items.reserve(other.m_private->items.size());
    for (const TWideString* item : other.m_private->items) add(*item);
}

void TWideStrings::split(const char16_t* text)
{
    clear();
    if (!text) return;
    const char16_t* p = text;
    while (*p) {
        const char16_t* end = p;
        while (*end && *end != u';') ++end;
        add(TWideString(p, static_cast<int>(end - p)));
        p = *end ? end + 1 : end;
    }
}

TWideString TWideStrings::joinNul() const
{
    std::u16string joined;
    const auto& items = m_private->items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0 || items[i]->length() == 0) joined += u'\0';
        joined.append(items[i]->c_str(), static_cast<size_t>(items[i]->length()));
    }
    // Built through data(): assign() stops at a leading NUL unit.
    TWideString out;
    const int n = static_cast<int>(joined.size());
    if (n > 0 && out.reserve(n, false)) {
        std::copy(joined.begin(), joined.end(), out.data());
        out.setLength(n);
    }
    return out;
}
