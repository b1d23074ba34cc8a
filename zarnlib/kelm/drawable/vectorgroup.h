#pragma once
// A group of a vector drawable: children drawn in document order under the
// group's transform (rotation and scale about the pivot, then translation),
// with the canvas saved around them so that a clip path clips only the
// siblings after it.

#include <memory>
#include <vector>
#include "kelm/drawable/vectorsubobject.h"
#include "zarn_common/tansistring.h"

namespace kelm {

class VectorGroup : public VectorSubObject {
public:
    VectorGroup() : VectorSubObject(true) {}
    VectorGroup(const VectorGroup& other);
    ~VectorGroup() override = default;

    bool updateTheme(ResContext* context) override;
    VectorSubObject* clone() const override { return new VectorGroup(*this); }
    bool isStateful(tControlStatesMask state, ResContext* context) override;
    void initWithXmlNode(XmlNode* element, ResContext* context) override;
    void collectColors(tControlStatesMask state, ResContext* context, tVectorColors& out) override;
    void draw(tVectorDrawParams& params, const gk::Matrix& parentMatrix) override;

    // Reads one child element into the children; false (logged) for a tag
    // that is no vector node.
    bool addChildElement(XmlNode* element, ResContext* context);
    void clearChildren() { m_children.clear(); }
    const std::vector<std::unique_ptr<VectorSubObject>>& children() const { return m_children; }

    const TAnsiString& getName() const { return m_name; }
    const gk::Matrix& localMatrix() const { return m_localMatrix; }

private:
    void updateLocalMatrix();

    std::vector<std::unique_ptr<VectorSubObject>> m_children;
    float m_rotation { 0 };
    float m_pivotX { 0 };
    float m_pivotY { 0 };
    float m_scaleX { 1 };
    float m_scaleY { 1 };
    float m_translateX { 0 };
    float m_translateY { 0 };
    TAnsiString m_name;
    gk::Matrix m_stackedMatrix;
    gk::Matrix m_localMatrix;
};

} // namespace kelm
