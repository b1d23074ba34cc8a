/*
 * Holds an item's definition, either an XML node or a text, and reads it on the first ensureLoaded
 * that brings a context. Setting a new definition releases the old one and clears the loaded flag,
 * so the next use reads again.
 */
#include "kelm/resource/resitemobject.h"

#include <cstring>
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"

namespace kelm {

ResItemObject::ResItemObject() = default;

ResItemObject::ResItemObject(const ResItemObject* other)
{
    if (!other)
        return;
    assignDefinition(*other);
    // The flag copied from the other item describes its read, not one of this copy.
    m_loading = false;
    setName(other->getName().c_str());
}

ResItemObject::~ResItemObject()
{
    releaseDefinition();
}


bool ResItemObject::initWithXmlText(const char*, ResContext*)
{
    return false;
}

void ResItemObject::setXmlNode(XmlNode* element)
{
    // The same underlying node again changes nothing, so an item already read stays loaded.
    if (element && m_node && m_node->getNode() == element->getNode())
        return;
    XmlNode* held = element ? new XmlNode(element->getNode()) : nullptr;
    releaseDefinition();
    m_node = held;
    m_holdsText = 0;
    m_loaded = false;
}

void ResItemObject::setXmlText(const char* text)
{
    releaseDefinition();
    m_text = text ? strdup(text) : nullptr;
    m_holdsText = m_text ? 1 : 0;
    m_loaded = false;
}

bool ResItemObject::ensureLoaded(ResContext* context)
{
    if (m_loaded)
        return true;
    // An item without a definition is usable as it is. It is not marked loaded, so one set later
    // is still read.
    if (!m_node && !m_text)
        return true;
    // Nothing is marked yet, so a later call with a context can still read it.
    if (!context)
        return false;
    m_loading = true;
    // Set before reading, so an item that reaches itself while being read does not recurse. A
    // failed read is not repeated either: later calls answer true.
    m_loaded = true;
    bool result;
    if (m_holdsText) {
        // A local copy stays valid even if the read replaces the definition.
        TAnsiString text(m_text);
        setLoadState(1);
        result = initWithXmlText(text.c_str(), context);
        setLoadState(2);
    } else {
        XmlNode element(m_node->getNode());
        result = initWithXmlNode(&element, context);
    }
    m_loading = false;
    return result;
}

void ResItemObject::releaseDefinition()
{
    free(m_text);
    m_text = nullptr;
    delete m_node;
    m_node = nullptr;
}

void ResItemObject::assignDefinition(const ResItemObject& other)
{
    if (other.m_holdsText)
        setXmlText(other.m_text);
    else
        setXmlNode(other.m_node);
    // Copied last, because the setters above clear the loaded flag.
    m_loaded = other.m_loaded;
    m_loading = other.m_loading;
}

} // namespace kelm
