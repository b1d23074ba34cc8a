/*
 * Reads selector elements into an ordered list of values with state masks and picks the value that
 * suits a control's state word. parseCreateRefAttrStateList chooses the list type and only
 * attaches the XML node; the items are added during the later load, through onInitWithSubNode. The
 * order of m_items matters, since a lookup takes the first mask that fits. The theme, conversion
 * and mutation methods change item values in place and leave the masks alone. ColorStateList loads
 * through a temporary AttrStateList and takes over its items only when isColorList() holds.
 */
#include "kelm/resource/attrstatelist.h"

#include <cstring>
#include <strings.h>
#include "kelm/resource/animationstatelist.h"
#include "kelm/drawable/drawable.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/core/parseutils.h"
#include "kelm/core/tobjectref.h"
#include "kelm/resource/colorstatelist.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resfactories.h"
#include "kelm/core/tattrlist.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.atstlist";

// A non-zero mask fits when all its bits are set in the state: mask 0x3 fits state 0x7, but not
// 0x5, where 0x5 & 0x3 is 0x1. Mask 0 fits only state 0; without that limit a default item would
// fit every state and hide the items after it.
bool fits(tControlStatesMask mask, tControlStatesMask state)
{
    return mask == state || (mask != 0 && (state & mask) == mask);
}

bool isDrawableObject(const tAttrValue& value)
{
    Object* object = value.type == TYPE_OBJECT ? value.objectValue() : nullptr;
    return object && object->isKindOf(CLASSID_DRAWABLE);
}

XmlNode* firstElementChild(XmlNode* element)
{
    for (XmlNode* child = element->firstChild(); child; child = child->nextSibling()) {
        if (child->isElement())
            return child;
    }
    return nullptr;
}

} // namespace


tparseResult AttrStateList::onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context)
{
    if (strcasecmp(name, "resType") == 0)
        return PARSE_HANDLED;
    return ResObject::onInitWithAttrObject(name, value, context);
}

tparseResult AttrStateList::onWillLoadXMLNode(XmlNode* element, ResContext*)
{
    if (!element || strcasecmp(element->name(), "selector") != 0) {
        MLOG(MLOG_ERROR, kTag, "onWillLoadXMLNode(),'selector' node expected,but meet %s", element ? element->name() : "");
        return PARSE_REFUSED;
    }
    // Starts as true and is cleared by the first item that isn't of the colour kind, or by
    // onDidXmlLoaded when no item was read, so an empty selector is not a colour list.
    m_colorList = true;
    return PARSE_UNHANDLED;
}

tparseResult AttrStateList::onInitWithSubNode(XmlNode* element, ResContext*)
{
    if (strcasecmp(element->name(), "item") != 0) {
        MLOG(17, kTag, "vector,unknow node:%s", element->name());
        return PARSE_UNHANDLED;
    }
    tAttrValue value;
    int kind = STATEITEM_NONE;
    if (onCreateObjectItemNode(value, &kind, element) != PARSE_HANDLED)
        return PARSE_UNHANDLED;
    if (kind != STATEITEM_COLOR)
        m_colorList = false;
    // The mask comes from the same attributes as the value, and items are appended in document
    // order, which sets their precedence in lookups.
    addItem(value, parseStateMask(element->attribute(nullptr, true)));
    return PARSE_HANDLED;
}

void AttrStateList::onDidXmlLoaded(tparseResult)
{
    if (m_items.empty())
        m_colorList = false;
}

tparseResult AttrStateList::onCreateObjectItemNode(tAttrValue& value, int* kind, XmlNode* element)
{
    if (strcasecmp(element->name(), "item") != 0) {
        MLOG(MLOG_ERROR, kTag, "AttrStateList::onCreateObjectItemNode,expect \"item\" but meet \"%s\"", element->name());
        return PARSE_REFUSED;
    }
    value.clear();
    *kind = STATEITEM_NONE;
    for (XmlAttribute* attribute = element->attribute(nullptr, true); attribute; attribute = attribute->next()) {
        if (strcasecmp(attribute->name(), "drawable") == 0) {
            // Clearing first means that the last drawable or color attribute wins when an item has
            // both.
            value.clear();
            parse_attr(value, attribute->value(), -2);
            *kind = STATEITEM_DRAWABLE;
        } else if (strcasecmp(attribute->name(), "color") == 0) {
            value.clear();
            parse_attr(value, attribute->value(), 0x04);
            *kind = STATEITEM_COLOR;
        }
    }
    // A nested element takes precedence over the attributes: if an object can be made from it,
    // that object replaces the value read above. If not, the value and kind from the attributes
    // stay.
    XmlNode* child = firstElementChild(element);
    if (!child)
        return PARSE_HANDLED;
    ResFactories& factories = ResFactories::instance();
    ResItemObject* object = createDrawableFromXmlNode(child);
    int childKind = STATEITEM_DRAWABLE;
    if (!object) {
        object = factories.createAnimation ? factories.createAnimation(child) : nullptr;
        childKind = STATEITEM_COLOR;
    }
    if (object) {
        value.setObject(object);
        *kind = childKind;
    }
    return PARSE_HANDLED;
}

void AttrStateList::addItem(const tAttrValue& value, tControlStatesMask mask)
{
    tStateListItem item;
    item.value = value;
    item.mask = mask;
    m_items.push_back(std::move(item));
}

// Leaves a single item, which valueForState returns for any state.
void AttrStateList::setColor(uint32_t argb)
{
    m_items.clear();
    tAttrValue color;
    color.setInt(TYPE_INT_COLOR_ARGB8, argb);
    addItem(color, 0);
}

// Masks 0x1, 0 and 0 in that order show the steps: state 0x1 gives the first item, state 0 the
// second by equality, and state 0x2 fits none, so the backward search gives the third. A broad
// mask placed before a narrower one hides it: 0x1 ahead of 0x3 also takes state 0x3. The pointer
// leads into m_items, so adding or clearing items can invalidate it.
tAttrValue* AttrStateList::valueForState(tControlStatesMask state)
{
    if (m_items.size() == 1)
        return &m_items[0].value;
    if (m_items.empty())
        return nullptr;
    for (tStateListItem& item : m_items) {
        if (fits(item.mask, state))
            return &item.value;
    }
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if (it->mask == 0)
            return &it->value;
    }
    return &m_items[0].value;
}

// Has no fallback, so a caller can tell a real match from a default; even a single item must fit
// here.
tAttrValue* AttrStateList::findValueForState(tControlStatesMask state)
{
    for (tStateListItem& item : m_items) {
        if (fits(item.mask, state))
            return &item.value;
    }
    return nullptr;
}

void AttrStateList::assign(const AttrStateList& other)
{
    if (&other == this)
        return;
    m_items = other.m_items;
    m_theme = other.m_theme;
    m_colorList = other.m_colorList;
    assignDefinition(other);
}

bool AttrStateList::updateTheme(ResContext* context)
{
    TAttrList* theme = context ? context->getTheme() : nullptr;
    // Themes are compared by address, and a null context counts as no theme. With the same pointer
    // the items aren't visited at all.
    if (theme == m_theme)
        return false;
    m_theme = theme;
    bool changed = false;
    // Every item is updated, even after one has reported a change; stopping early would leave the
    // rest on the old theme.
    for (tStateListItem& item : m_items) {
        if (item.value.updateTheme(context))
            changed = true;
    }
    return changed;
}

void AttrStateList::resolveItems(ResContext* context)
{
    // The items exist only after the attached XML has been read, so loading has to come before the
    // loop.
    ensureLoaded(context);
    for (tStateListItem& item : m_items)
        item.value.resolve(context, 0x04);
}

void AttrStateList::convertSelfToDrawables(ResContext* context)
{
    for (tStateListItem& item : m_items) {
        if (isDrawableObject(item.value))
            continue;
        Object* drawable = item.value.asDrawableResolved(context);
        if (!drawable)
            continue;
        // The text is copied because clear() resets the value that holds it; setText then puts it
        // back beside the new object. An item that can't be turned into a drawable was skipped
        // above and keeps its old value.
        const TAnsiString text(item.value.text ? item.value.text : "");
        item.value.clear();
        item.value.setObject(drawable);
        item.value.setText(text.c_str());
        // Comes last, when the item already holds the drawable; released before setObject, it
        // could be destroyed.
        drawable->release();
    }
}

void AttrStateList::mutateDrawables()
{
    for (tStateListItem& item : m_items) {
        if (!isDrawableObject(item.value))
            continue;
        // The clone has to be made before clear(), which lets go of the drawable it is copied
        // from.
        Drawable* clone = static_cast<Drawable*>(item.value.objectValue())->clone();
        const TAnsiString text(item.value.text ? item.value.text : "");
        item.value.clear();
        item.value.setObject(clone);
        item.value.setText(text.c_str());
    }
}

// Prepares the items' objects for changes that other holders must not see. A drawable with more
// than one reference is replaced by a clone, and a shared nested state list by a copy that gets
// the same treatment through recursion. Values that aren't objects need nothing.
AttrStateList* AttrStateList::mutableSelf()
{
    for (tStateListItem& item : m_items) {
        Object* object = item.value.type == TYPE_OBJECT ? item.value.objectValue() : nullptr;
        if (!object)
            continue;
        const TAnsiString text(item.value.text ? item.value.text : "");
        if (object->isKindOf(CLASSID_DRAWABLE)) {
            if (object->getRefCount() > 1) {
                Drawable* clone = static_cast<Drawable*>(object)->clone();
                item.value.clear();
                item.value.setObject(clone);
                item.value.setText(text.c_str());
            }
            // Fetches the object from the item again, since after cloning the local pointer still
            // refers to the shared one.
            static_cast<Drawable*>(item.value.objectValue())->mutate();
        } else if (object->isKindOf(CLASSID_ATTRSTATELIST)) {
            if (object->getRefCount() > 1) {
                auto* copy = new AttrStateList();
                copy->assign(*static_cast<AttrStateList*>(object));
                item.value.clear();
                item.value.setObject(copy);
                item.value.setText(text.c_str());
                copy->mutableSelf();
            }
        } else {
            MLOG(17, kTag, "AttrStateList::mutableSelf(),unsupport attr object:%s", object->toString().c_str());
        }
    }
    return this;
}

// Attributes that selectorStateOf doesn't know are passed over, so an item without any state
// attribute gets mask 0 and becomes a default for valueForState.
tControlStatesMask AttrStateList::parseStateMask(XmlAttribute* firstAttribute)
{
    tControlStatesMask mask = 0;
    for (XmlAttribute* attribute = firstAttribute; attribute; attribute = attribute->next()) {
        const int state = selectorStateOf(attribute->name());
        if (state < 0)
            continue;
        mask = setControlState(mask, state, strcasecmp(attribute->value(), "true") == 0);
    }
    return mask;
}

ResItemObject* AttrStateList::parseCreateRefAttrStateList(XmlNode* element, int* kind)
{
    if (!element || strcasecmp(element->name(), "selector") != 0) {
        MLOG(MLOG_ERROR, kTag, "parseCreateRefAttrStateList:expect selector,but meet \"\".");
        return nullptr;
    }
    // A known restype overrides the kind the caller passed in; an unknown one leaves it alone.
    if (XmlAttribute* resType = element->attribute("restype", true)) {
        TAnsiString type(resType->value());
        type.trim();
        if (type.compare("color", true) == 0)
            *kind = 2;
        else if (type.compare("drawable", true) == 0)
            *kind = 1;
        else if (type.compare("ani", true) == 0)
            *kind = 5;
    }
    // The guess looks only at the first attribute of the first child element: color there gives 2,
    // drawable gives 1. If a state attribute comes first, the kind stays 0 and the switch ends in
    // its default branch.
    if (*kind == 0) {
        XmlNode* item = firstElementChild(element);
        XmlAttribute* first = item ? item->attribute(nullptr, true) : nullptr;
        if (first && strcasecmp(first->name(), "drawable") == 0)
            *kind = 1;
        else if (first && strcasecmp(first->name(), "color") == 0)
            *kind = 2;
    }
    ResItemObject* list = nullptr;
    switch (*kind) {
    case 1: list = createDrawableOfKind("selector"); break;
    case 2: list = new ColorStateList(); break;
    case 5: list = new AnimationStateList(); break;
    default: ZASSERT_AT("AttrStateList::parseCreateRefAttrStateList"); return nullptr;
    }
    if (list)
        list->setXmlNode(element);
    return list;
}


tparseResult ColorStateList::onWillLoadXMLNode(XmlNode* element, ResContext* context)
{
    // Read as the selector drawable would, with the state list's own parser;
    // the result is the same copy of items.
    tObjectRef<AttrStateList> selector(new AttrStateList());
    selector->setXmlNode(element);
    if (selector->ensureLoaded(context) && selector->isColorList()) {
        // The name is saved because assign() also takes over the selector's definition; a name
        // this list already had wins over the selector's.
        const TAnsiString name = getName();
        assign(*selector);
        if (name.isEmpty())
            setName(selector->getName().c_str());
        else
            setName(name.c_str());
        return PARSE_HANDLED;
    }
    TAnsiString ancestors;
    tXmlNodePtr node = element ? element->getNode() : nullptr;
    // Builds the path for the log from the inside out: for a selector in b inside a, the text is
    // first "b", then "a/" goes in front and gives "a/b". The document node isn't an element and
    // ends the walk.
    for (tXmlNodePtr parent = node ? node->parent() : nullptr; parent && parent->type() == rapidxml::node_element;
         parent = parent->parent()) {
        TAnsiString part(parent->name());
        if (!ancestors.isEmpty())
            part += "/";
        ancestors.Insert(part.c_str());
    }
    MLOG(MLOG_ERROR, "kl.cstalist", "invalid color selector:%s %s:%s", ancestors.c_str(), element ? element->name() : "",
        selector->toString().c_str());
    return PARSE_REFUSED;
}

// Accepts only text that begins with "#cs" in lower case and whose parse returns exactly 1; null
// gives false.
bool ColorStateList::initWithXmlText(const char* text, ResContext*)
{
    return text && strncmp(text, "#cs", 3) == 0 && parseInlineColors(text) == 1;
}

int ColorStateList::parseInlineColors(const char* text)
{
    return parseInlineColorItems(text, [this](tControlStatesMask mask, const TAnsiString& valueText) {
        addItem(tAttrValue(valueText.c_str()), mask);
    });
}

} // namespace kelm
