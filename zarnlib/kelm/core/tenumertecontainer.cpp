/*
 * Keeps enumeration names in a vector in declaration order, with a hash map from the upper-cased
 * name to its vector position. Parsing goes through the map, with one lookup for an enumeration
 * and one per piece for options. Printing walks the vector, so declaration order decides which
 * name wins.
 */
#include "kelm/core/tenumertecontainer.h"

#include "kelm/core/asciikey.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {
const char* const kTag = "kl.attrlist";
} // namespace

void tenumertecontainer::add(uint64_t value, const char* name, bool alias)
{
    tEnumEntry entry;
    entry.value = value;
    entry.alias = alias;
    entry.name = name ? name : "";
    // emplace leaves an existing key untouched and returns its position, so a repeated name
    // overwrites its entry but keeps its place in the printing order.
    auto inserted = m_index.emplace(asciiUpperKey(name), m_entries.size());
    if (inserted.second)
        m_entries.push_back(entry);
    else
        m_entries[inserted.first->second] = entry;
}

const tEnumEntry* tenumertecontainer::find(const char* name) const
{
    auto found = m_index.find(asciiUpperKey(name));
    // Points into the vector, so a later add() may invalidate it.
    return found == m_index.end() ? nullptr : &m_entries[found->second];
}

bool tenumertecontainer::calculateValue(const char* text, bool options, const char* propertyName,
    uint64_t* out) const
{
    *out = 0;
    const std::string whole(text ? text : "");
    if (!options) {
        const tEnumEntry* entry = find(whole.c_str());
        if (entry) {
            *out = entry->value;
            return true;
        }
        MLOG(17, kTag, "unknow value \"%s\" for %s", whole.c_str(), propertyName);
        return false;
    }
    bool anyKnown = false;
    size_t start = 0;
    // The <= lets an empty last piece through: "a|" gives "a" and then "", and an empty text gives
    // one empty piece.
    while (start <= whole.size()) {
        size_t bar = whole.find('|', start);
        if (bar == std::string::npos)
            bar = whole.size();
        const std::string piece = whole.substr(start, bar - start);
        const tEnumEntry* entry = find(piece.c_str());
        if (entry) {
            *out |= entry->value;
            anyKnown = true;
        } else {
            MLOG(17, kTag, "unknow value \"%s\" for %s", piece.c_str(), propertyName);
        }
        start = bar + 1;
    }
    return anyKnown;
}

TAnsiString tenumertecontainer::valueText(uint64_t number, bool options) const
{
    TAnsiString text;
    for (const tEnumEntry& entry : m_entries) {
        if (entry.alias)
            continue;
        if (options) {
            // With 1, 2 and 3 declared, the number 3 prints all three names, while 2 prints just
            // the second.
            if ((number & entry.value) != entry.value)
                continue;
            if (!text.isEmpty())
                text += "|";
            text += entry.name;
        } else if (entry.value == number) {
            return entry.name;
        }
    }
    if (text.isEmpty())
        text.setUInt64(number);
    return text;
}

} // namespace kelm
