#pragma once
// Base of the nodes of a vector drawable's tree (groups, paths, clip paths),
// and what drawing them needs. The tree belongs to the drawable's share data;
// colours for a control state are per drawable instance (tVectorColors).

#include <cstdint>
#include <vector>
#include "gk/matrix.h"
#include "gk/refcnt.h"
#include "kelm/core/tcontrolstatesmask.h"

namespace gk {
class Canvas;
class ColorFilter;
}

namespace kelm {

class ResContext;
class XmlNode;

// Fill and stroke colour of every path in the tree's order, for one state.
struct tPathColors {
    uint32_t fill { 0 };
    uint32_t stroke { 0 };
    bool operator==(const tPathColors& o) const { return fill == o.fill && stroke == o.stroke; }
};
using tVectorColors = std::vector<tPathColors>;

struct tVectorDrawParams {
    gk::Canvas* canvas { nullptr };
    float scaleX { 1 };   // bounds over viewport
    float scaleY { 1 };
    float minScale { 1 };
    uint8_t alpha { 255 };
    bool antiAlias { true };
    gk::Ref<gk::ColorFilter> colorFilter;
    const tVectorColors* colors { nullptr };
    size_t nextPath { 0 };   // index into colors while walking the tree
};

class VectorSubObject {
public:
    explicit VectorSubObject(bool group) : m_isGroup(group ? 1 : 0) {}
    virtual ~VectorSubObject() = default;
    VectorSubObject(const VectorSubObject&) = default;
    VectorSubObject& operator=(const VectorSubObject&) = delete;

    // Prepares the node's colours for a changed theme; true when any changed.
    virtual bool updateTheme(ResContext* context) = 0;
    // A deep copy.
    virtual VectorSubObject* clone() const = 0;
    // Whether drawing for `state` differs from drawing for the empty state.
    virtual bool isStateful(tControlStatesMask state, ResContext* context) = 0;
    // Reads the node's attributes (and a group's child elements).
    virtual void initWithXmlNode(XmlNode* element, ResContext* context) = 0;
    // Appends the colours of the node's paths for the state, in tree order.
    virtual void collectColors(tControlStatesMask state, ResContext* context, tVectorColors& out) = 0;
    virtual void draw(tVectorDrawParams& params, const gk::Matrix& parentMatrix) = 0;

    bool isGroup() const { return m_isGroup != 0; }

    // A new node for a child element's tag ("group", "path", "clip-path"),
    // or null for any other.
    static VectorSubObject* createForTag(const char* tag);

private:
    int32_t m_isGroup { 0 };
};

} // namespace kelm
