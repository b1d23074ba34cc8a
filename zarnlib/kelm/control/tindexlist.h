#pragma once
// A list of 64-bit item indexes: how selections are handed to and from the
// list controls. The list controls keep theirs in ascending order; a list
// built by an application keeps the order it was given.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kelm {

class TIndexList {
public:
    TIndexList() = default;
    TIndexList(std::initializer_list<int64_t> values) : m_values(values) {}

    void add(int64_t value) { m_values.push_back(value); }
    // Erases every element equal to value.
    void remove(int64_t value);
    // Same count and the same values in the same order.
    bool equals(const TIndexList& other) const { return m_values == other.m_values; }
    bool contains(int64_t value) const;
    void clear() { m_values.clear(); }
    void sort();

    int count() const { return static_cast<int>(m_values.size()); }
    bool isEmpty() const { return m_values.empty(); }
    int64_t at(int i) const { return m_values[static_cast<size_t>(i)]; }
    const std::vector<int64_t>& values() const { return m_values; }
    std::vector<int64_t>& values() { return m_values; }

private:
    std::vector<int64_t> m_values;
};

} // namespace kelm
