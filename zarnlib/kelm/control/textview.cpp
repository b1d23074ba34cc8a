// TextView: the compound drawables, their sizing around the text, measuring
// and drawing.

#include "kelm/control/textview.h"

#include <algorithm>
#include "kelm/core/displaymetrics.h"
#include "kelm/core/gravity.h"
#include "kelm/graphics/font.h"
#include "kelm/graphics/textlayout.h"
#include "kelm/resource/propertylist.h"
#include "kelm/view/tviewimpl.h"

namespace kelm {

// Adds up to five drawables to a text view: one on each side of the text and one in the centre.
// ttextviewimpl owns a reference to each and keeps their size rules and alignments, while the
// TextView methods change them and ask for a new measure or a redraw. measureContentSize grows the
// text box by the side drawables, onMeasure then sizes them for the final box, and onDrawText cuts
// the client area into strips and draws them before the text. Sizes travel between these steps in
// the drawables' bounds, so measuring must precede drawing.
struct ttextviewimpl {
    explicit ttextviewimpl(TextView* view) : owner(view)
    {
        // Two pixels at density 1, scaled and then truncated: a density of 1.5 gives 3.
        drawableMargin = static_cast<int>(2 * DisplayMetrics::instance().density);
    }
    ~ttextviewimpl()
    {
        for (Drawable*& drawable : drawables) {
            // The callback is cleared only if it still points to this view, since the drawable may
            // outlive it and may have been given another callback meanwhile.
            if (drawable && drawable->getCallback() == owner)
                drawable->setCallback(nullptr);
            releaseObject(drawable);
            drawable = nullptr;
        }
    }

    struct tSizeRecord {
        tLayoutParam width { tLayoutParam::MODE_NOT_SET, 0 };
        tLayoutParam height { tLayoutParam::MODE_NOT_SET, 0 };
    };

    TextView* owner { nullptr };
    // Pixels between a side drawable and the text.
    int drawableMargin { 2 };
    Drawable* drawables[TextView::DRAWABLE_COUNT] {};   // counted
    tSizeRecord sizes[TextView::DRAWABLE_COUNT];
    // One entry per slot in the order of the DRAWABLE_ values, like drawables and sizes.
    int aligns[TextView::DRAWABLE_COUNT] { 0x4, 0x4, 0x400, 0x400, 0x404 };

    Drawable* at(int slot) const { return drawables[slot]; }
    // Read from the bounds, so the result is only as fresh as the last sizeDrawable or setBounds.
    // An empty slot counts as 0.
    int widthOf(int slot) const { return drawables[slot] ? drawables[slot]->getBounds().width : 0; }
    int heightOf(int slot) const { return drawables[slot] ? drawables[slot]->getBounds().height : 0; }
    bool hasSideDrawable() const
    {
        return drawables[TextView::DRAWABLE_LEFT] || drawables[TextView::DRAWABLE_RIGHT]
            || drawables[TextView::DRAWABLE_TOP] || drawables[TextView::DRAWABLE_BOTTOM];
    }
    bool hasAnyDrawable() const { return hasSideDrawable() || drawables[TextView::DRAWABLE_CENTER]; }
    // The result is left in the drawable's bounds, where widthOf and heightOf find it.
    void sizeDrawable(int slot, int availableWidth, int availableHeight)
    {
        if (Drawable* drawable = drawables[slot])
            drawable->applySizeSpec(sizes[slot].width, sizes[slot].height, availableWidth, availableHeight);
    }
    // The drawable follows the view: it redraws through it, resolves in its
    // context and shows its state.
    void adopt(Drawable* drawable)
    {
        if (!drawable)
            return;
        drawable->setCallback(owner);
        drawable->setResContext(owner->getResContext(), true);
        drawable->setState(owner->getControlStates());
    }
    // The side drawables grow a text box as measuring does: left and right
    // beside it, top and bottom above and below it.
    void addSideDrawables(int& width, int& height) const
    {
        // With margin 2, a text of 50 by 16 and a left drawable of 16 by 20 give 68 by 20. A top
        // drawable of 30 by 10 then makes it 68 by 32, as only its height adds up.
        for (int slot : { TextView::DRAWABLE_LEFT, TextView::DRAWABLE_RIGHT }) {
            if (!drawables[slot])
                continue;
            width += drawableMargin + widthOf(slot);
            height = std::max(height, heightOf(slot));
        }
        for (int slot : { TextView::DRAWABLE_TOP, TextView::DRAWABLE_BOTTOM }) {
            if (!drawables[slot])
                continue;
            height += heightOf(slot) + drawableMargin;
            width = std::max(width, widthOf(slot));
        }
    }
    // The height the view was last asked to fit, for sizing the left drawable
    // when the height does not follow the content.
    tMeasureSpec heightSpec;
};

namespace {

tAttrValue alignValue(int flags)
{
    tAttrValue value;
    value.setInt(TYPE_INT_HEX, flags);
    return value;
}

} // namespace

TextView::TextView(ResContext* context) : View(nullptr)
{
    // Created before initWithResContext, because the property list takes addresses inside t. The
    // base is given no context for the same reason.
    t = new ttextviewimpl(this);
    if (context)
        initWithResContext(context);
}

TextView::~TextView()
{
    delete t;
    t = nullptr;
}

void TextView::onInitPropertyList(PropertyList* list)
{
    // The flag keeps this class's properties from being added twice; the base is called either way
    // and looks after its own.
    if (!m_textViewPropertiesDeclared) {
        // Indexed by slot, so the order has to match the DRAWABLE_ values, as does the one of
        // kAlignNames.
        static const char* const kDrawableNames[DRAWABLE_COUNT]
            = { "drawableLeft", "drawableRight", "drawableTop", "drawableBottom", "drawableCenter" };
        static const char* const kAlignNames[DRAWABLE_COUNT] = { "drawableLeftAlign", "drawableRightAlign",
            "drawableTopAlign", "drawableBottomAlign", "drawableCenterAlign" };
        for (int slot = 0; slot < DRAWABLE_COUNT; ++slot) {
            // The property writes straight into the slot and bypasses setDrawable, so the step
            // after it must attach the drawable to the view and ask for a new measure.
            Property* drawable = list->addProperty(kDrawableNames[slot], PROPTYPE_DRAWABLE, &t->drawables[slot]);
            drawable->setAfterApply([this, slot](ResContext*, Component*, Property*, const char*, tAttrValue&, void*) {
                t->adopt(t->drawables[slot]);
                remeasure();
            });
        }
        Property* margin = list->addProperty("drawableMargin", PROPTYPE_DIMENSION, &t->drawableMargin);
        margin->setAfterApply(
            [this](ResContext*, Component*, Property*, const char*, tAttrValue&, void*) { remeasure(); });
        // The current alignment is passed as the default, so the values in ttextviewimpl are the
        // only place to change them.
        for (int slot = 0; slot < DRAWABLE_COUNT; ++slot)
            list->addAlignmentProperty(kAlignNames[slot], &t->aligns[slot], alignValue(t->aligns[slot]));
    }
    View::onInitPropertyList(list);
}

void TextView::onPropertiesDeclared()
{
    m_textViewPropertiesDeclared = true;
    View::onPropertiesDeclared();
}

bool TextView::arePropertiesDeclared()
{
    // Both levels must be declared; the flag here covers only this class's own properties.
    return m_textViewPropertiesDeclared && View::arePropertiesDeclared();
}

// ---- Drawables.

Drawable* TextView::getDrawable(int slot) const
{
    return slot >= 0 && slot < DRAWABLE_COUNT ? t->drawables[slot] : nullptr;
}

int TextView::getDrawableAlign(int slot) const
{
    return slot >= 0 && slot < DRAWABLE_COUNT ? t->aligns[slot] : 0;
}

int TextView::getDrawableMargin() const
{
    return t->drawableMargin;
}

void TextView::remeasure()
{
    // A drawable can change both the size and the look, so measuring, layout and painting are all
    // requested.
    markNeedsMeasure(true);
    requestLayout();
    invalidate();
}

// Takes its own reference to the drawable and accepts null to empty the slot. Passing the drawable
// already there changes only its size rules. The slot is not range checked, so callers must pass a
// valid one.
void TextView::setDrawable(int slot, Drawable* drawable, const tLayoutParam& width, const tLayoutParam& height)
{
    Drawable*& current = t->drawables[slot];
    if (current != drawable) {
        // The new reference is taken and the slot switched before the old drawable is released, so
        // the slot does not point to a released object.
        if (drawable)
            drawable->addRef();
        Drawable* old = current;
        current = drawable;
        // The old drawable may live on elsewhere and must not ask this view to redraw any more,
        // unless its callback was already taken over by another owner.
        if (old && old->getCallback() == this)
            old->setCallback(nullptr);
        releaseObject(old);
        t->adopt(drawable);
    }
    t->sizes[slot].width = width;
    t->sizes[slot].height = height;
    remeasure();
}

void TextView::setDrawableLeft(Drawable* drawable, const tLayoutParam& width, const tLayoutParam& height)
{
    setDrawable(DRAWABLE_LEFT, drawable, width, height);
}

void TextView::setDrawableRight(Drawable* drawable, const tLayoutParam& width, const tLayoutParam& height)
{
    setDrawable(DRAWABLE_RIGHT, drawable, width, height);
}

void TextView::setDrawableCenter(Drawable* drawable, const tLayoutParam& width, const tLayoutParam& height)
{
    setDrawable(DRAWABLE_CENTER, drawable, width, height);
}

void TextView::setDrawableTop(Drawable* drawable, const tLayoutParam& width, const tLayoutParam& height)
{
    setDrawable(DRAWABLE_TOP, drawable, width, height);
}

void TextView::setDrawableBottom(Drawable* drawable, const tLayoutParam& width, const tLayoutParam& height)
{
    setDrawable(DRAWABLE_BOTTOM, drawable, width, height);
}

void TextView::setDrawableSize(int slot, const tLayoutParam& width, const tLayoutParam& height)
{
    // Matching the parent or wrapping the content ignores the value, so two such sizes are equal
    // whatever number they carry. Fixed 16 and fixed 20 differ, and lead to a new measure.
    const auto same = [](const tLayoutParam& a, const tLayoutParam& b) {
        return a.mode == b.mode
            && (a.mode == tLayoutParam::MODE_MATCH_PARENT || a.mode == tLayoutParam::MODE_WRAP_CONTENT
                || a.value == b.value);
    };
    ttextviewimpl::tSizeRecord& record = t->sizes[slot];
    if (same(record.width, width) && same(record.height, height))
        return;
    record.width = width;
    record.height = height;
    remeasure();
}

void TextView::setDrawableLeftSize(const tLayoutParam& width, const tLayoutParam& height)
{
    setDrawableSize(DRAWABLE_LEFT, width, height);
}

void TextView::setDrawableRightSize(const tLayoutParam& width, const tLayoutParam& height)
{
    setDrawableSize(DRAWABLE_RIGHT, width, height);
}

void TextView::setDrawableAlign(int slot, int align)
{
    if (slot < 0 || slot >= DRAWABLE_COUNT || t->aligns[slot] == align)
        return;
    // Alignment only moves a drawable within its strip, so a redraw is enough and nothing is
    // measured.
    t->aligns[slot] = align;
    invalidate();
}

void TextView::setDrawableMargin(int margin)
{
    if (margin == t->drawableMargin)
        return;
    t->drawableMargin = margin;
    remeasure();
}

// Hands the view's state to every drawable that does not have it yet and tells whether one of them
// reported a change. The loop does not stop at the first change, as the rest need the state too.
bool TextView::pushStateToDrawables()
{
    const tControlStatesMask state = getControlStates();
    bool changed = false;
    for (Drawable* drawable : t->drawables) {
        if (drawable && drawable->getState() != state && drawable->setState(state))
            changed = true;
    }
    return changed;
}

void TextView::onAfterLoad()
{
    View::onAfterLoad();
    // Control states may have changed during loading, so the drawables are brought in line once
    // more.
    if (pushStateToDrawables())
        invalidate();
}

void TextView::onDidControlStatesChanged()
{
    View::onDidControlStatesChanged();
    if (pushStateToDrawables())
        invalidate();
}

void TextView::onThemeChanged()
{
    View::onThemeChanged();
    ResContext* context = getResContext();
    for (Drawable* drawable : t->drawables) {
        if (drawable)
            drawable->doUpdateTheme(context);
    }
}

// ---- Measuring.

void TextView::onMeasure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags)
{
    // Stored before the base measures, because measureContentSize runs within that call and is
    // handed only the width.
    t->heightSpec = height;
    View::onMeasure(width, height, flags);
    if (!t->hasAnyDrawable())
        return;
    const tBoxSides& p = getPaddings();
    // Paddings larger than the view would give a negative size, so the inner box stops at 0.
    const int innerW = std::max(0, getMeasuredWidth() - p.left - p.right);
    const int innerH = std::max(0, getMeasuredHeight() - p.top - p.bottom);
    // Side drawables are offered a square of the inner height, those above and below a square of
    // the inner width. A view measured 24 high with paddings of 4 and 4 offers 16 by 16 on the
    // left. This replaces the sizes from measureContentSize, which were worked out before the
    // final size was known.
    t->sizeDrawable(DRAWABLE_LEFT, innerH, innerH);
    t->sizeDrawable(DRAWABLE_RIGHT, innerH, innerH);
    t->sizeDrawable(DRAWABLE_TOP, innerW, innerW);
    t->sizeDrawable(DRAWABLE_BOTTOM, innerW, innerW);
    t->sizeDrawable(DRAWABLE_CENTER, innerW, innerH);
}

RectInt TextView::measureContentSize(const tMeasureSpec& width)
{
    if (!t->hasAnyDrawable() || !sizeDependsOnContent(this, 3))
        return View::measureContentSize(width);
    const tviewimpl* v = impl();
    int boxW = 0;
    int boxH = 0;
    if (!v->text.isEmpty()) {
        // The huge rect measures the text without a limit from the view's width. TextNoPrefix is
        // also used for drawing, so an ampersand takes the same room in both.
        const RectInt text = measureTextInRect(
            v->text.c_str(), v->text.length(), RectInt { 0, 0, 32767, 32767 }, getFont()->paint(), TextNoPrefix);
        boxW = text.width + v->textMarginLeft + v->textMarginRight;
        boxH = text.height + v->textMarginTop + v->textMarginBottom;
    }
    // The left drawable goes first because the steps build on each other: its height can raise the
    // box that the right one is sized to, and both widen the box offered to top and bottom.
    if (Drawable* left = t->at(DRAWABLE_LEFT)) {
        int available = 0;
        if (sizeDependsOnContent(this, 2)) {
            // Without text there is no line height to follow, so the drawable's own height is
            // used.
            available = boxH > 0 ? boxH : left->getIntrinsicHeight();
        } else {
            const tBoxSides& p = getPaddings();
            // A height that is set from outside is known already, so the drawable fits what
            // remains of it. A size of 40 with paddings 4 and 4, text margins 1 and 1 and no
            // horizontal bar offers 30.
            available = t->heightSpec.size - v->textMarginTop - v->textMarginBottom - p.top - p.bottom
                - (v->hScrollbarShown ? v->hScrollbarSpace : 0);
        }
        t->sizeDrawable(DRAWABLE_LEFT, available, available);
        boxW += t->drawableMargin + t->widthOf(DRAWABLE_LEFT);
        boxH = std::max(boxH, t->heightOf(DRAWABLE_LEFT));
    }
    if (t->at(DRAWABLE_RIGHT)) {
        t->sizeDrawable(DRAWABLE_RIGHT, boxH, boxH);
        boxW += t->drawableMargin + t->widthOf(DRAWABLE_RIGHT);
        boxH = std::max(boxH, t->heightOf(DRAWABLE_RIGHT));
    }
    // Top comes before bottom, so a wide top drawable also widens the box the bottom one is sized
    // to.
    for (int slot : { DRAWABLE_TOP, DRAWABLE_BOTTOM }) {
        if (!t->at(slot))
            continue;
        t->sizeDrawable(slot, boxW, boxW);
        boxH += t->heightOf(slot) + t->drawableMargin;
        boxW = std::max(boxW, t->widthOf(slot));
    }
    RectInt box { 0, 0, boxW, boxH };
    // The centre drawable lies in the same place as the text, so it does not add to the box but
    // sets a least size, as the background does.
    if (Drawable* center = t->at(DRAWABLE_CENTER))
        box.unite(RectInt { 0, 0, center->getIntrinsicWidth(), center->getIntrinsicHeight() });
    if (Drawable* background = getBackground())
        box.unite(RectInt { 0, 0, background->getIntrinsicWidth(), background->getIntrinsicHeight() });
    return box;
}

RectInt TextView::getTextBoundsRect()
{
    // A centre drawable alone is not enough to leave the base path here, unlike in
    // measureContentSize.
    if (!t->hasSideDrawable() || !sizeDependsOnContent(this, 3))
        return View::getTextBoundsRect();
    const RectInt client = getClientRect();
    const tviewimpl* v = impl();
    RectInt text = measureTextInRect(v->text.c_str(), v->text.length(), RectInt { 0, 0, client.width, client.height },
        getFont()->paint(), TextNoPrefix);
    int width = text.width;
    int height = text.height;
    // Uses the bounds left by the last measuring and does not size the drawables again.
    t->addSideDrawables(width, height);
    RectInt box { client.x + text.x, client.y + text.y, width, height };
    if (Drawable* center = t->at(DRAWABLE_CENTER))
        box.unite(RectInt { client.x, client.y, center->getIntrinsicWidth(), center->getIntrinsicHeight() });
    return box;
}

// ---- Drawing.

void TextView::onDrawText(Canvas& canvas)
{
    const RectInt client = getClientRect();
    const int margin = t->drawableMargin;
    // The strip a side drawable takes from the client area, its margin included; an empty slot
    // takes nothing, not even the margin.
    const auto band = [&](int slot, int size) { return t->at(slot) ? size + margin : 0; };
    const int leftW = band(DRAWABLE_LEFT, t->widthOf(DRAWABLE_LEFT));
    const int rightW = band(DRAWABLE_RIGHT, t->widthOf(DRAWABLE_RIGHT));
    const int topH = band(DRAWABLE_TOP, t->heightOf(DRAWABLE_TOP));
    const int bottomH = band(DRAWABLE_BOTTOM, t->heightOf(DRAWABLE_BOTTOM));
    // With a client 100 wide at x 0, margin 2, a left drawable of 16 and a right one of 10, the
    // bands are 18 and 12. The area runs from 18 to 88, and the right strip starts at 90, which
    // leaves the margin between them.
    const RectInt area { client.x + leftW, client.y + topH, client.width - leftW - rightW,
        client.height - topH - bottomH };
    // Indexed by slot. The bottom entry has a negative height when that slot is empty, but the
    // loop skips it then.
    const RectInt strips[DRAWABLE_COUNT] = {
        { client.x, area.y, leftW, area.height },
        { client.x + client.width - t->widthOf(DRAWABLE_RIGHT), area.y, rightW, area.height },
        { area.x, client.y, area.width, topH },
        { area.x, area.y + area.height + margin, area.width, bottomH - margin },
        client,
    };
    // The centre drawable comes last and so lies over the side ones; the text is drawn on top of
    // them all.
    for (int slot : { DRAWABLE_LEFT, DRAWABLE_TOP, DRAWABLE_RIGHT, DRAWABLE_BOTTOM, DRAWABLE_CENTER }) {
        Drawable* drawable = t->at(slot);
        if (!drawable)
            continue;
        const RectInt& bounds = drawable->getBounds();
        RectInt placed = placeRectWithGravity(t->aligns[slot], bounds.width, bounds.height, strips[slot]);
        // Gravity may alter a drawable only along its strip: left and right keep their measured
        // width, top and bottom their measured height. The bands above were computed from these
        // sizes.
        if (slot == DRAWABLE_LEFT || slot == DRAWABLE_RIGHT)
            placed.width = bounds.width;
        else if (slot == DRAWABLE_TOP || slot == DRAWABLE_BOTTOM)
            placed.height = bounds.height;
        if (placed != bounds)
            drawable->setBounds(placed);
        drawable->draw(canvas);
    }
    const tviewimpl* v = impl();
    if (v->text.isEmpty())
        return;
    const RectInt textRect { area.x + v->textMarginLeft, area.y + v->textMarginTop,
        area.width - v->textMarginLeft - v->textMarginRight, area.height - v->textMarginTop - v->textMarginBottom };
    int flags = TextNoPrefix;
    const int align = v->textAlign;
    // Bit 0x100 overrides 0x400 and 0x1 overrides 0x4. An align of 0x404 yields 4 and TextVCenter,
    // while 0x500 yields neither.
    if ((align & 0x400) && !(align & 0x100))
        flags |= 4;
    else if (align & 0x200)
        flags |= 8;
    if ((align & 0x4) && !(align & 0x1))
        flags |= TextVCenter;
    // Text that may not wrap is drawn as a single line even if singleline is off.
    if (v->singleline || !v->textWrap)
        flags |= TextSingleLine;
    if (v->textEllipsis)
        flags |= TextEllipsis;
    drawText(canvas, v->text, textRect, flags);
}

} // namespace kelm
