/*
 * Forwards the list operations to a tstringlist held behind one pointer, which keeps that template
 * out of the header. Each object owns its own store from construction to destruction, and
 * m_private is never null in between, so the methods use it without a check.
 */
#include "zarn_common/twidestrings.h"

#include "zarn_common/tstringlist_impl.h"
#include "zarn_common/twidestring.h"

struct TWideStrings::tprivate : tstringlist<TWideString> {};

TWideStrings::TWideStrings() : m_private(new tprivate) {}

TWideStrings::TWideStrings(const TWideStrings& other) : TWideStrings() { copyFrom(other); }

// The new empty store is what the other object gets in the swap; without it the other would hold
// null and its next call would crash.
TWideStrings::TWideStrings(TWideStrings&& other) : m_private(new tprivate) { std::swap(m_private, other.m_private); }

TWideStrings& TWideStrings::operator=(const TWideStrings& other)
{
    if (this != &other) copyFrom(other);
    return *this;
}

TWideStrings& TWideStrings::operator=(TWideStrings&& other)
{
    if (this != &other) {
        // Clearing first means the swap hands the other an empty store, not this list's old items.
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

int TWideStrings::count() const { return m_private->count(); }
TWideString& TWideStrings::operator[](int index) { return m_private->at(index, "TWideStrings::operator[]"); }
const TWideString& TWideStrings::operator[](int index) const { return m_private->at(index, "TWideStrings::operator[]"); }
void TWideStrings::add(const TWideString& text) { m_private->add(text); }
void TWideStrings::add(const char16_t* text) { m_private->add(text); }
void TWideStrings::clear() { m_private->clear(); }
void TWideStrings::copyFrom(const TWideStrings& other) { m_private->copyFrom(*other.m_private); }

void TWideStrings::split(const char16_t* text)
{
    m_private->split(text, [](char16_t c) { return c == u';'; });
}

// The NUL units go in through operator+=, which appends whole strings and units.
TWideString TWideStrings::joinNul() const { return m_private->joined(u'\0'); }
