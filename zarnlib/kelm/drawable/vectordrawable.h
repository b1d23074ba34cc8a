#pragma once
// The drawable of a "vector" element: a tree of groups, paths and clip paths
// in a viewport, scaled to the bounds at each draw, filled and stroked with
// colours for the drawable's control state through its tint. Clones share
// the tree and sizes (VectorDrawableShareData) until one is mutated; the
// colours for a state belong to each instance.

#include "kelm/drawable/drawable.h"

namespace kelm {

class VectorDrawableShareData;
struct tvectordrawableimpl;

class VectorDrawable : public Drawable {
public:
    VectorDrawable();
    ~VectorDrawable() override;

    int classId() const override { return CLASSID_VECTORDRAWABLE; }
    const char* className() const override { return "VectorDrawable"; }

    // width, height, viewportWidth, viewportHeight, tint, tintMode, name;
    // autoMirrored and alpha are accepted without effect.
    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override;
    tparseResult onInitWithSubNode(XmlNode* element, ResContext* context) override;
    tparseResult onWillLoadXMLNode(XmlNode* element, ResContext* context) override;
    void onDidXmlLoaded(tparseResult childrenResult) override;

    int getIntrinsicWidth() override;
    int getIntrinsicHeight() override;
    void setTintList(const AttrStateList& list) override;
    void setTintMode(int blendMode) override;
    Drawable* clone() override;
    void onMutate() override;
    bool isStateful(tControlStatesMask state) override;
    void onDraw(Canvas& canvas) override;
    void onBoundsChange() override;
    bool onSateChanged() override;
    bool onUpdateTheme() override;

    VectorDrawableShareData* shareData() const;

private:
    explicit VectorDrawable(const VectorDrawable* source);
    friend struct tvectordrawableimpl;
    tvectordrawableimpl* m_vd { nullptr };
};

} // namespace kelm
