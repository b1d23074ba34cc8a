/*
 * Reads an object out of XML: load fetches the resource, and initWithXmlNode takes its root
 * through the attributes, the child elements and the closing callbacks. Each attribute goes to the
 * parse hook first and, if unhandled there, to the component's property of that name. Include
 * elements among the children are loaded and handed to onInitWithIncludeNode. Nested reads share
 * the global include counters, which is how the limits work across files and objects.
 */
#include "kelm/resource/resobject.h"

#include <cstring>
#include <strings.h>
#include "kelm/resource/component.h"
#include "kelm/resource/propertylist.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"
#include "kelm/resource/xmlresource.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.resitobj";

// Includes being read right now, outermost first; UI thread only.
int g_includeDepth = 0;
// Child lists being read inside each other, and the includes read since the
// outermost one started.
int g_subListDepth = 0;
int g_includeCount = 0;

} // namespace

// The load state is 0 before any read, 1 during one and 2 after it. The element is a wrapper owned
// here, separate from the caller's.
struct tresobjectimpl {
    int loadState { 0 };
    tAttrParseHook attributeHook;
    XmlNode* element { nullptr };

    ~tresobjectimpl() { delete element; }

    void holdElement(XmlNode* node)
    {
        if (element && node && element->getNode() == node->getNode())
            return;
        // The new wrapper is built before the old one is deleted, so a node reached through the
        // old one is still intact when it is read. Null just drops the held element.
        XmlNode* old = element;
        element = node ? new XmlNode(node->getNode()) : nullptr;
        delete old;
    }
};

ResObject::ResObject() : m_impl(new tresobjectimpl()) {}

ResObject::~ResObject()
{
    delete m_impl;
}


bool ResObject::initWithXmlNode(XmlNode* element, ResContext* context)
{
    m_impl->loadState = 1;
    m_impl->holdElement(element);
    tparseResult result = onWillLoadXMLNode(element, context);
    // Any other answer means the object dealt with the element itself, so neither its attributes
    // nor its children are read here.
    if (result == PARSE_UNHANDLED) {
        // Attributes come before children, so a child handler already sees the object's own
        // settings.
        initAttrsInNode(element, context);
        XmlNode* child = element ? element->firstChild() : nullptr;
        if (child)
            result = initWithSubNodeList(child, context);
    }
    // Set before the callbacks, so they see a finished object. The result they get is still
    // PARSE_UNHANDLED when the element had no children to read.
    m_impl->loadState = 2;
    onDidXmlLoaded(result);
    onAfterLoad();
    return true;
}

tparseResult ResObject::initWithSubNodeList(XmlNode* firstChild, ResContext* context)
{
    if (!context) {
        ZASSERT_AT("ResObject::initWithSubNodeList");
        return PARSE_REFUSED;
    }
    // Only the outermost list resets the count, so all lists read inside it, included files too,
    // share one allowance. The depth limit alone would not bound the work: with two includes in
    // each file, the tenth level already holds 2^10 = 1024 files.
    if (g_subListDepth == 0)
        g_includeCount = 0;
    ++g_subListDepth;
    readSubNodes(firstChild, context);
    --g_subListDepth;
    return PARSE_HANDLED;
}

void ResObject::readSubNodes(XmlNode* firstChild, ResContext* context)
{
    for (XmlNode* child = firstChild; child; child = child->nextSibling()) {
        if (!child->isElement())
            continue;
        if (strcasecmp(child->name(), "include") != 0) {
            onInitWithSubNode(child, context);
            continue;
        }
        XmlAttribute* fileAttribute = child->attribute("file", true);
        // "file" wins when both attributes are present.
        if (!fileAttribute)
            fileAttribute = child->attribute("layout", true);
        if (!fileAttribute) {
            MLOG(17, kTag, "missing file attr in include-node.");
            continue;
        }
        TAnsiString fileName;
        // The name may itself be a reference, so it is resolved before loading.
        resolveStringAttrText(fileName, fileAttribute->value(), context);
        // Stops a file that includes itself, directly or through others. Only this include is
        // skipped; its siblings are still read.
        if (g_includeDepth >= kMaxIncludeDepth) {
            MLOG(MLOG_ERROR, kTag, "include too deep, stopped at:%s", fileName.c_str());
            continue;
        }
        if (g_includeCount >= kMaxIncludes) {
            // Counting goes on past the limit, so the comparison is true just once and the message
            // is logged for the first skipped include only.
            if (g_includeCount++ == kMaxIncludes)
                MLOG(MLOG_ERROR, kTag, "more than %d includes, stopped at:%s", kMaxIncludes, fileName.c_str());
            continue;
        }
        // Counted before loading, so an include that fails to load uses up the allowance too.
        ++g_includeCount;
        XmlNode* includedRoot = loadXmlResource(fileName.c_str(), context);
        if (!includedRoot)
            continue;
        // Raised only around the handler, because the included file's own children are read inside
        // it.
        ++g_includeDepth;
        // The handler gets the first attribute of the include element, from which the rest can be
        // reached. The root is deleted right after, so a handler must not keep that pointer.
        onInitWithIncludeNode(child->attribute(nullptr, true), includedRoot, context);
        --g_includeDepth;
        delete includedRoot;
    }
}

tparseResult ResObject::initAttr(const char* name, tAttrValue& value, ResContext* context)
{
    // The hook can take over or refuse an attribute before any property sees it; only
    // PARSE_UNHANDLED lets it through.
    const tparseResult hooked = callAttrParseHook(name, value, context);
    if (hooked != PARSE_UNHANDLED)
        return hooked;
    return onInitWithAttrObject(name, value, context);
}

tparseResult ResObject::onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context)
{
    if (isKindOf(CLASSID_COMPONENT)) {
        auto* component = static_cast<Component*>(this);
        Property* property = component->getPropertyList()->findProperty(name);
        // A refusal by the property is also reported as handled, so the attribute is not logged as
        // unknown. Only PARSE_UNHANDLED goes on to the names below.
        if (property && property->applyAttrValue(context, component, value) != PARSE_UNHANDLED)
            return PARSE_HANDLED;
    }
    if (strcasecmp(name, "name") == 0) {
        // Read through a copy, so the caller's value stays as it was.
        tAttrValue copy(value);
        setName(copy.readText(context).c_str());
        return PARSE_HANDLED;
    }
    // Accepted without effect here, which keeps it from being logged as unknown.
    if (strcasecmp(name, "theme") == 0)
        return PARSE_HANDLED;
    MLOG(17, kTag, "%s,unknow attr:%s", getName().c_str(), name);
    return PARSE_UNHANDLED;
}

bool ResObject::getAttrValue(const char*, tAttrValue&)
{
    return false;
}

tparseResult ResObject::onInitWithSubNode(XmlNode*, ResContext*)
{
    return PARSE_UNHANDLED;
}

tparseResult ResObject::onWillLoadXMLNode(XmlNode*, ResContext*)
{
    return PARSE_UNHANDLED;
}

void ResObject::onDidXmlLoaded(tparseResult) {}

void ResObject::onAfterLoad() {}

tparseResult ResObject::onParseRootSiblingNode(XmlNode* element)
{
    MLOG(17, kTag, "Component::onParseRootSiblingNode(),unhandle node:%s", element ? element->name() : "");
    return PARSE_UNHANDLED;
}

tparseResult ResObject::onInitWithIncludeNode(XmlAttribute*, XmlNode*, ResContext*)
{
    return PARSE_UNHANDLED;
}

void ResObject::load(const char* layoutName, ResContext* context)
{
    MLOG_SCOPE_F(20, kTag, "ResObject::load", ":%s", layoutName ? layoutName : "");
    XmlNode* root = loadXmlResource(layoutName, context);
    if (!root)
        return;
    initWithXmlNode(root, context);
    // A file may have several top-level elements: the first describes this object, and the others
    // go to onParseRootSiblingNode once it is read.
    for (XmlNode* sibling = root->nextSibling(); sibling; sibling = sibling->nextSibling()) {
        if (sibling->isElement())
            onParseRootSiblingNode(sibling);
    }
    // Deleted last, since the siblings are reached through it. The object keeps its own wrapper of
    // the node.
    delete root;
}

tparseResult ResObject::initAttrWithTextValue(const char* name, const char* text, ResContext* context)
{
    if (!context) {
        ZASSERT_AT("ResObject::initAttrWithTextValue");
        return PARSE_REFUSED;
    }
    tAttrValue value(text);
    // Text from XML was set explicitly, so the value must not pass for a default.
    value.isDefault = 0;
    return initAttr(name, value, context);
}

void ResObject::initAttrsInNode(XmlNode* element, ResContext* context)
{
    if (!context) {
        ZASSERT_AT("ResObject::initAttrsInNode");
        return;
    }
    if (!element)
        return;
    // The answers are ignored, so an unknown or refused attribute does not stop the ones after it.
    for (XmlAttribute* attribute = element->attribute(nullptr, true); attribute; attribute = attribute->next())
        initAttrWithTextValue(attribute->name(), attribute->value(), context);
}

bool ResObject::getAttrChecked(const char* name, tAttrValue& out)
{
    if (getAttrValue(name, out))
        return true;
    MLOG(17, kTag, "unsupported attr : %s", name);
    return false;
}

// Replaces the earlier hook; an empty one removes it.
void ResObject::setAttrParseHook(tAttrParseHook hook)
{
    m_impl->attributeHook = std::move(hook);
}

bool ResObject::hasAttrParseHook() const
{
    return static_cast<bool>(m_impl->attributeHook);
}

tparseResult ResObject::callAttrParseHook(const char* name, tAttrValue& value, ResContext* context)
{
    return m_impl->attributeHook ? m_impl->attributeHook(name, value, context) : PARSE_UNHANDLED;
}

// Lets ResItemObject mark a read from text, where it sets the states around initWithXmlText
// itself.
void ResObject::setLoadState(int state)
{
    m_impl->loadState = state;
}

int ResObject::loadState() const
{
    return m_impl->loadState;
}

// Stays owned by this object and is valid only until another node is read or the object is
// destroyed.
XmlNode* ResObject::xmlElement() const
{
    return m_impl->element;
}

} // namespace kelm
