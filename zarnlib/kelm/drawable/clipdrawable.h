#pragma once
// Shows a part of another drawable in proportion to its level: nothing at
// level 0, the whole child at 10000, in between a slice of the bounds that
// grows horizontally, vertically or both, placed by gravity. From the "clip"
// element; progress bars use it for their bars.

#include "kelm/drawable/drawable.h"

namespace kelm {

class ClipDrawableShareData;
struct tclipdrawableimpl;

class ClipDrawable : public Drawable {
public:
    enum tOrientation { ORIENTATION_HORIZONTAL = 1, ORIENTATION_VERTICAL = 2 };
    static constexpr int kFullLevel = 10000;

    ClipDrawable();
    ~ClipDrawable() override;

    int classId() const override { return CLASSID_CLIPDRAWABLE; }
    const char* className() const override { return "ClipDrawable"; }

    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override;
    tparseResult onInitWithSubNode(XmlNode* element, ResContext* context) override;
    tparseResult onWillLoadXMLNode(XmlNode* element, ResContext* context) override;
    void onDidXmlLoaded(tparseResult childrenResult) override;
    int getIntrinsicWidth() override;
    int getIntrinsicHeight() override;
    Drawable* clone() override;
    void onMutate() override;
    void onDraw(Canvas& canvas) override;
    void onBoundsChange() override;
    bool onSateChanged() override;
    bool onResContextChanged() override;
    bool onLevelChange() override;

    Drawable* getDrawable() const;
    // The visible slice for the current bounds and level.
    RectInt visibleRect();
    ClipDrawableShareData* shareData() const;

protected:
    explicit ClipDrawable(const ClipDrawable* source);

private:
    tclipdrawableimpl* m_impl { nullptr };
};

} // namespace kelm
