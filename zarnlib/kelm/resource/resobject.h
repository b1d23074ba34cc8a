#pragma once
// Base of every object built from an XML element. Reading an element goes:
// a chance for the class to take it over, the attributes in document order,
// the child elements (with "include"), then onDidXmlLoaded and onAfterLoad.

#include <functional>
#include "kelm/core/object.h"
#include "kelm/core/tattrvalue.h"
#include "kelm/core/tparseresult.h"

namespace kelm {

class ResContext;
class XmlNode;
class XmlAttribute;
struct tresobjectimpl;

// Asked before the class for every attribute; non-zero ends the application.
using tAttrParseHook = std::function<tparseResult(const char* name, tAttrValue& value, ResContext* context)>;

class ResObject : public Object {
public:
    ResObject();
    ~ResObject() override;

    int classId() const override { return CLASSID_RESOBJECT; }
    const char* className() const override { return "ResObject"; }

    virtual bool initWithXmlNode(XmlNode* element, ResContext* context);
    virtual tparseResult initWithSubNodeList(XmlNode* firstChild, ResContext* context);
    virtual tparseResult initAttr(const char* name, tAttrValue& value, ResContext* context);
    virtual tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context);
    virtual bool getAttrValue(const char* name, tAttrValue& out);
    virtual tparseResult onInitWithSubNode(XmlNode* element, ResContext* context);
    virtual tparseResult onWillLoadXMLNode(XmlNode* element, ResContext* context);
    virtual void onDidXmlLoaded(tparseResult childrenResult);
    virtual void onAfterLoad();
    virtual tparseResult onParseRootSiblingNode(XmlNode* element);
    virtual tparseResult onInitWithIncludeNode(XmlAttribute* firstAttribute, XmlNode* includedRoot, ResContext* context);

    // Fills the object from a layout file: the root element, then every
    // top-level element after it through onParseRootSiblingNode.
    void load(const char* layoutName, ResContext* context);
    tparseResult initAttrWithTextValue(const char* name, const char* text, ResContext* context);
    void initAttrsInNode(XmlNode* element, ResContext* context);
    bool getAttrChecked(const char* name, tAttrValue& out);

    void setAttrParseHook(tAttrParseHook hook);
    bool hasAttrParseHook() const;
    // The hook's answer, 0 without a hook.
    tparseResult callAttrParseHook(const char* name, tAttrValue& value, ResContext* context);
    // 0 never read, 1 reading, 2 read.
    int loadState() const;
    // The element being or last read (null before the first read).
    XmlNode* xmlElement() const;

protected:
    void setLoadState(int state);

public:
    // Includes that reach themselves stop at this depth.
    static constexpr int kMaxIncludeDepth = 16;
    // Includes read in one load, the nested ones counted: files including
    // each other several times grow exponentially within the depth limit.
    static constexpr int kMaxIncludes = 1000;

private:
    void readSubNodes(XmlNode* firstChild, ResContext* context);

    tresobjectimpl* m_impl { nullptr };
};

} // namespace kelm
