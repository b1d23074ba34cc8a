#pragma once
// A view that shows its text with up to five compound drawables: at the
// left, right, top and bottom of the text and one centred over the client
// area. The text area shrinks around the side drawables; each drawable is
// sized from its size record and the space beside the text. Base of buttons
// and splitters; lists and menus use it for their cells. UI thread only.

#include "kelm/view/view.h"

namespace kelm {

struct ttextviewimpl;

class TextView : public View {
public:
    // Drawable slots, in the order of the size records and alignment words.
    enum tDrawableSlot : int {
        DRAWABLE_LEFT = 0,
        DRAWABLE_RIGHT = 1,
        DRAWABLE_TOP = 2,
        DRAWABLE_BOTTOM = 3,
        DRAWABLE_CENTER = 4,
        DRAWABLE_COUNT = 5,
    };

    explicit TextView(ResContext* context = nullptr);
    ~TextView() override;

    int classId() const override { return CLASSID_TEXTVIEW; }
    const char* className() const override { return "TextView"; }

    void onAfterLoad() override;
    void onInitPropertyList(PropertyList* list) override;
    void onPropertiesDeclared() override;
    bool arePropertiesDeclared() override;
    void onThemeChanged() override;
    void onDrawText(Canvas& canvas) override;
    void onDidControlStatesChanged() override;
    void onMeasure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags) override;
    RectInt measureContentSize(const tMeasureSpec& width) override;
    RectInt getTextBoundsRect() override;

    // Takes a reference on the new drawable, releases the old one, stores the
    // size parameters and asks for a new measure.
    void setDrawableLeft(Drawable* drawable, const tLayoutParam& width, const tLayoutParam& height);
    void setDrawableRight(Drawable* drawable, const tLayoutParam& width, const tLayoutParam& height);
    void setDrawableCenter(Drawable* drawable, const tLayoutParam& width, const tLayoutParam& height);
    void setDrawableTop(Drawable* drawable, const tLayoutParam& width, const tLayoutParam& height);
    void setDrawableBottom(Drawable* drawable, const tLayoutParam& width, const tLayoutParam& height);
    // Nothing when both parameters equal the stored ones (equal: the same
    // mode, and the same value unless the mode is match or wrap).
    void setDrawableLeftSize(const tLayoutParam& width, const tLayoutParam& height);
    void setDrawableRightSize(const tLayoutParam& width, const tLayoutParam& height);
    // The alignment word of a drawable; invalidates when it changed.
    void setDrawableAlign(int slot, int align);
    void setDrawableMargin(int margin);
    int getDrawableMargin() const;
    Drawable* getDrawable(int slot) const;
    int getDrawableAlign(int slot) const;

protected:
    ttextviewimpl* textImpl() const { return t; }

private:
    friend struct ttextviewimpl;
    void setDrawable(int slot, Drawable* drawable, const tLayoutParam& width, const tLayoutParam& height);
    void setDrawableSize(int slot, const tLayoutParam& width, const tLayoutParam& height);
    // Own measure mark, ancestors' descendant marks, a layout request.
    void remeasure();
    // Hands the view's state to every drawable; true when the look changed.
    bool pushStateToDrawables();

    bool m_textViewPropertiesDeclared { false };
    ttextviewimpl* t { nullptr };
};

} // namespace kelm
