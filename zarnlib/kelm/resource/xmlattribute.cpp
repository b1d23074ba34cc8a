#include "kelm/resource/xmlattribute.h"

namespace kelm {

XmlAttribute::~XmlAttribute()
{
    // Unlinks the chain first, so that a long attribute list is freed
    // without recursion.
    std::unique_ptr<XmlAttribute> next = std::move(m_next);
    while (next)
        next = std::move(next->m_next);
}

XmlAttribute* XmlAttribute::next()
{
    if (m_next)
        return m_next.get();
    if (!m_attribute || !m_attribute->parent() || !m_attribute->next_attribute())
        return nullptr;
    m_next = std::make_unique<XmlAttribute>(m_attribute->next_attribute());
    return m_next.get();
}

} // namespace kelm
