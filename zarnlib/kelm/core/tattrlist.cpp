/*
 * Keeps attribute values under case-folded names and lets a list inherit from a chain of parents.
 * setAttr and removeAttr work on the list's own entries, while findAttr reads a merged list, built
 * on the first lookup from copies of the parent's view with the own entries on top. That merged
 * list is kept until dropMergedList, setParent or updateTheme drops it, so entries set later on
 * the list or its ancestors do not reach lookups before then. A list without a parent reads its
 * own entries directly.
 */
#include "kelm/core/tattrlist.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "kelm/core/parseutils.h"
#include "kelm/core/style.h"
#include "kelm/core/tobjectref.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.resource";

std::string upperKey(const char* name)
{
    std::string key = name ? name : "";
    for (char& c : key) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

} // namespace

struct TAttrList::tprivate {
    struct tentry {
        tAttrValue value;
        // The spelling last given: the key for "textColor" is TEXTCOLOR, but forEachAttr reports
        // the name as written.
        TAnsiString name;
    };
    std::unordered_map<std::string, tentry> entries;
    tObjectRef<TAttrList> merged;
    // Held: a package may replace the parent style under the same name
    // while this list still merges through it.
    tObjectRef<TAttrList> parent;
    int lookups { 0 };
    bool caseInsensitive { true };
    TAnsiString resourceName;

    std::string keyOf(const char* name) const { return caseInsensitive ? upperKey(name) : std::string(name ? name : ""); }
};

TAttrList::TAttrList(const char* name, const char* resourceName) : m_private(std::make_unique<tprivate>())
{
    setName(name ? name : "");
    m_private->resourceName = resourceName ? resourceName : "";
}

TAttrList::~TAttrList() = default;

// Returns true for a new name; a name that differs only in case replaces the value and the
// spelling and returns false.
bool TAttrList::setAttr(const char* name, const tAttrValue& value)
{
    auto [it, added] = m_private->entries.try_emplace(m_private->keyOf(name));
    it->second.value.assign(value);
    it->second.name = name ? name : "";
    return added;
}

bool TAttrList::addAttrText(const char* name, const char* text, int mask, const char* sourceFile)
{
    tAttrValue value;
    // The result is not tested: text that matches nothing is still stored, as a null value, and
    // hides a parent's attribute of that name.
    parse_attr(value, text, mask);
    value.setSource(sourceFile);
    return setAttr(name, value);
}

void TAttrList::removeAttr(const char* name) { m_private->entries.erase(m_private->keyOf(name)); }

// Takes plain and reference forms: "?attr/textColor" loses "?" and "attr/" and is looked up as
// TEXTCOLOR. The pointer leads into the entries of the list searched, so it must not outlive that
// entry or the merged list.
const tAttrValue* TAttrList::findAttr(const char* name)
{
    TAttrList* view = mergedList();
    ++m_private->lookups;
    if (!name)
        return nullptr;
    if (*name == '?')
        ++name;
    if (strncasecmp(name, "attr/", 5) == 0)
        name += 5;
    auto found = view->m_private->entries.find(m_private->keyOf(name));
    return found == view->m_private->entries.end() ? nullptr : &found->second.value;
}

void TAttrList::forEachAttr(const std::function<void(const TAnsiString& name, const tAttrValue& value)>& callback) const
{
    for (const auto& [key, entry] : m_private->entries)
        callback(entry.name, entry.value);
}

void TAttrList::clear()
{
    m_private->entries.clear();
    if (m_private->merged)
        m_private->merged->m_private->entries.clear();
    m_private->lookups = 0;
}

TAttrList* TAttrList::mergedList() { return mergedList(0); }

TAttrList* TAttrList::mergedList(int depth)
{
    if (!m_private->parent)
        return this;
    if (m_private->merged)
        return m_private->merged.get();
    TAttrList* parentView = m_private->parent.get();
    // Past the depth limit the parent's own entries are used without its ancestors.
    if (depth < kMaxParentDepth) {
        parentView = m_private->parent->mergedList(depth + 1);
    } else {
        MLOG(MLOG_ERROR, kTag, "can not resolve parent:%s", m_private->parent->getName().c_str());
    }
    TAnsiString name = getName();
    name += ".atrlist.mergeparent.";
    name += parentView->getName();
    auto* view = new TAttrList(name.c_str(), m_private->resourceName.c_str());
    m_private->merged.reset(view);
    // Parent entries go in first and own entries overwrite them: {A:1, B:2} under {B:3} gives
    // {A:1, B:3}.
    for (const auto& [key, entry] : parentView->m_private->entries)
        view->m_private->entries.emplace(key, entry);
    for (const auto& [key, entry] : m_private->entries)
        view->m_private->entries[key] = entry;
    return view;
}

void TAttrList::mergeChainInto(TAttrList& target) const { mergeChainInto(target, 0); }

void TAttrList::mergeChainInto(TAttrList& target, int depth) const
{
    // Recursing before writing puts the farthest ancestor in first, so nearer lists override it.
    if (m_private->parent && depth < kMaxParentDepth)
        m_private->parent->mergeChainInto(target, depth + 1);
    for (const auto& [key, entry] : m_private->entries)
        target.m_private->entries[key] = entry;
}

void TAttrList::dropMergedList() { m_private->merged.reset(); }

TAttrList* TAttrList::getParent() const { return m_private->parent.get(); }

bool TAttrList::setParent(TAttrList* parent)
{
    int depth = 0;
    // The walk runs before anything is stored, so a cycle or an overlong chain leaves the old
    // parent in place.
    for (TAttrList* p = parent; p; p = p->m_private->parent.get()) {
        if (p == this || ++depth > kMaxParentDepth) {
            MLOG(MLOG_ERROR, kTag, "can not resolve parent:%s", parent->getName().c_str());
            return false;
        }
    }
    m_private->parent.reset(parent);
    m_private->merged.reset();
    return true;
}

int TAttrList::getLookupCount() const { return m_private->lookups; }

const TAnsiString& TAttrList::getResourceName() const { return m_private->resourceName; }

size_t TAttrList::size() const { return m_private->entries.size(); }

// Copies the own entries only, not the parent's. The new style starts with a reference count of 0,
// so the caller must take a reference or release it.
Style* TAttrList::style_new() const
{
    TAnsiString name = getName();
    name += ".dup";
    auto* style = new Style(name.c_str(), m_private->resourceName.c_str());
    style->replaceEntriesWith(*this);
    return style;
}

void TAttrList::replaceEntriesWith(const TAttrList& source)
{
    if (&source != this)
        m_private->entries = source.m_private->entries;
}

bool TAttrList::updateTheme(const ResContext* context)
{
    dropMergedList();
    bool changed = false;
    // The |= calls updateTheme on the remaining entries even after one reports a change; a
    // short-circuiting || would skip them.
    for (auto& [key, entry] : m_private->entries)
        changed |= entry.value.updateTheme(context);
    return changed;
}

} // namespace kelm
