#pragma once
// The names of an enumeration or options property, shared by the property
// and its clones. Names match ignoring ASCII case; entries keep their
// declaration order, which is the order their names are printed in.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>
#include "kelm/core/object.h"

namespace kelm {

struct tEnumEntry {
    uint64_t value { 0 };
    bool alias { false };
    TAnsiString name;
};

class tenumertecontainer : public Object {
public:
    // A name already present has its entry replaced in place.
    void add(uint64_t value, const char* name, bool alias);
    const tEnumEntry* find(const char* name) const;
    bool isEmpty() const { return m_entries.empty(); }
    const std::vector<tEnumEntry>& entries() const { return m_entries; }

    // Names to a number. Options: the text split at "|", the known pieces
    // OR-ed, true when any was known. Otherwise the whole text must be a name.
    // Unknown pieces are logged with the property's name; pieces are not trimmed.
    bool calculateValue(const char* text, bool options, const char* propertyName, uint64_t* out) const;
    // Options: the declared names whose bits are all set in the number, joined
    // by "|"; an enumeration: the first name equal to the number. Aliases are
    // never printed; without a match the decimal number.
    TAnsiString valueText(uint64_t number, bool options) const;

private:
    std::vector<tEnumEntry> m_entries;
    std::unordered_map<std::string, size_t> m_index;
};

} // namespace kelm
