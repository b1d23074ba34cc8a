/*
 * Declares the state behind a Resources object and the functions that fill and search it. A lookup
 * enters at resolveReference and narrows through findResource to findValue for the tables and
 * findFile for the archive's names. The tables fill on demand: the file list at the first file
 * search, the values at the first findValue, and single resource files when a reference reaches
 * them.
 */
#pragma once
// The private part of a package: its archive, file table, data cache and the
// tables its values files fill. Replaced as a whole by initWithData.

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include "kelm/resource/resources.h"
#include "kelm/resource/tmemzip.h"
#include "kelm/core/tobjectref.h"

namespace kelm {

class TAttrList;
class XmlNode;
class ResItemObject;

class resourceimpl {
public:
    resourceimpl(Resources* owner, const char* name, Resources* parent);
    ~resourceimpl();

    const std::string& stored(const std::string& key) const;
    std::string findFile(const char* name);
    void travelDir(const char* folder, const std::function<void(const std::string& storedName)>& visit);
    bool resolveReference(tAttrValue& out, const char* text);
    bool findResource(tAttrValue& out, const char* text);
    bool findValue(int kind, tAttrValue& out, const char* text);
    tdatabuffer getResourceData(const char* name);

    // Values files and resource files (the tables).
    void loadAttrs();
    void loadValuesFile(const std::string& storedName);
    bool loadFromXMLFile(const char* text, const char* fileName);
    bool loadFromXmlResourcesNode(XmlNode* element, bool resolveParents, const char* fileName);
    bool loadResourceNodes(XmlNode* first, bool resolveParents, const char* fileName);
    void addDrawable(const char* name, const char* fileName, Object* drawable);
    void addSelector(XmlNode* element, const char* name, const char* fileName);
    void addAnimation(const char* name, Object* animation, const char* fileName);
    void addStyle(XmlNode* element, const char* name, const char* fileName);
    void resolveStyleParents();
    Object* addResource(int kind, int fileType, const char* shortName, const char* storedName, const tdatabuffer& bytes);

    // Borrowed back pointer, also compared with parent to detect a package that is its own parent.
    Resources* owner { nullptr };
    TAnsiString name;
    bool valuesLoaded { false };
    TAnsiString root;
    // Set to 1 by initWithData together with archive; at 0 nothing is listed or cached.
    int sourceKind { 0 };
    std::unique_ptr<tmemzip> archive;
    tObjectRef<TAttrList> attributes;
    // Keyed by the upper-case name without "drawable/"; styles likewise omits "style/".
    std::unordered_map<std::string, tAttrValue> drawables;
    std::unordered_map<std::string, tObjectRef<Style>> styles;
    Resources* parent { nullptr };
    // Owned, and deleted with this object.
    XmlNode* keptRoot { nullptr };
    std::vector<std::pair<tObjectRef<Style>, TAnsiString>> pendingParents;
    // Maps the upper-case, backslash-separated path to the name as stored in the archive.
    std::unordered_map<std::string, std::string> files;
    bool fileListLoaded { false };
    // Also holds empty buffers for entries that could not be read.
    std::unordered_map<std::string, tdatabuffer> dataCache;
    int64_t heldBytes { 0 };   // in dataCache, at most Resources::kMaxHeldBytes

private:
    void loadFileNameList();
    std::string relativeToRoot(const char* name) const;
    bool isBuiltin() const;
    void keepRoot(XmlNode* element);
};

} // namespace kelm
