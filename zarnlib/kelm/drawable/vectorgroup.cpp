/*
 * Builds the node tree of a vector image from XML and passes each operation on it down to the
 * children. createForTag() picks the node type, and a nested group reads its own children, so one
 * call can load a whole subtree. Colours are collected and paths drawn by walking the children in
 * the same order, which lets a path find its colours by position. Transforms are handed down as
 * matrices and are not set on the canvas.
 */
#include "kelm/drawable/vectorgroup.h"

#include <strings.h>
#include "gk/canvas.h"
#include "kelm/drawable/vectorpath.h"
#include "kelm/core/tattrvalue.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {
constexpr const char* kTag = "kl.vtdrable";
}

VectorSubObject* VectorSubObject::createForTag(const char* tag)
{
    if (!tag)
        return nullptr;
    if (strcasecmp(tag, "path") == 0)
        return new VectorPath();
    if (strcasecmp(tag, "group") == 0)
        return new VectorGroup();
    if (strcasecmp(tag, "clip-path") == 0)
        return new VectorClipPath();
    return nullptr;
}

VectorGroup::VectorGroup(const VectorGroup& other)
    : VectorSubObject(other)
    , m_rotation(other.m_rotation)
    , m_pivotX(other.m_pivotX)
    , m_pivotY(other.m_pivotY)
    , m_scaleX(other.m_scaleX)
    , m_scaleY(other.m_scaleY)
    , m_translateX(other.m_translateX)
    , m_translateY(other.m_translateY)
    , m_name(other.m_name)
    , m_stackedMatrix(other.m_stackedMatrix)
    , m_localMatrix(other.m_localMatrix)
{
    // Each child is copied through its virtual clone(), so the new group owns separate nodes and a
    // clip path stays a clip path.
    m_children.reserve(other.m_children.size());
    for (const auto& child : other.m_children)
        m_children.emplace_back(child->clone());
}

bool VectorGroup::updateTheme(ResContext* context)
{
    bool changed = false;
    // The call stands left of the || so that each child is updated even after one has reported a
    // change.
    for (auto& child : m_children)
        changed = child->updateTheme(context) || changed;
    return changed;
}

bool VectorGroup::isStateful(tControlStatesMask state, ResContext* context)
{
    for (auto& child : m_children) {
        if (child->isStateful(state, context))
            return true;
    }
    return false;
}

void VectorGroup::initWithXmlNode(XmlNode* element, ResContext* context)
{
    for (XmlAttribute* attr = element->attribute(nullptr, true); attr; attr = attr->next()) {
        const char* name = attr->name();
        const char* text = attr->value();
        if (strcasecmp(name, "name") == 0)
            resolveStringAttrText(m_name, text, context);
        else if (strcasecmp(name, "rotation") == 0)
            m_rotation = parseDimension(text, context);
        else if (strcasecmp(name, "pivotX") == 0)
            m_pivotX = parseDimension(text, context);
        else if (strcasecmp(name, "pivotY") == 0)
            m_pivotY = parseDimension(text, context);
        else if (strcasecmp(name, "scaleX") == 0)
            m_scaleX = parseDimension(text, context);
        else if (strcasecmp(name, "scaleY") == 0)
            m_scaleY = parseDimension(text, context);
        else if (strcasecmp(name, "translateX") == 0)
            m_translateX = parseDimension(text, context);
        else if (strcasecmp(name, "translateY") == 0)
            m_translateY = parseDimension(text, context);
    }
    // Attributes may come in any order, so the matrix is built once all of them are read.
    updateLocalMatrix();
    for (XmlNode* child = element->firstChild(); child; child = child->nextSibling()) {
        if (child->isElement())
            addChildElement(child, context);
    }
}

bool VectorGroup::addChildElement(XmlNode* element, ResContext* context)
{
    VectorSubObject* node = createForTag(element->name());
    if (!node) {
        MLOG(17, kTag, "vector,unknow node:%s", element->name());
        return false;
    }
    node->initWithXmlNode(element, context);
    m_children.emplace_back(node);
    return true;
}

// With pivot (12, 12), scale 2 and translateX 3, the pivot itself goes to (0, 0) and ends at (15,
// 12), while (13, 12) goes to (1, 0), then (2, 0), and ends at (17, 12).
void VectorGroup::updateLocalMatrix()
{
    // Scale and turn about the pivot, then move.
    m_localMatrix.setTranslate(-m_pivotX, -m_pivotY);
    m_localMatrix.postScale(m_scaleX, m_scaleY);
    if (m_rotation != 0)
        m_localMatrix.postRotate(m_rotation, 0, 0);
    m_localMatrix.postTranslate(m_translateX + m_pivotX, m_translateY + m_pivotY);
}

void VectorGroup::collectColors(tControlStatesMask state, ResContext* context, tVectorColors& out)
{
    for (auto& child : m_children)
        child->collectColors(state, context, out);
}

void VectorGroup::draw(tVectorDrawParams& params, const gk::Matrix& parentMatrix)
{
    // The group's own transform applies first, then the parent's. The result is rewritten at each
    // draw and serves only the loop below.
    m_stackedMatrix = gk::Matrix::concat(parentMatrix, m_localMatrix);
    params.canvas->save();
    for (auto& child : m_children)
        child->draw(params, m_stackedMatrix);
    params.canvas->restore();
}

} // namespace kelm
