#pragma once
// A path of a vector drawable: its outline (path data), fill and stroke
// colours by control state, stroke geometry and trimming. A clip path
// (VectorClipPath) has the same attributes and clips the siblings after it.

#include "kelm/resource/colorstatelist.h"
#include "kelm/drawable/vectorpathdata.h"
#include "kelm/drawable/vectorsubobject.h"
#include "zarn_common/tansistring.h"

namespace gk {
class Path;
}

namespace kelm {

class VectorPath : public VectorSubObject {
public:
    VectorPath();
    VectorPath(const VectorPath& other);
    ~VectorPath() override = default;

    bool updateTheme(ResContext* context) override;
    VectorSubObject* clone() const override { return new VectorPath(*this); }
    bool isStateful(tControlStatesMask state, ResContext* context) override;
    void initWithXmlNode(XmlNode* element, ResContext* context) override;
    void collectColors(tControlStatesMask state, ResContext* context, tVectorColors& out) override;
    void draw(tVectorDrawParams& params, const gk::Matrix& groupMatrix) override;
    virtual bool isClipPath() const { return false; }

    // The list's colour for the state, opaque black when no item matches.
    static uint32_t colorForState(ColorStateList& list, tControlStatesMask state, ResContext* context);

    // One attribute; false for a name the path does not know.
    bool applyAttribute(const char* name, const char* text, ResContext* context);

    const TAnsiString& getName() const { return m_name; }
    const VectorPathData& pathData() const { return m_data; }
    ColorStateList& fill() { return m_fill; }
    ColorStateList& stroke() { return m_stroke; }
    float strokeWidth() const { return m_strokeWidth; }
    int strokeLineCap() const { return m_strokeLineCap; }
    int strokeLineJoin() const { return m_strokeLineJoin; }

private:
    // The outline in viewport units, trimmed.
    void buildOutline(gk::Path& out) const;

    TAnsiString m_name;
    ColorStateList m_fill;
    ColorStateList m_stroke;
    float m_strokeWidth { 0 };
    float m_strokeAlpha { 1 };
    float m_fillAlpha { 1 };
    float m_trimPathStart { 0 };
    float m_trimPathEnd { 1 };
    float m_trimPathOffset { 0 };
    int32_t m_strokeLineCap { 0 };    // 0 butt, 1 round, 2 square
    int32_t m_strokeLineJoin { 0 };   // 0 miter, 1 round, 2 bevel
    float m_strokeMiterLimit { 4 };
    VectorPathData m_data;
    int32_t m_fillType { 0 };         // the kit's fill type, 0 winding
};

// Clips the canvas to its outline for the siblings after it in its group.
class VectorClipPath : public VectorPath {
public:
    VectorClipPath() = default;
    VectorClipPath(const VectorClipPath& other) = default;
    VectorSubObject* clone() const override { return new VectorClipPath(*this); }
    bool isClipPath() const override { return true; }
};

} // namespace kelm
