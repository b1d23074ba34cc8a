#pragma once
// A resource item defined once and used from many places (drawables, state
// lists, animations): it keeps its element, or an inline text, and reads it
// on its first use with that user's context.

#include "kelm/resource/resobject.h"

namespace kelm {

class ResItemObject : public ResObject {
public:
    ResItemObject();
    // Shares the other's element (or copies its text), its loaded flag and name.
    explicit ResItemObject(const ResItemObject* other);
    ~ResItemObject() override;

    int classId() const override { return CLASSID_RESITEMOBJECT; }
    const char* className() const override { return "ResItemObject"; }

    virtual bool initWithXmlText(const char* text, ResContext* context);

    void setXmlNode(XmlNode* element);
    void setXmlText(const char* text);
    bool ensureLoaded(ResContext* context);
    void releaseDefinition();

    bool isLoaded() const { return m_loaded; }
    bool isLoading() const { return m_loading; }
    bool holdsText() const { return m_holdsText != 0; }
    XmlNode* definitionNode() const { return m_node; }
    const char* definitionText() const { return m_text; }

protected:
    // Copies the definition and the flags of another item (state-list copies).
    void assignDefinition(const ResItemObject& other);

private:
    bool m_loading { false };
    bool m_loaded { false };
    int32_t m_holdsText { 0 };
    XmlNode* m_node { nullptr };
    char* m_text { nullptr };
};

} // namespace kelm
