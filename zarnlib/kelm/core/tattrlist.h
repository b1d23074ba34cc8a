#pragma once
// A named list of attributes (name to tAttrValue, names matched ignoring
// ASCII case) with a parent list whose entries it inherits. Lookups go
// through a merged view of the list and its parents, built once and cached.
// Styles and themes are such lists. UI thread only.

#include <functional>
#include <memory>

#include "kelm/core/object.h"
#include "kelm/core/tattrvalue.h"

namespace kelm {

class ResContext;
class Style;

class TAttrList : public Object {
public:
    explicit TAttrList(const char* name = nullptr, const char* resourceName = nullptr);
    ~TAttrList() override;

    int classId() const override { return CLASSID_TATTRLIST; }
    const char* className() const override { return "TAttrList"; }

    // Stores a copy; true when the name was new, false when an entry (value
    // and name as written) was replaced.
    bool setAttr(const char* name, const tAttrValue& value);
    // Parses the text under the mask and stores it with the file as source.
    bool addAttrText(const char* name, const char* text, int mask, const char* sourceFile);
    void removeAttr(const char* name);
    // The entry in the merged view ("?", then "attr/", skipped), or null.
    // Counts as a theme lookup. The pointer lives until the entry is removed
    // or the merged view is dropped.
    const tAttrValue* findAttr(const char* name);
    // This list's own entries, in the map's order.
    void forEachAttr(const std::function<void(const TAnsiString& name, const tAttrValue& value)>& callback) const;
    // Removes every entry, empties a cached merged view (it stays cached)
    // and resets the lookup count.
    void clear();

    // This list without a parent, else the cached merged view.
    TAttrList* mergedList();
    // The parent chain's entries (farthest first), then this list's own.
    void mergeChainInto(TAttrList& target) const;
    void dropMergedList();

    TAttrList* getParent() const;
    // Refuses ("can not resolve parent:%s") a parent whose chain reaches this
    // list; the list holds a reference on its parent.
    bool setParent(TAttrList* parent);

    int getLookupCount() const;
    const TAnsiString& getResourceName() const;
    size_t size() const;

    // A new style named after this list with ".dup", holding a copy of this
    // list's own entries and no parent.
    Style* style_new() const;
    // Drops the merged view and prepares every entry for a new theme; true
    // when an entry changed.
    bool updateTheme(const ResContext* context);

    // Longest parent chain that is merged.
    static constexpr int kMaxParentDepth = 32;

protected:
    void replaceEntriesWith(const TAttrList& source);

private:
    struct tprivate;
    TAttrList* mergedList(int depth);
    void mergeChainInto(TAttrList& target, int depth) const;

    std::unique_ptr<tprivate> m_private;
};

} // namespace kelm
