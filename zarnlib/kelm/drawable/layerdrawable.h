#pragma once
// The drawable of a "layer-list" element: a stack of items drawn in document
// order (the first lowest), each one drawable with its own insets, size,
// gravity, alpha, tint and visibility. Clones share the list's and the items'
// attributes and hold item drawables of their own.

#include "kelm/drawable/drawable.h"

namespace kelm {

class LayerDrawableShareData;
struct tlayerdrawableimpl;

class LayerDrawable : public Drawable {
public:
    LayerDrawable();
    ~LayerDrawable() override;

    int classId() const override { return CLASSID_LAYERDRAWABLE; }
    const char* className() const override { return "LayerDrawable"; }

    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override;
    tparseResult onInitWithSubNode(XmlNode* element, ResContext* context) override;
    tparseResult onWillLoadXMLNode(XmlNode* element, ResContext* context) override;
    void onDidXmlLoaded(tparseResult childrenResult) override;

    // The layer-list's own padding, -1 on each side not given.
    void getPadding(int* left, int* top, int* right, int* bottom) override;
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
    bool onResContextChanged() override;
    bool onUpdateTheme() override;

    // The drawable of the first item named `name` (or whose drawable is), loaded
    // in this drawable's context; no new reference. With a null or empty name,
    // the first item without a name. Null when none matches.
    Drawable* findDrawableByName(const char* name);

    int getItemCount() const;
    // The item's drawable (no new reference) or null.
    Drawable* getItemDrawable(int index) const;
    LayerDrawableShareData* shareData() const;

private:
    explicit LayerDrawable(const LayerDrawable* source);
    friend struct tlayerdrawableimpl;
    tlayerdrawableimpl* m_ld { nullptr };
};

} // namespace kelm
