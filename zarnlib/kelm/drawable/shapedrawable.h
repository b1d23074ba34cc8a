#pragma once
// A geometric shape from the "shape" element: a rectangle with optional
// rounded corners, an oval or a horizontal line, filled with a colour state
// list or a gradient, outlined by a stroke that can be dashed and, for
// rectangles, limited to some sides. Every colour used where a drawable is
// expected becomes a shape filled with it.

#include "kelm/drawable/drawable.h"

namespace kelm {

class ShapeDrawableShareData;
struct tshapedrawableimpl;

class ShapeDrawable : public Drawable {
public:
    enum tShape { SHAPE_RECTANGLE = 0, SHAPE_OVAL = 1, SHAPE_LINE = 2, SHAPE_OTHER = 3 };
    // Sides of a rectangle's stroke.
    enum tBorder { BORDER_LEFT = 1, BORDER_TOP = 2, BORDER_RIGHT = 4, BORDER_BOTTOM = 8, BORDER_FRAME = 15 };

    ShapeDrawable();
    // Filled with the list (setSolidColor).
    explicit ShapeDrawable(const AttrStateList& solid);
    ~ShapeDrawable() override;

    int classId() const override { return CLASSID_SHAPEDRAWABLE; }
    const char* className() const override { return "ShapeDrawable"; }

    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override;
    tparseResult onInitWithSubNode(XmlNode* element, ResContext* context) override;
    tparseResult onWillLoadXMLNode(XmlNode* element, ResContext* context) override;
    void onDidXmlLoaded(tparseResult childrenResult) override;
    void getPadding(int* left, int* top, int* right, int* bottom) override;
    int getIntrinsicWidth() override;
    int getIntrinsicHeight() override;
    void setTintList(const AttrStateList& list) override;
    Drawable* clone() override;
    void onMutate() override;
    bool isStateful(tControlStatesMask state) override;
    void onDraw(Canvas& canvas) override;
    void onBoundsChange() override;
    bool onSateChanged() override;
    bool onUpdateTheme() override;

    // These write the description as found: callers that share it mutate first.
    void setSolidColor(const AttrStateList& list);
    // A colour value, resolved in the drawable's context.
    void setSolidColorAttr(const tAttrValue& value);
    void setCornerRadii(float topLeft, float topRight, float bottomLeft, float bottomRight);
    // Corner 0..3: top-left, top-right, bottom-left, bottom-right.
    float getCornerRadius(int corner) const;
    // These answer whether the description changed.
    bool setStrokeColor(const AttrStateList& list);
    bool setStrokeWidth(int width);
    // Sides as tBorder bits.
    bool setBorderMode(int sides);

    int getShape() const;
    ShapeDrawableShareData* shareData() const;

protected:
    explicit ShapeDrawable(const ShapeDrawable* source);

private:
    tshapedrawableimpl* m_impl { nullptr };
};

} // namespace kelm
