// The items of values files, XML resource files and <resources> elements
// loaded into a package's tables.

#include <cstring>
#include <strings.h>
#include "kelm/core/asciikey.h"
#include "kelm/resource/attrstatelist.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/resource/resfactories.h"
#include "kelm/resource/resitemobject.h"
#include "kelm/resource/resources_impl.h"
#include "kelm/core/style.h"
#include "kelm/core/tattrlist.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"
#include "kelm/resource/xmlresource.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.resource";

// Cuts at the first slash only and keeps the extension: "drawable/a/b.xml" gives "a/b.xml". A name
// without a slash comes back whole. The result points into fileName, so it lives no longer than
// that string.
const char* textAfterSlash(const char* fileName)
{
    const char* slash = strchr(fileName, '/');
    return slash ? slash + 1 : fileName;
}

ResItemObject* createDrawableFrom(XmlNode* element)
{
    return createDrawableFromXmlNode(element);
}

// The animation factory is a hook that may be unset. Null then means the same as "not an
// animation", and the callers go on to their next choice.
ResItemObject* createAnimationFrom(XmlNode* element)
{
    ResFactories& factories = ResFactories::instance();
    return factories.createAnimation ? factories.createAnimation(element) : nullptr;
}

} // namespace

// Parents are resolved once, after the whole directory has been read, so a style may name a parent
// that a later file defines. Until then addStyle only queues the pairs.
void resourceimpl::loadAttrs()
{
    MLOG_SCOPE(20, kTag, "loadAttrs");
    // Set before the files are read, so code that tests the flag during the load already finds it
    // true.
    valuesLoaded = true;
    travelDir("values", [this](const std::string& storedName) { loadValuesFile(storedName); });
    resolveStyleParents();
}

// An empty file is logged and skipped; the remaining files still load. The stored name goes along
// as the source recorded with each item.
void resourceimpl::loadValuesFile(const std::string& storedName)
{
    const tdatabuffer bytes = getResourceData(storedName.c_str());
    if (bytes.length <= 0) {
        MLOG(17, kTag, "xml file is empty:%s", storedName.c_str());
        return;
    }
    const TAnsiString text(reinterpret_cast<const char*>(bytes.data), static_cast<int>(bytes.length));
    loadFromXMLFile(text.c_str(), storedName.c_str());
}

// Null text is parsed with length 0. When parsing fails, the tables and the kept root stay as they
// were. Style parents are left queued here (resolveParents is false), so the caller has to run
// resolveStyleParents.
bool resourceimpl::loadFromXMLFile(const char* text, const char* fileName)
{
    MLOG(20, kTag, "loadFromXMLFile:%s", fileName ? fileName : "");
    XmlNode root;
    if (!parseResourceXmlText(text, text ? static_cast<int>(strlen(text)) : 0, kTag, root))
        return false;
    if (root.getNode())
        loadResourceNodes(&root, false, fileName);
    // Runs after the items are loaded, so the file's own root replaces any root that a nested
    // <resources> element kept on the way. A document without a node clears the kept root.
    keepRoot(&root);
    return true;
}

// The new wrapper is built before the old one is deleted, because element may be the kept root
// itself. The object owns the wrapper.
void resourceimpl::keepRoot(XmlNode* element)
{
    XmlNode* old = keptRoot;
    keptRoot = element && element->getNode() ? new XmlNode(element->getNode()) : nullptr;
    delete old;
}

// A null element counts as nothing to load and gives true. The element becomes the kept root
// before its children are read.
bool resourceimpl::loadFromXmlResourcesNode(XmlNode* element, bool resolveParents, const char* fileName)
{
    MLOG_SCOPE_F(20, kTag, "Resources::loadFromXmlResourcesNode", ":rootNode:%s,file:%s", element ? element->name() : "",
        fileName ? fileName : "");
    if (!element)
        return true;
    if (strcasecmp(element->name(), "resources") != 0)
        ZASSERT_AT("Resources::loadFromXmlResourcesNode");
    keepRoot(element);
    XmlNode* first = element->firstChild();
    // With children, loadResourceNodes resolves the parents at its end. An element without
    // children never gets there, so styles queued earlier are resolved here.
    if (first)
        loadResourceNodes(first, resolveParents, fileName);
    else if (resolveParents)
        resolveStyleParents();
    return true;
}

// Walks first and its following siblings and sends each element to the table that fits. The file's
// kind is tried before the tag, and an element that nothing accepts is logged without stopping the
// walk.
bool resourceimpl::loadResourceNodes(XmlNode* first, bool resolveParents, const char* fileName)
{
    const bool hasFileName = fileName && *fileName;
    const int fileKind = hasFileName ? Resources::refKindOf(fileName) : 0;
    for (XmlNode* element = first; element; element = element->nextSibling()) {
        if (!element->isElement())
            continue;
        XmlAttribute* nameAttribute = element->attribute("name", true);
        std::string itemName;
        // The name attribute wins. Without it the item is named after its file, so the root of
        // "drawable/box.xml" becomes "box.xml"; with neither there is no key to store it under,
        // and it is skipped.
        if (nameAttribute) {
            itemName = nameAttribute->value();
        } else if (!hasFileName) {
            MLOG(MLOG_ERROR, kTag, "attr missing name:%s", element->name());
            continue;
        } else {
            itemName = textAfterSlash(fileName);
        }
        const char* itemFile = hasFileName ? fileName : "";
        // The directory a file lies in decides first how its elements are read. If the factory
        // returns null, the element falls through to the tag tests below.
        if (fileKind == RESREF_DRAWABLE) {
            if (ResItemObject* drawable = createDrawableFrom(element)) {
                addDrawable(itemName.c_str(), itemFile, drawable);
                continue;
            }
        } else if (fileKind == RESREF_ANI) {
            if (ResItemObject* animation = createAnimationFrom(element)) {
                addAnimation(itemName.c_str(), animation, itemFile);
                continue;
            }
        }
        const char* tag = element->name();
        // Stays null unless the tag is a plain text value; the shared block below the chain stores
        // those.
        const char* valuePrefix = nullptr;
        int mask = 0;
        if (strcasecmp(tag, "style") == 0) {
            addStyle(element, itemName.c_str(), itemFile);
            continue;
        } else if (strcasecmp(tag, "color") == 0) {
            valuePrefix = "color/";
            mask = 0x04;
        } else if (strcasecmp(tag, "string") == 0) {
            valuePrefix = "string/";
            mask = 0x01;
        } else if (strcasecmp(tag, "dimen") == 0) {
            valuePrefix = "dimen/";
            mask = 0x20;
        } else if (strcasecmp(tag, "selector") == 0) {
            addSelector(element, itemName.c_str(), itemFile);
            continue;
        }
        if (valuePrefix) {
            // The prefix keeps the kinds apart in one table: a color and a string both named
            // "title" become "color/title" and "string/title".
            const std::string key = valuePrefix + itemName;
            const char* text = element->value();
            if (!attributes->addAttrText(key.c_str(), text ? text : "", mask, itemFile))
                MLOG(17, kTag, "attr alread exists(res:%s):%s", itemName.c_str(), text ? text : "");
            continue;
        }
        // For tags not matched above, both factories are asked before the tag is compared with
        // "resources", so a nested <resources> is entered only when neither makes an object of it.
        if (ResItemObject* drawable = createDrawableFrom(element)) {
            addDrawable(itemName.c_str(), itemFile, drawable);
        } else if (ResItemObject* animation = createAnimationFrom(element)) {
            addAnimation(itemName.c_str(), animation, itemFile);
        } else if (strcasecmp(tag, "resources") == 0) {
            loadFromXmlResourcesNode(element, resolveParents, fileName);
        } else {
            MLOG(17, kTag, "unknow resourece item:%s", tag);
        }
    }
    if (resolveParents)
        resolveStyleParents();
    return true;
}

// The full name joins package, kind and style: package "app" and style "Button" give
// "app:style/Button". Children without a name attribute are passed over, and a missing value is
// stored as empty text.
void resourceimpl::addStyle(XmlNode* element, const char* styleName, const char* fileName)
{
    MLOG(20, kTag, "add style:%s", styleName);
    TAnsiString fullName(name);
    fullName += ":style/";
    fullName += styleName;
    tObjectRef<Style> style(new Style(styleName, fullName.c_str()));
    // Only the parent's name is stored, as that style may not be loaded yet. The pair holds a
    // reference to the style, which keeps it alive until resolveStyleParents runs.
    if (XmlAttribute* parentAttribute = element->attribute("parent", true))
        pendingParents.emplace_back(style, TAnsiString(parentAttribute->value()));
    for (XmlNode* child = element->firstChild(); child; child = child->nextSibling()) {
        if (!child->isElement())
            continue;
        XmlAttribute* itemName = child->attribute("name", true);
        if (!itemName)
            continue;
        tAttrValue value(child->value() ? child->value() : "");
        value.setSource(fileName);
        if (!style->setAttr(itemName->value(), value))
            MLOG(17, kTag, "attr alread exists:%s,filename:%s", itemName->value(), fileName);
    }
    // The key is upper-cased, so "Button" and "BUTTON" share a slot. A duplicate is logged and the
    // later style takes the slot.
    tObjectRef<Style>& slot = styles[asciiUpperKey(styleName)];
    if (slot)
        MLOG(MLOG_ERROR, kTag, "duplicate style:%s", styleName);
    slot = style;
}

void resourceimpl::addDrawable(const char* drawableName, const char* fileName, Object* drawable)
{
    tAttrValue value;
    value.setObject(drawable);
    value.setSource(fileName);
    // emplace leaves an existing entry alone, and its flag tells a new key from a duplicate. The
    // assignment below then overwrites in both cases, so the last drawable wins.
    auto inserted = drawables.emplace(asciiUpperKey(drawableName), tAttrValue());
    if (!inserted.second)
        MLOG(MLOG_ERROR, kTag, "duplicate shapedrawable:%s", drawableName);
    inserted.first->second = value;
}

// kind goes in as the file's kind, or 0 without a file, and is passed by address; its value after
// the parse picks the table.
void resourceimpl::addSelector(XmlNode* element, const char* selectorName, const char* fileName)
{
    int kind = fileName && *fileName ? Resources::refKindOf(fileName) : 0;
    ResItemObject* list = AttrStateList::parseCreateRefAttrStateList(element, &kind);
    if (!list)
        return;
    // Keeps the list referenced until the method returns, also on the path that stores it nowhere
    // because its kind is none of the three.
    tObjectRef<ResItemObject> held(list);
    if (kind == RESREF_DRAWABLE) {
        addDrawable(selectorName, fileName, list);
        return;
    }
    if (kind != RESREF_COLOR && kind != RESREF_ANI)
        return;
    tAttrValue value;
    value.setObject(list);
    value.setText(selectorName);
    value.setSource(fileName);
    const std::string key = std::string(kind == RESREF_COLOR ? "color/" : "ani/") + selectorName;
    if (!attributes->setAttr(key.c_str(), value))
        MLOG(17, kTag, "attr alread exists,res:%s", selectorName);
}

// Animations share the attributes table with the text values, under keys such as "ani/fade". When
// setAttr refuses the key, this is logged and the load goes on.
void resourceimpl::addAnimation(const char* animationName, Object* animation, const char* fileName)
{
    tObjectRef<Object> held(animation);
    tAttrValue value;
    value.setObject(animation);
    value.setText(animationName);
    value.setSource(fileName);
    const std::string key = std::string("ani/") + animationName;
    if (!attributes->setAttr(key.c_str(), value))
        MLOG(17, kTag, "attr alread exists,res:%s", animationName);
}

void resourceimpl::resolveStyleParents()
{
    // Taken out first: a parent lookup may load more files and add pairs.
    std::vector<std::pair<tObjectRef<Style>, TAnsiString>> pending;
    // The swap leaves the member empty. Pairs added by a lookup in the loop go there and wait for
    // the next call, and they cannot invalidate the iteration.
    pending.swap(pendingParents);
    for (auto& pair : pending) {
        Style* parentStyle = owner->getStyle(pair.second.c_str());
        // Each pair gets one try: a style whose parent is not found or not accepted is logged and
        // not queued again.
        if (!parentStyle || !pair.first->setParent(parentStyle))
            MLOG(MLOG_ERROR, kTag, "can not resolve parent:%s", pair.second.c_str());
    }
}

} // namespace kelm
