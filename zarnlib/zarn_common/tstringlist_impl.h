#pragma once
// The code TAnsiStrings and TWideStrings share: the ordered array of owned
// strings behind their private part, and the splitting and joining rules the
// two lists have in common. Private to the base library; S is the string class.

#include <climits>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

template <typename S>
struct tstringlist {
    std::vector<S*> items;

    int count() const { return static_cast<int>(items.size()); }

    // The message names the operator of the list class.
    S& at(int index, const char* message) const
    {
        if (index < 0 || index >= count())
            throw std::out_of_range(message);
        return *items[static_cast<size_t>(index)];
    }

    // Appends a new string made from the arguments.
    template <typename... Args>
    void add(Args&&... args)
    {
        std::unique_ptr<S> item(new S(std::forward<Args>(args)...));
        items.push_back(item.get());
        item.release();
    }

    void clear()
    {
        for (S* item : items)
            delete item;
        items.clear();
    }

    void copyFrom(const tstringlist& other)
    {
        if (this == &other)
            return;
        clear();
        items.reserve(other.items.size());
        for (const S* item : other.items)
            add(*item);
    }

    // Clears, then appends the pieces of the text between the units for
    // which isSeparator is true; a separator at the very end adds no empty
    // piece. A null text leaves the list empty.
    template <typename Unit, typename Predicate>
    void split(const Unit* text, Predicate isSeparator)
    {
        clear();
        if (!text)
            return;
        const Unit* p = text;
        while (*p) {
            const Unit* end = p;
            while (*end && !isSeparator(*end))
                ++end;
            add(p, static_cast<int>(end - p));
            p = *end ? end + 1 : end;
        }
    }

    // The items in order with a separator before each but the first, and
    // before the first too when it is empty.
    template <typename Unit>
    S joined(Unit separator) const
    {
        auto needsSeparator = [this](size_t i) { return i > 0 || items[i]->length() == 0; };
        int64_t total = 0;
        for (size_t i = 0; i < items.size(); ++i)
            total += (needsSeparator(i) ? 1 : 0) + items[i]->length();
        S out;
        if (total > 0 && total < INT_MAX)  // longer ones fail in the appends
            out.reserve(static_cast<int>(total), false);
        for (size_t i = 0; i < items.size(); ++i) {
            if (needsSeparator(i))
                out += separator;
            out += *items[i];
        }
        return out;
    }
};
