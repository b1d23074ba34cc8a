#pragma once
// Shows one of several drawables by the control state of its owner (a
// button's face pressed, hovered, checked or normal). When the chosen
// drawable changes while attached to a view it can cross-fade: the old one
// fades out over exitFadeDuration while the new one fades in over
// enterFadeDuration, stepped by a 16 ms timer on the UI task queue.

#include "kelm/drawable/drawable.h"

namespace kelm {

class AttrStateList;
class SelectorDrawableShareData;
struct tselectordrawableimpl;

class SelectorDrawable : public Drawable {
public:
    SelectorDrawable();
    ~SelectorDrawable() override;

    int classId() const override { return CLASSID_SELECTORDRAWABLE; }
    const char* className() const override { return "SelectorDrawable"; }

    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override;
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
    bool onResContextChanged() override;
    bool onUpdateTheme() override;

    // Chooses the drawable for the current state, starting a fade when it
    // changes (and the durations and a callback allow one).
    void abtainActiveDrawable();

    // The item list (state mask to drawable or colour); shared by clones.
    AttrStateList* items() const;
    SelectorDrawableShareData* shareData() const;
    // The drawable shown for the current state, the one fading out, and the
    // alpha factors of the fade (-1 when none runs); no new references.
    Drawable* getCurrent() const;
    Drawable* getExiting() const;
    int getEnterAlpha() const;
    int getExitAlpha() const;
    bool isFading() const;

    // A selector over a copy of a state list's items.
    static Drawable* fromStateList(const AttrStateList& list);

private:
    explicit SelectorDrawable(const SelectorDrawable* source);
    friend struct tselectordrawableimpl;
    tselectordrawableimpl* m_sd { nullptr };
};

} // namespace kelm
