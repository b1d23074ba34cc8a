/*
 * Keeps an object's properties in two structures at once: a map keyed by the upper-cased name for
 * lookup, and a vector that remembers declaration order. The add helpers build a Property and pass
 * it to registerProperty, where both are filled and the list takes its reference. That reference
 * is given back on replacement, removal or destruction, so the map and the vector have to change
 * together.
 */
#include "kelm/resource/propertylist.h"

#include <algorithm>
#include "kelm/core/asciikey.h"
#include "zarn_common/mlog.h"

namespace kelm {

PropertyList::~PropertyList()
{
    for (Property* property : m_order)
        property->release();
}

Property* PropertyList::addProperty(const char* name, int type, void* member, const tAttrValue& defaultValue,
    tPropertySetter setter, int flags)
{
    return registerProperty(new Property(name, type, member, defaultValue, std::move(setter), flags));
}

Property* PropertyList::addEnumProperty(const char* name, int type, void* member, int width,
    const tAttrValue& defaultValue, tPropertySetter setter, int flags)
{
    auto* property = new Property(name, type, member, defaultValue, std::move(setter), flags);
    // The width in bytes has to be known before a value is written to the member, so it is set
    // before the property can be found in the list.
    property->setWidth(width);
    return registerProperty(property);
}

Property* PropertyList::addLayoutProperty(const char* name, int type, void* member, const tAttrValue& defaultValue,
    tPropertySetter setter)
{
    return addProperty(name, type, member, defaultValue, std::move(setter), PROPFLAG_PLAIN | PROPFLAG_LAYOUT_CONSTRAINT);
}

Property* PropertyList::addIntEnumProperty(const char* name, void* member, const tAttrValue& defaultValue,
    tPropertySetter setter, int flags)
{
    return addEnumProperty(name, PROPTYPE_ENUM, member, 4, defaultValue, std::move(setter), flags);
}

Property* PropertyList::addFlagsProperty(const char* name, void* member, int width, const tAttrValue& defaultValue,
    tPropertySetter setter)
{
    return addEnumProperty(name, PROPTYPE_OPTIONS, member, width, defaultValue, std::move(setter), PROPFLAG_PLAIN);
}

Property* PropertyList::addAlignmentProperty(const char* name, void* member, const tAttrValue& defaultValue,
    tPropertySetter setter)
{
    Property* property = addFlagsProperty(name, member, 4, defaultValue, std::move(setter));
    property->addAlignmentNames();
    return property;
}

Property* PropertyList::registerProperty(Property* property)
{
    if (!property)
        return nullptr;
    // Taken before any release below: registering the same object again adds one and releases one,
    // and the count never touches zero in between.
    property->addRef();
    // Indexing creates a null slot for an unknown name, so a null slot means the name is new.
    Property*& slot = m_map[asciiUpperKey(property->name().c_str())];
    if (!slot) {
        m_order.push_back(property);
    } else if (slot != property) {
        // Swapped in place, so the replacement is saved at the old property's position.
        std::replace(m_order.begin(), m_order.end(), slot, property);
        slot->release();
    } else {
        slot->release();
    }
    slot = property;
    return property;
}

Property* PropertyList::addAlias(const char* name, const char* alias)
{
    Property* original = findProperty(name);
    if (!original) {
        MLOG(17, "kl.attrlist", "unknow alias:%s for %s", alias, name);
        return nullptr;
    }
    // Clearing the low four bits drops PROPFLAG_SAVED but keeps the constraint bits: a layout
    // property's 0x10F becomes 0x100, then 0x110 with the alias bit.
    return registerProperty(original->cloneWithName(alias, (original->flags() & ~0xF) | PROPFLAG_ALIAS));
}

Property* PropertyList::findProperty(const char* name) const
{
    auto found = m_map.find(asciiUpperKey(name));
    return found == m_map.end() ? nullptr : found->second;
}

void PropertyList::removeProperty(const char* name)
{
    auto found = m_map.find(asciiUpperKey(name));
    if (found == m_map.end())
        return;
    // Read out first, because erasing the entry invalidates the iterator.
    Property* property = found->second;
    m_map.erase(found);
    m_order.erase(std::remove(m_order.begin(), m_order.end(), property), m_order.end());
    property->release();
}

PropertyList* PropertyList::savedProperties() const
{
    // The new list takes its own references, so either list can be released first.
    auto* saved = new PropertyList();
    for (Property* property : m_order) {
        if (property->flags() & PROPFLAG_SAVED)
            saved->registerProperty(property);
    }
    return saved;
}

bool PropertyList::saveToXmlNode(ResContext* context, Component* component, XmlNode* element) const
{
    bool written = false;
    for (Property* property : m_order) {
        // The flag is tested first, so an alias is never asked to write.
        if ((property->flags() & PROPFLAG_SAVED) && property->saveToXmlNode(context, component, element, nullptr))
            written = true;
    }
    return written;
}

} // namespace kelm
