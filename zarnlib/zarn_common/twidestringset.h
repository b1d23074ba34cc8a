#pragma once
// A hash set of UTF-16 texts behind a handle, with a first/next cursor: the
// file names chosen for an operation, each once. Elements compare exactly
// (unit by unit, case-sensitive). The cursor is valid from first() until the
// set changes; after add() an iteration starts again with first().

#include <memory>

class TWideString;

class TWideStringSet {
public:
    static void create(TWideStringSet*& handle);
    static void destroy(TWideStringSet*& handle);
    // A null text adds the empty text; an element already there changes nothing.
    static void add(TWideStringSet*& handle, const char16_t* text);
    static bool contains(TWideStringSet*& handle, const char16_t* text);
    static bool first(TWideStringSet*& handle, TWideString& out);
    static bool next(TWideStringSet*& handle, TWideString& out);
    static int count(TWideStringSet*& handle);

    ~TWideStringSet();

private:
    TWideStringSet();
    struct timpl;
    std::unique_ptr<timpl> m_impl;
};
