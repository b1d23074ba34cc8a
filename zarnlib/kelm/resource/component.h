#pragma once
// An object built from XML with an identity and a reflective property list:
// every view and every resource package. Also the inflation of a component
// tree from a layout through the tag registry (componentregister.h).

#include <functional>
#include "kelm/resource/resobject.h"

namespace kelm {

class Component;
class Property;
class PropertyList;
class TAttrList;
struct tcomponentimpl;

// Told about children created from a component's XML and about its end.
class ComponentClient {
public:
    virtual void onDidCreateComponent(XmlNode* element, Component* parent, Component* child) = 0;
    virtual void onWillDestroyComponent(Component* component) = 0;

protected:
    ~ComponentClient() = default;
};

// Finds a descendant of `from` by name (deep search), or null.
using tFindDescendant = std::function<Component*(Component* from, const char* name)>;

// Sees each new component before its element is read; may be empty.
using tComponentCreated = std::function<void(XmlNode* element, Component* component)>;

class Component : public ResObject {
public:
    Component();
    ~Component() override;

    int classId() const override { return CLASSID_COMPONENT; }
    const char* className() const override { return "Component"; }
    TAnsiString toString() const override;

    tparseResult initAttr(const char* name, tAttrValue& value, ResContext* context) override;
    bool getAttrValue(const char* name, tAttrValue& out) override;
    tparseResult onInitWithSubNode(XmlNode* element, ResContext* context) override;

    virtual TAttrList* getTheme() { return nullptr; }
    virtual bool isPropertyAtDefault(Property* property);
    // A subclass declares its properties here.
    virtual void onInitPropertyList(PropertyList* list) { (void)list; }
    virtual void onPropertiesDeclared() {}
    virtual void dumpResourceTree() {}
    virtual bool isOwnedView() { return false; }
    virtual bool arePropertiesDeclared() { return true; }
    virtual tparseResult setAttr(const char* name, const char* text, ResContext* context);
    virtual bool onSaveSubNodes(XmlNode* element) { (void)element; return false; }
    virtual void onDidSave() {}

    int getId() const;
    ComponentClient* getClient() const;
    void setClient(ComponentClient* client);
    // Attribute name to text as written, for attributes that follow the theme;
    // null until one was applied.
    TAttrList* themeDependencies() const;

    PropertyList* getPropertyList();
    void setPropertyText(const char* name, const char* text);
    void setPropertyValue(const char* name, const char* text, const tAttrValue& value, bool isDefault);
    void doUpdateTheme(ResContext* context);
    // The attributes of an "include" element other than "file" and "layout",
    // applied after the included file's elements were added: "a.b.attr" goes
    // to the descendant "b" of the descendant "a", a plain name to the first
    // child the include added. A path naming a missing view is skipped.
    void forwardIncludeAttributes(XmlAttribute* first, Component* firstAdded, ResContext* context,
        const tFindDescendant& findDescendant);

    // New components hold no reference yet: the caller (or, for children,
    // the parent's client) takes one.
    // Null past the limits below (with a log line): a layout nesting
    // deeper than kMaxNesting components, or making more than kMaxNodes
    // components in one inflation (includes fan out).
    static Component* createComponent(XmlNode* element, ResContext* context, const tComponentCreated& created);
    static constexpr int kMaxNesting = 256;
    static constexpr int kMaxNodes = 20000;
    static Component* createComponetFrom(const char* layoutName, ResContext* context, const tComponentCreated& created);
    static Component* inflateFrom(const char* layoutName, ResContext* context, tComponentCreated created);
    static Component* createFromXmlText(const char* text, ResContext* context, const tComponentCreated& created);

private:
    tcomponentimpl* m_impl { nullptr };
};

// Equality for "is this property at its default": the same payload (or the
// same string) and the same text as written; types are not compared.
bool attrValueEquals(const tAttrValue& a, const tAttrValue& b);

} // namespace kelm
