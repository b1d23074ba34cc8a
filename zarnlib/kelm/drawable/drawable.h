#pragma once
// Base of every drawable: something that draws itself into a rectangle of a
// canvas (a view's background, a button's state-dependent face, an item of a
// layer list). Each kind keeps its parsed description in counted share data
// that clones share until one of them is mutated; bounds, level, state,
// alpha and caches belong to the instance. UI thread only.
//
// Drawing goes through draw(): alpha, mask, clip to the bounds, scale and
// rotation about a pivot, then the kind's onDraw.

#include <cstdint>
#include <functional>
#include "kelm/core/rectint.h"
#include "kelm/resource/resitemobject.h"
#include "kelm/core/tcontrolstatesmask.h"

namespace gk {
class ColorFilter;
}

namespace kelm {

class AttrStateList;
class Canvas;
class ModeColorFilter;
class ResContext;
class TAttrList;
class XmlNode;
struct tLayoutParam;
struct tdrawableimpl;

class Drawable : public ResItemObject {
public:
    // The host of a drawable (a view): asked to redraw it when it changes by
    // itself, and to run its animation steps.
    class AnimationSupporter {
    public:
        virtual ~AnimationSupporter() = default;
        // Redraw the area of that drawable.
        virtual void invalidateDrawable(Drawable* drawable) = 0;
        // Calls `step` every intervalMs milliseconds on the UI thread until
        // it answers false or the drawable is unscheduled; false when the
        // host cannot run it.
        virtual bool scheduleDrawable(Drawable* drawable, std::function<bool()> step, int intervalMs)
        {
            (void)drawable;
            (void)step;
            (void)intervalMs;
            return false;
        }
        virtual void unscheduleDrawable(Drawable* drawable) { (void)drawable; }
    };

    enum tFlags : uint32_t { FLAG_MUTATED = 1 };

    Drawable();
    ~Drawable() override;

    int classId() const override { return CLASSID_DRAWABLE; }
    const char* className() const override { return "Drawable"; }
    // Adds ",unload" while the XML element is held but not read yet.
    TAnsiString toString() const override;
    bool initWithXmlNode(XmlNode* element, ResContext* context) override;
    // Records theme-dependent attributes for doUpdateTheme.
    tparseResult initAttr(const char* name, tAttrValue& value, ResContext* context) override;
    // scale, scaleX, scaleY, rotation, pivotX/centerPercentX,
    // pivotY/centerPercentY, mask; others go to ResObject.
    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override;
    bool getAttrValue(const char* name, tAttrValue& out) override;

    // The kinds' operations.
    virtual void getPadding(int* left, int* top, int* right, int* bottom);
    virtual int getIntrinsicWidth() = 0;
    virtual int getIntrinsicHeight() = 0;
    virtual void setTintList(const AttrStateList& list);
    virtual void setTintMode(int blendMode);
    // A new drawable of the same kind sharing this one's description
    // (reference count 0, like any new object).
    virtual Drawable* clone() = 0;
    // Gives this drawable a description of its own when it is shared.
    virtual void onMutate() = 0;
    // Whether drawing for `state` differs from drawing for the empty state.
    virtual bool isStateful(tControlStatesMask state);
    virtual bool saveAttrsToXmlNode(XmlNode& element);
    virtual void onDraw(Canvas& canvas);
    virtual void onBoundsChange();
    // These answer whether the drawable changed and needs a redraw.
    virtual bool onSateChanged();
    virtual bool onResContextChanged();
    virtual bool onLevelChange();
    virtual bool onUpdateTheme();

    void draw(Canvas& canvas, bool asMask = false);
    // Sets the mutated flag and makes the description this drawable's own.
    Drawable* mutate();
    bool isMutated() const { return (m_flags & FLAG_MUTATED) != 0; }

    const RectInt& getBounds() const { return m_bounds; }
    // onBoundsChange when the rectangle differs.
    void setBounds(const RectInt& bounds);
    void setBounds(int x, int y, int width, int height) { setBounds(RectInt { x, y, width, height }); }
    tControlStatesMask getState() const { return m_state; }
    // onSateChanged's answer when the state differs, else false.
    bool setState(tControlStatesMask state);
    int getLevel() const { return m_level; }
    // onLevelChange's answer when the level differs, else false.
    bool setLevel(int level);
    // Width and height from layout sizes (MODE_NOT_SET when not written),
    // keeping the bounds' x and y.
    void applySizeSpec(const tLayoutParam& width, const tLayoutParam& height, int availableWidth,
                       int availableHeight);

    int getAlpha() const;
    void setAlpha(int alpha);
    float getRotation() const;
    void setRotation(float degrees);
    float getPivotX() const;
    float getPivotY() const;
    void setPivot(float pivotX, float pivotY);
    float getScaleX() const;
    float getScaleY() const;
    void setScale(float scaleX, float scaleY);
    Drawable* getMask() const;
    void setMask(Drawable* mask);

    AnimationSupporter* getCallback() const { return m_callback; }
    void setCallback(AnimationSupporter* callback) { m_callback = callback; }
    // Asks the host to redraw this drawable.
    void invalidateSelf();

    ResContext* getResContext() const;
    // Binds the drawable to a context; with `retheme` a changed theme is
    // applied again. True when the drawable changed.
    bool setResContext(ResContext* context, bool retheme);
    // Binds to the context and applies the recorded theme-dependent
    // attributes again when its theme is not the one they were applied with.
    bool doUpdateTheme(ResContext* context);
    // The attributes recorded as theme-dependent (name to text as written),
    // or null.
    TAttrList* themeDependentAttrs() const;

    // The tint held for drawing: a kit mode colour filter, or null.
    gk::ColorFilter* getTintFilter() const;
    // False when the filter is the held one (or equal in colour and mode);
    // an empty filter clears the tint.
    bool setTintFilter(const ModeColorFilter& filter);

    // A drawable for a resource object (a new reference): a drawable's
    // clone, or a selector drawable over a state list; null otherwise.
    static Drawable* fromResObject(ResObject* object);
    // (width, height) scaled by min(maxWidth / width, maxHeight / height),
    // each truncated toward zero; unchanged when either size is 0 or less.
    static void scaleSizeToFit(int* width, int* height, int maxWidth, int maxHeight);

protected:
    // Copy construction for clone(): shares the element, copies the bounds,
    // level, alpha, state, transform, mask, tint and theme record.
    explicit Drawable(const Drawable* source);
    // True while the XML element is held but not read yet.
    bool isUnloaded() const;

private:
    friend struct tdrawableimpl;
    RectInt m_bounds;
    int32_t m_level { 0 };
    tControlStatesMask m_state { 0 };
    uint32_t m_flags { 0 };
    AnimationSupporter* m_callback { nullptr };
    tdrawableimpl* d { nullptr };
};

} // namespace kelm
