#pragma once
// An ordered list of (value, state mask) items read from a "selector"
// element; the item whose mask fits a control's state word gives the value.

#include <vector>
#include "kelm/resource/resitemobject.h"
#include "kelm/core/tcontrolstatesmask.h"

namespace kelm {

class TAttrList;
class XmlAttribute;

struct tStateListItem {
    tAttrValue value;
    tControlStatesMask mask { 0 };
};

// Item kinds of onCreateObjectItemNode.
enum tStateItemKind {
    STATEITEM_NONE = 0,
    STATEITEM_DRAWABLE = 1,
    STATEITEM_COLOR = 2,
};

class AttrStateList : public ResItemObject {
public:
    AttrStateList() = default;
    ~AttrStateList() override = default;

    int classId() const override { return CLASSID_ATTRSTATELIST; }
    const char* className() const override { return "AttrStateList"; }

    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override;
    tparseResult onInitWithSubNode(XmlNode* element, ResContext* context) override;
    tparseResult onWillLoadXMLNode(XmlNode* element, ResContext* context) override;
    void onDidXmlLoaded(tparseResult childrenResult) override;
    virtual tparseResult onCreateObjectItemNode(tAttrValue& value, int* kind, XmlNode* element);

    void addItem(const tAttrValue& value, tControlStatesMask mask);
    void setColor(uint32_t argb);
    void clearItems() { m_items.clear(); }
    const std::vector<tStateListItem>& items() const { return m_items; }
    std::vector<tStateListItem>& items() { return m_items; }
    bool isColorList() const { return m_colorList; }
    TAttrList* theme() const { return m_theme; }

    // The item for a state word: one item answers always; else the first
    // item whose mask fits, else the last mask-0 item, else the first.
    tAttrValue* valueForState(tControlStatesMask state);
    // The first item whose mask fits strictly, or null.
    tAttrValue* findValueForState(tControlStatesMask state);

    void assign(const AttrStateList& other);
    bool updateTheme(ResContext* context);
    void resolveItems(ResContext* context);
    void convertSelfToDrawables(ResContext* context);
    void mutateDrawables();
    AttrStateList* mutableSelf();

    // A new unloaded list (or selector drawable) for a selector element of a
    // values file; `kind` in and out (1 drawable, 2 colour, 5 animation).
    static ResItemObject* parseCreateRefAttrStateList(XmlNode* element, int* kind);
    static tControlStatesMask parseStateMask(XmlAttribute* firstAttribute);

private:
    std::vector<tStateListItem> m_items;
    TAttrList* m_theme { nullptr };
    bool m_colorList { false };
};

} // namespace kelm
