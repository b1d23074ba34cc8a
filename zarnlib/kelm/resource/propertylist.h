#pragma once
// The properties of one object, found by name ignoring ASCII case and kept in
// declaration order (the order they are saved in).

#include <string>
#include <unordered_map>
#include <vector>
#include "kelm/resource/property.h"

namespace kelm {

class PropertyList : public Object {
public:
    PropertyList() = default;
    ~PropertyList() override;

    Property* addProperty(const char* name, int type, void* member, const tAttrValue& defaultValue = tAttrValue(),
        tPropertySetter setter = nullptr, int flags = PROPFLAG_PLAIN);
    Property* addEnumProperty(const char* name, int type, void* member, int width,
        const tAttrValue& defaultValue = tAttrValue(), tPropertySetter setter = nullptr, int flags = PROPFLAG_PLAIN);
    Property* addLayoutProperty(const char* name, int type, void* member, const tAttrValue& defaultValue = tAttrValue(),
        tPropertySetter setter = nullptr);
    Property* addIntEnumProperty(const char* name, void* member, const tAttrValue& defaultValue = tAttrValue(),
        tPropertySetter setter = nullptr, int flags = PROPFLAG_PLAIN);
    Property* addFlagsProperty(const char* name, void* member, int width, const tAttrValue& defaultValue = tAttrValue(),
        tPropertySetter setter = nullptr);
    Property* addAlignmentProperty(const char* name, void* member, const tAttrValue& defaultValue = tAttrValue(),
        tPropertySetter setter = nullptr);

    // Takes a reference. A known name keeps its place in the order and the
    // old property is released.
    Property* registerProperty(Property* property);
    // A second name for a property: never saved, sharing member and names.
    Property* addAlias(const char* name, const char* alias);
    Property* findProperty(const char* name) const;
    void removeProperty(const char* name);
    int count() const { return static_cast<int>(m_order.size()); }
    Property* at(int index) const { return m_order[index]; }

    // A new list of the saved properties, sharing the property objects.
    PropertyList* savedProperties() const;
    bool saveToXmlNode(ResContext* context, Component* component, XmlNode* element) const;

private:
    std::unordered_map<std::string, Property*> m_map;
    std::vector<Property*> m_order;
};

} // namespace kelm
