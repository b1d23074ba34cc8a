/*
 * Stores each text once in an unordered_set and walks the set with a single cursor kept inside it.
 * The static functions take the handle by reference and accept a null one: lookups then answer
 * false, the count is 0 and an add does nothing. As the cursor belongs to the set, two iterations
 * over one set disturb each other.
 */
#include "zarn_common/twidestringset.h"

#include <cstdint>
#include <string>
#include <unordered_set>

#include "zarn_common/twidestring.h"

namespace {

// 64-bit FNV-1a over the UTF-16 little-endian bytes.
struct tfnv1a {
    size_t operator()(const std::u16string& text) const
    {
        uint64_t hash = 14695981039346656037ULL;
        for (char16_t unit : text) {
            hash = (hash ^ (unit & 0xFF)) * 1099511628211ULL;
            hash = (hash ^ (unit >> 8)) * 1099511628211ULL;
        }
        return static_cast<size_t>(hash);
    }
};

} // namespace

struct TWideStringSet::timpl {
    std::unordered_set<std::u16string, tfnv1a> elements { 8 };
    // Meaningful only while cursorValid is true, because an insertion may rehash the set and that
    // invalidates iterators.
    std::unordered_set<std::u16string, tfnv1a>::const_iterator cursor;
    bool cursorValid { false };
};

TWideStringSet::TWideStringSet() : m_impl(new timpl) { m_impl->elements.max_load_factor(1.0f); }

// Defined here because unique_ptr needs the complete timpl to delete it.
TWideStringSet::~TWideStringSet() = default;

void TWideStringSet::create(TWideStringSet*& handle) { handle = new TWideStringSet; }

void TWideStringSet::destroy(TWideStringSet*& handle)
{
    delete handle;
    handle = nullptr;
}

void TWideStringSet::add(TWideStringSet*& handle, const char16_t* text)
{
    if (!handle) return;
    // insert reports false in second for a text already present, so a duplicate leaves a running
    // iteration alone.
    if (handle->m_impl->elements.insert(text ? std::u16string(text) : std::u16string()).second)
        handle->m_impl->cursorValid = false;
}

bool TWideStringSet::contains(TWideStringSet*& handle, const char16_t* text)
{
    if (!handle) return false;
    return handle->m_impl->elements.count(text ? std::u16string(text) : std::u16string()) != 0;
}

bool TWideStringSet::first(TWideStringSet*& handle, TWideString& out)
{
    if (!handle || handle->m_impl->elements.empty()) return false;
    timpl& impl = *handle->m_impl;
    impl.cursor = impl.elements.begin();
    impl.cursorValid = true;
    out = TWideString(impl.cursor->c_str(), static_cast<int>(impl.cursor->size()));
    return true;
}

bool TWideStringSet::next(TWideStringSet*& handle, TWideString& out)
{
    if (!handle || !handle->m_impl->cursorValid) return false;
    timpl& impl = *handle->m_impl;
    // The first test keeps a cursor already at the end from being advanced again, so repeated
    // calls after the last element go on answering false with out unchanged.
    if (impl.cursor == impl.elements.end() || ++impl.cursor == impl.elements.end()) return false;
    out = TWideString(impl.cursor->c_str(), static_cast<int>(impl.cursor->size()));
    return true;
}

int TWideStringSet::count(TWideStringSet*& handle)
{
    return handle ? static_cast<int>(handle->m_impl->elements.size()) : 0;
}
