// View: the property table and the attribute entry points.

#include "kelm/control/tviewimpl.h"
#include "kelm/control/view.h"
#include "kelm/propertylist.h"

namespace kelm {

tparseResult View::onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context)
{
    return ResObject::onInitWithAttrObject(name, value, context);
}

bool View::getAttrValue(const char* name, tAttrValue& out)
{
    return Component::getAttrValue(name, out);
}

bool View::isPropertyAtDefault(Property* property)
{
    return Component::isPropertyAtDefault(property);
}

// This call does not set the flag itself: onPropertiesDeclared has to follow the declarations, or
// a second call would declare the properties again. With the flag set, the list is left untouched.
void View::onInitPropertyList(PropertyList* list)
{
    if (m_propertiesDeclared)
        return;
    declareProperties(list);
}

void View::onPropertiesDeclared()
{
    m_propertiesDeclared = 1;
}

bool View::arePropertiesDeclared()
{
    return m_propertiesDeclared != 0;
}

void View::declareProperties(PropertyList* list)
{
    (void)list;
}

} // namespace kelm
