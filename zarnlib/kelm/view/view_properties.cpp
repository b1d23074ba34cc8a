// View: the property table and the attribute entry points.

#include <cmath>
#include <strings.h>
#include "kelm/resource/animationstatelist.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"
#include "kelm/view/viewhooks.h"
#include "kelm/graphics/font.h"
#include "kelm/graphics/font_impl.h"
#include "kelm/core/parseutils.h"
#include "kelm/resource/propertylist.h"
#include "kelm/core/saturatingint.h"
#include "kelm/core/style.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.view....";

// These masks go to the property table as flags. kLayoutBound is kSaved plus bit 0x100 and
// kOtherBound is kSaved plus bit 0x200, so both still carry the low four bits. kReadOnly shares
// just bit 0x02 with them, so a property declared with it lacks the other low bits.
constexpr int kSaved = 0x0F;
constexpr int kLayoutBound = 0x10F;
constexpr int kOtherBound = 0x20F;
constexpr int kReadOnly = 0x22;

tAttrValue boolValue(bool on)
{
    tAttrValue value;
    value.setInt(TYPE_INT_BOOLEAN, on ? 1 : 0);
    return value;
}

tAttrValue intValue(int number)
{
    tAttrValue value;
    value.setInt(TYPE_INT_DEC, number);
    return value;
}

// Builds an integer value and then tags it with UNIT_DP, so the type stays TYPE_INT_DEC where
// setDimension would be handed a float. The getters for the laid-out rect rely on this form.
tAttrValue pixelsValue(int number)
{
    tAttrValue value;
    value.setInt(TYPE_INT_DEC, number);
    value.unit = UNIT_DP;
    return value;
}

// A boolean reads true exactly when the resolved number is 1.
bool readOne(tAttrValue& value, ResContext* context, int mask)
{
    // The value is resolved in place, so the caller's object is changed by the read. A resolved 1
    // gives true; 0 and 2 both give false, as does a result that is neither float nor integer.
    value.resolve(context, mask);
    if (value.isFloatClass())
        return saturatingInt(value.floatValue()) == 1;
    return value.isIntClass() && value.intValue() == 1;
}

// NaN counts as different from everything, itself included, so a NaN on either side cannot make a
// setter treat the value as unchanged and skip its repaint.
bool floatsDiffer(float a, float b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}

// The position in this array is the number stored for the cursor: "Default" is 0, "Arrow" is 2,
// "Number" is 22. Reordering the names changes what a stored number means, and the loop that
// registers them has the count 23 written into it.
const char* const kCursorNames[] = { "Default", "None", "Arrow", "Cross", "IBeam", "Size", "SizeNESW", "SizeNS",
    "SizeNWSE", "SizeWE", "UpArrow", "HourGlass", "Drag", "NoDrop", "HSplit", "VSplit", "MultiDrag", "No",
    "AppStart", "Help", "HandPoint", "SizeAll", "Number" };

// Indexed by the blend mode number: "clear" is 0, "src_over" is 3, "lighten" is 17. The
// registering loop runs to a literal 18, so the array and that bound have to change together.
const char* const kBlendModeNames[] = { "clear", "src", "dst", "src_over", "dst_over", "src_in", "dst_in", "src_out",
    "dst_out", "src_atop", "dst_atop", "xor", "add", "multiply", "screen", "overlay", "darken", "lighten" };

} // namespace

tparseResult View::onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context)
{
    // Layout attributes get the first chance. Any nonzero result from initLayoutAttr is final and
    // is passed on as the parse result; zero means the name was not taken, and ResObject then
    // tries it.
    const int boxResult = d->initLayoutAttr(name, value, context);
    if (boxResult != 0)
        return static_cast<tparseResult>(boxResult);
    return ResObject::onInitWithAttrObject(name, value, context);
}

bool View::getAttrValue(const char* name, tAttrValue& out)
{
    return Component::getAttrValue(name, out);
}

bool View::isPropertyAtDefault(Property* property)
{
    return Component::isPropertyAtDefault(property);
}

void View::onInitPropertyList(PropertyList* list)
{
    // declareProperties does not set this flag itself; onPropertiesDeclared does. Until that call
    // has been made, another call here would declare the whole table again.
    if (m_propertiesDeclared)
        return;
    declareProperties(list);
}

void View::onPropertiesDeclared()
{
    m_propertiesDeclared = 1;
}

bool View::arePropertiesDeclared()
{
    return m_propertiesDeclared != 0;
}

// Converts the stored 0..255 integer back to a fraction. The round trip loses precision: an alpha
// of 0.5 is stored as 127 and reads back as about 0.498.
float View::getAlpha() const
{
    return static_cast<float>(d->alpha) / 255.0f;
}

// Fills the table that links attribute names to this view. A property with a data pointer is tied
// to a field, one with a handler runs the lambda when applied, and one with a getter computes its
// value when read. The lambdas stay in the table after this method returns, so they capture this
// and copies of locals, not references to them.
void View::declareProperties(PropertyList* list)
{
    // The property already in the list under "name" is replaced by a clone with the read-only flag
    // cleared, which makes the name writable on views. If the list has no such property, nothing
    // is registered.
    if (Property* name = list->findProperty("name"))
        list->registerProperty(name->cloneWithName(nullptr, name->flags() & ~PROPFLAG_READONLY));
    // Evaluated when a handler runs, not when the table is built, so one handler can store quietly
    // during loading and go through the full setter afterwards.
    auto loading = [this]() { return loadState() == 1; };

    // ---- Clickable, control states, text, visibility.
    list->addProperty("clickable", PROPTYPE_BOOL, &m_clickable, boolValue(false), nullptr, kSaved);
    // Declares one boolean per control state bit. This outer lambda may capture by reference
    // because it is called just within this method; the handler and getter it creates outlive the
    // method and take copies.
    auto stateProperty = [&](const char* name, int state, bool initial) {
        Property* property = list->addProperty(
            name, PROPTYPE_BOOL, nullptr, boolValue(initial),
            [this, state, loading](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
                const bool on = readOne(value, context, ACCEPT_BOOLEAN);
                // After loading, enabled and checked go through their setters so that the setters'
                // own work takes place. During loading, and for focusable, hovered and focused at
                // any time, just the bit in controlStates is changed.
                if (!loading() && state == STATE_ENABLED)
                    setEnabled(on);
                else if (!loading() && state == STATE_CHECKED)
                    setChecked(on);
                else
                    d->controlStates = setControlState(d->controlStates, state, on);
                return PARSE_HANDLED;
            },
            kOtherBound);
        // Reads the bit from controlStates directly, so the result follows changes made by other
        // code and not merely the last attribute applied.
        property->setGetter([this, state](Property*, void*, tAttrValue& out) {
            out.clear();
            out.setInt(TYPE_INT_BOOLEAN, isControlStateOn(d->controlStates, state) ? 1 : 0);
        });
    };
    stateProperty("enable", STATE_ENABLED, true);
    list->addProperty("text", PROPTYPE_WSTRING, &d->text, tAttrValue(), nullptr, kOtherBound);
    stateProperty("checked", STATE_CHECKED, false);
    stateProperty("focusable", STATE_FOCUSABLE, false);
    stateProperty("hovered", STATE_HOVERED, false);
    stateProperty("focused", STATE_FOCUSED, false);
    Property* visible = list->addEnumProperty("visible", PROPTYPE_ENUM, &m_visibility, 4, intValue(1),
        [this, loading](ResContext* context, Component*, Property* property, const char*, tAttrValue& value, void*) {
            uint64_t number = 0;
            // An unknown word is logged and the current visibility kept. The attribute still
            // counts as handled, so one bad value does not stop the parse. The log line swaps a
            // null text for an empty string because %s must not receive null.
            if (!property->lookupEnumValue(value, &number, context)) {
                MLOG(17, kTag, "no value for visible:%s", value.text ? value.text : "");
                return PARSE_HANDLED;
            }
            const int visibility = static_cast<int>(number);
            // Once loaded, the change goes through setVisibility. The rest of the handler is the
            // loading path, which adjusts the animators and writes m_visibility itself.
            if (!loading()) {
                d->setVisibility(visibility, true);
                return PARSE_HANDLED;
            }
            ViewHooks& hooks = ViewHooks::instance();
            // While loading, a shown view has null passed as its state list animator, whereas a
            // view that is not shown has its running animation stopped, provided there is one and
            // the hook is installed.
            if (visibility == VISIBILITY_SHOWN)
                d->setStateListAnimator(nullptr, false);
            else if (d->activeAnimator && hooks.stopAnimation)
                hooks.stopAnimation(d->activeAnimator);
            m_visibility = visibility;
            return PARSE_HANDLED;
        },
        kOtherBound);
    // "ghost" and "gone" both map to 2, so after parsing they cannot be told apart. The last
    // argument is true for the second name of a number that is already registered, as with
    // "wrap_content" further down.
    visible->addEnumValue(1, "True", false);
    visible->addEnumValue(0, "False", false);
    visible->addEnumValue(2, "ghost", false);
    visible->addEnumValue(2, "gone", true);
    list->addProperty("transparent", PROPTYPE_BOOL, &m_transparent, boolValue(false), nullptr, kSaved);

    // ---- Box.
    list->addProperty("marginLeft", PROPTYPE_DIMENSION, &m_margins.left, tAttrValue(), nullptr, kLayoutBound);
    list->addProperty("marginRight", PROPTYPE_DIMENSION, &m_margins.right, tAttrValue(), nullptr, kLayoutBound);
    list->addProperty("marginTop", PROPTYPE_DIMENSION, &m_margins.top, tAttrValue(), nullptr, kLayoutBound);
    list->addProperty("marginBottom", PROPTYPE_DIMENSION, &m_margins.bottom, tAttrValue(), nullptr, kLayoutBound);
    list->addProperty("paddingLeft", PROPTYPE_DIMENSION, &m_paddings.left, tAttrValue(), nullptr, kLayoutBound);
    list->addProperty("paddingRight", PROPTYPE_DIMENSION, &m_paddings.right, tAttrValue(), nullptr, kLayoutBound);
    list->addProperty("paddingTop", PROPTYPE_DIMENSION, &m_paddings.top, tAttrValue(), nullptr, kLayoutBound);
    list->addProperty("paddingBottom", PROPTYPE_DIMENSION, &m_paddings.bottom, tAttrValue(), nullptr, kLayoutBound);
    list->addProperty("textColor", PROPTYPE_COLORLIST, &m_textColor, tAttrValue(), nullptr, kSaved);
    list->addProperty("textStrokeWidth", PROPTYPE_DIMENSION, &m_textStrokeWidth, tAttrValue(), nullptr, kLayoutBound);
    list->addProperty("textStrokeColor", PROPTYPE_COLORLIST, &m_textStrokeColor, tAttrValue(), nullptr, kSaved);

    // ---- Background.
    Property* background
        = list->addProperty("background", PROPTYPE_DRAWABLE, &d->background, tAttrValue(), nullptr, kSaved);
    // Runs after the drawable has been stored in d->background. The value is kept because the
    // corner getters need to know whether the background was given as a colour. Ownership is
    // cleared since this drawable came from the attribute, which makes the shape setters call
    // mutateDrawable before they change it. Both happen before adoptBackground, so that call sees
    // the new state.
    background->setAfterApply([this](ResContext*, Component*, Property*, const char*, tAttrValue& value, void*) {
        d->keptAttrValues[KEPT_BACKGROUND] = value;
        d->ownsBackgroundShape = false;
        adoptBackground();
    });
    Property* backgroundAlign = list->addEnumProperty(
        "backgroundAlign", PROPTYPE_OPTIONS, &d->backgroundAlign, 4, tAttrValue(), nullptr, kSaved);
    backgroundAlign->addAlignmentNames();
    // Takes four integers in the order left, top, right, bottom, read as two pairs: 1 2 3 4 gives
    // left 1, top 2, right 3 and bottom 4.
    Property* margins = list->addProperty("backgroundMargins", PROPTYPE_DIMENSION, nullptr, tAttrValue(),
        [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            const TAnsiString text = value.readText(context);
            int left = 0, top = 0, right = 0, bottom = 0;
            // The first call returns the position where the second pair starts, or null on
            // failure. Results go into locals, so a string that breaks off after two numbers
            // leaves the earlier margins untouched.
            const char* rest = parseIntPair(text.c_str(), &left, &top);
            if (!rest || !parseIntPair(rest, &right, &bottom)) {
                MLOG(MLOG_ERROR, kTag, "margins error.");
                return PARSE_HANDLED;
            }
            // The array is allocated on first use and reused later, so a null pointer means no
            // margins were ever parsed. The getter relies on that and reports 0.
            if (!d->backgroundMargins)
                d->backgroundMargins = new int[4];
            d->backgroundMargins[0] = left;
            d->backgroundMargins[1] = top;
            d->backgroundMargins[2] = right;
            d->backgroundMargins[3] = bottom;
            return PARSE_HANDLED;
        },
        kLayoutBound);
    margins->setGetter([this](Property*, void*, tAttrValue& out) {
        out.clear();
        out.setDimension(d->backgroundMargins ? static_cast<float>(d->backgroundMargins[0]) : 0.0f, UNIT_DP);
    });
    // Makes a getter that returns the attribute value as it was given, not the state derived from
    // it. Calling setBackgroundColorList or setBorderWidth directly does not touch keptAttrValues,
    // so such changes do not show up when the property is read.
    auto keptGetter = [this](int index) {
        return [this, index](Property*, void*, tAttrValue& out) { out = d->keptAttrValues[index]; };
    };
    Property* color = list->addProperty("color", PROPTYPE_COLORLIST, nullptr, tAttrValue(),
        [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            // Kept before the value is resolved, so reading the property gives back the original
            // form, such as a reference, and not the colours it led to.
            d->keptAttrValues[KEPT_COLOR] = value;
            // The list lives on the stack. It takes a reference for the time it is passed around
            // and gives it back with releaseKeepingObject, because an ordinary release could try
            // to delete an object that was never allocated on the heap.
            ColorStateList colors;
            colors.addRef();
            value.asColorStateListResolved(&colors, context);
            setBackgroundColorList(colors);
            colors.releaseKeepingObject();
            return PARSE_HANDLED;
        },
        kSaved);
    color->setGetter(keptGetter(KEPT_COLOR));
    list->addAlias("color", "bkcolor");
    Property* borderWidth = list->addProperty("borderWidth", PROPTYPE_DIMENSION, nullptr, tAttrValue(),
        [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            d->keptAttrValues[KEPT_BORDER_WIDTH] = value;
            // Reading goes through a copy, so whatever resolving does to the value stays here and
            // the caller's value keeps its form. Many of the handlers below follow the same
            // pattern.
            tAttrValue copy(value);
            setBorderWidth(geometryInt(copy.readFloat(context, ACCEPT_DIMENSION)));
            return PARSE_HANDLED;
        },
        kSaved);
    borderWidth->setGetter(keptGetter(KEPT_BORDER_WIDTH));
    // Declared as a drawable but read as a colour list: the handler resolves the value to a
    // ColorStateList and passes that to setBorderColor. The stack list follows the same reference
    // pattern as in the colour handler.
    Property* borderColor = list->addProperty("borderColor", PROPTYPE_DRAWABLE, nullptr, tAttrValue(),
        [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            d->keptAttrValues[KEPT_BORDER_COLOR] = value;
            ColorStateList colors;
            colors.addRef();
            tAttrValue copy(value);
            copy.asColorStateListResolved(&colors, context);
            setBorderColor(colors);
            colors.releaseKeepingObject();
            return PARSE_HANDLED;
        },
        kSaved);
    borderColor->setGetter(keptGetter(KEPT_BORDER_COLOR));
    Property* borderMode = list->addEnumProperty("borderMode", PROPTYPE_OPTIONS, nullptr, 4, tAttrValue(),
        [this](ResContext* context, Component*, Property* property, const char*, tAttrValue& value, void*) {
            d->keptAttrValues[KEPT_BORDER_MODE] = value;
            uint64_t sides = 0;
            // The border changes only when the lookup succeeds, but the raw value has been kept by
            // then, so an unknown word is still what the property reads back.
            if (property->lookupEnumValue(value, &sides, context))
                setBorderMode(static_cast<int>(sides));
            return PARSE_HANDLED;
        },
        kSaved);
    borderMode->setGetter(keptGetter(KEPT_BORDER_MODE));
    // The sides are single bits: left 1, top 2, right 4, bottom 8. "Frame" is their sum, 15, and
    // left together with right would be 5.
    borderMode->addEnumValue(15, "Frame", false);
    borderMode->addEnumValue(1, "Left", false);
    borderMode->addEnumValue(4, "Right", false);
    borderMode->addEnumValue(2, "Top", false);
    borderMode->addEnumValue(8, "Bottom", false);
    // One handler serves five properties. The index -1 marks the general "corner" property, and 0
    // to 3 run top left, top right, bottom left, bottom right, which is row by row and not
    // clockwise.
    const struct {
        const char* name;
        int corner;
    } corners[] = { { "corner", -1 }, { "cornerTopLeft", 0 }, { "cornerTopRight", 1 }, { "cornerBottomLeft", 2 },
        { "cornerBottomRight", 3 } };
    for (const auto& entry : corners) {
        // Copied out of the table because the lambdas below capture it and run after this local
        // array is gone.
        const int corner = entry.corner;
        Property* property = list->addProperty(entry.name, PROPTYPE_FLOAT, nullptr, tAttrValue(),
            [this, corner](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
                tAttrValue copy(value);
                const int radius = geometryInt(copy.readFloat(context, ACCEPT_DIMENSION));
                Drawable* shape = d->ensureShapeBackground();
                ViewHooks& hooks = ViewHooks::instance();
                if (!shape || !hooks.shapeSetCornerRadius)
                    return PARSE_HANDLED;
                // A shape that did not originate with this view has to be mutated before its
                // radius is written, or other users of the same drawable could change too.
                if (!d->ownsBackgroundShape && hooks.mutateDrawable)
                    hooks.mutateDrawable(shape);
                // A single corner that already has this radius is left alone. The general property
                // skips the test because one corner's radius says nothing about the other three,
                // and so it goes on to the hook.
                if (corner >= 0 && hooks.shapeCornerRadius
                    && saturatingInt(hooks.shapeCornerRadius(shape, corner)) == radius)
                    return PARSE_HANDLED;
                if (hooks.shapeSetCornerRadius(shape, corner, radius))
                    invalidate();
                return PARSE_HANDLED;
            },
            kLayoutBound);
        // Reports a radius only if the kept background value resolves to a colour and the current
        // background is a shape. In other cases the output stays TYPE_NOINIT, which lets a caller
        // tell "no radius" from a radius of 0. The general property reads corner 0 on behalf of
        // the others.
        property->setGetter([this, corner](Property*, void*, tAttrValue& out) {
            out.clear();
            out.type = TYPE_NOINIT;
            ViewHooks& hooks = ViewHooks::instance();
            tAttrValue kept(d->keptAttrValues[KEPT_BACKGROUND]);
            const bool colourBackground = kept.resolve(nullptr, ACCEPT_ALL_BUT_STRING).isColor();
            if (!colourBackground || !d->background || !hooks.isShapeDrawable || !hooks.isShapeDrawable(d->background)
                || !hooks.shapeCornerRadius)
                return;
            out.setFloat(TYPE_FLOAT, hooks.shapeCornerRadius(d->background, corner < 0 ? 0 : corner));
        });
    }

    // ---- Alignment and font.
    list->addAlignmentProperty("childrenAlign", &m_childrenAlign);
    list->addAlias("childrenAlign", "childalign");
    list->addAlias("childrenAlign", "gravity");
    // Writes go through setAlign and not straight into m_align. A word that cannot be looked up
    // leaves the alignment as it was.
    list->addAlignmentProperty("align", &m_align, tAttrValue(),
        [this](ResContext* context, Component*, Property* property, const char*, tAttrValue& value, void*) {
            uint64_t flags = 0;
            if (property->lookupEnumValue(value, &flags, context))
                setAlign(static_cast<int>(flags));
            return PARSE_HANDLED;
        });
    list->addAlias("align", "alignment");
    list->addAlias("align", "layout_gravity");
    // The default is given in SP, while the getter reports the font's current height in DP.
    tAttrValue fourteenSp;
    fourteenSp.setDimension(14, UNIT_SP);
    Property* textSize = list->addProperty("textSize", PROPTYPE_DIMENSION, nullptr, fourteenSp,
        [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            tAttrValue copy(value);
            const int size = geometryInt(copy.readFloat(context, ACCEPT_DIMENSION));
            tfontimpl* font = m_font->impl();
            // An unchanged size returns early and leaves the paint alone. A negative size is
            // recorded in the font info but not passed to the paint, which keeps its earlier text
            // size.
            if (size == font->m_info.height)
                return PARSE_HANDLED;
            font->m_info.height = size;
            if (size >= 0)
                font->m_paint.setTextSize(static_cast<float>(size));
            return PARSE_HANDLED;
        },
        kLayoutBound);
    textSize->setGetter([this](Property*, void*, tAttrValue& out) {
        out.clear();
        out.setDimension(static_cast<float>(m_font->fontInfo().height), UNIT_DP);
    });
    list->addAlias("textSize", "fontSize");
    Property* bold = list->addProperty("textBold", PROPTYPE_BOOL, nullptr, boolValue(false),
        [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            const bool on = readOne(value, context, ACCEPT_BOOLEAN);
            tfontimpl* font = m_font->impl();
            // Bold means a weight of exactly 700. Turning bold off for a font of weight 400
            // changes nothing, since 400 already counts as not bold; turning it off at 700 sets
            // the weight to 0. updatePaint runs after the info has changed, so the paint is
            // rebuilt from the new weight.
            if (on != (font->m_info.weight == 700)) {
                font->m_info.weight = on ? 700 : 0;
                font->updatePaint();
            }
            return PARSE_HANDLED;
        },
        kLayoutBound);
    bold->setGetter([this](Property*, void*, tAttrValue& out) {
        out.clear();
        out.setInt(TYPE_INT_BOOLEAN, m_font->fontInfo().weight == 700 ? 1 : 0);
    });
    Property* underline = list->addProperty("textUnderline", PROPTYPE_BOOL, nullptr, boolValue(false),
        [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            const bool on = readOne(value, context, ACCEPT_BOOLEAN);
            tfontimpl* font = m_font->impl();
            // Compares truth values, so any nonzero underline counts as on and is not rewritten.
            // The paint is refreshed just when the state flips.
            if (on != (font->m_info.underline != 0)) {
                font->m_info.underline = on ? 1 : 0;
                font->updatePaint();
            }
            return PARSE_HANDLED;
        },
        kLayoutBound);
    underline->setGetter([this](Property*, void*, tAttrValue& out) {
        out.clear();
        out.setInt(TYPE_INT_BOOLEAN, m_font->fontInfo().underline ? 1 : 0);
    });
    tAttrValue defaultFace;
    defaultFace.setString(TYPE_STRING, "微软雅黑");
    Property* fontName = list->addProperty("fontName", PROPTYPE_STRING, nullptr, defaultFace,
        [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            const TAnsiString face = value.readText(context);
            tfontimpl* font = m_font->impl();
            // The new name is set on a copy of the font info first, so the comparison is between
            // two names in their stored form. Names that differ only in letter case count as
            // equal: "Arial" over "arial" does not rebuild the paint.
            FontInfo candidate = font->m_info;
            candidate.setFaceNameUtf8(face.c_str());
            if (strcasecmp(candidate.faceName, font->m_info.faceName) == 0)
                return PARSE_HANDLED;
            font->m_info = candidate;
            font->updatePaint();
            return PARSE_HANDLED;
        },
        kLayoutBound);
    fontName->setGetter([this](Property*, void*, tAttrValue& out) {
        out.clear();
        out.setString(TYPE_STRING, m_font->fontInfo().faceNameUtf8().c_str());
    });
    list->addProperty("popupMenu", PROPTYPE_STRING, &d->popupMenu, tAttrValue(), nullptr, kSaved);

    // ---- Layout parameters and the laid-out rect.
    const struct {
        const char* name;
        int type;
        tLayoutParam tviewimpl::*param;
        int side;   // 0 top, 1 left, 2 width, 3 height
    } params[] = { { "top", PROPTYPE_DIMENSION, &tviewimpl::top, 0 }, { "left", PROPTYPE_DIMENSION, &tviewimpl::left, 1 },
        { "width", PROPTYPE_SIZE, &tviewimpl::width, 2 }, { "height", PROPTYPE_SIZE, &tviewimpl::height, 3 } };
    for (const auto& entry : params) {
        tLayoutParam tviewimpl::*param = entry.param;
        const int side = entry.side;
        Property* property = list->addProperty(entry.name, entry.type, nullptr, tAttrValue(),
            [this, param, side, loading](ResContext* context, Component*, Property*, const char*, tAttrValue& value,
                void*) {
                // Parsing goes into a fresh parameter and the number is clamped to the geometry
                // range before it reaches the slot. The old parameter is copied first, because the
                // comparison further down needs it after the slot is overwritten.
                tLayoutParam parsed;
                parseLayoutSize(parsed, value, context);
                parsed.value = clampGeometry(parsed.value);
                tLayoutParam& slot = d->*param;
                const tLayoutParam old = slot;
                slot = parsed;
                // During loading the slot is simply filled and no layout change is announced.
                if (loading())
                    return PARSE_HANDLED;
                // In match-parent and wrap-content modes the number plays no part, so an equal
                // mode is enough to stop. In other modes the number must match too: going from 100
                // to 100 stops here, going from 100 to 120 continues.
                if (parsed.mode == old.mode
                    && (parsed.mode == tLayoutParam::MODE_MATCH_PARENT || parsed.mode == tLayoutParam::MODE_WRAP_CONTENT
                        || parsed.value == old.value))
                    return PARSE_HANDLED;
                // Width and height cannot go below zero once loaded, so -5 is stored as 0. Top and
                // left may stay negative.
                if (side >= 2 && slot.value < 0)
                    slot.value = 0;
                // The rect is the layout's: the marks let the window's passes
                // size, repaint and re-layer the view and reach its bindings.
                doLayoutParamsChanged(side >= 2);
                return PARSE_HANDLED;
            },
            kLayoutBound);
        // Position and size read back differently. Top and left return the stored parameter,
        // whereas width and height return the laid-out rect, so a view declared as matchParent
        // reports its actual size and not the mode.
        property->setGetter([this, param, side](Property*, void*, tAttrValue& out) {
            out.clear();
            if (side < 2) {
                out.setDimension(static_cast<float>((d->*param).value), UNIT_DP);
                return;
            }
            out = pixelsValue(side == 2 ? d->rect.width : d->rect.height);
        });
        if (side >= 2) {
            property->addEnumValue(2, "wrapContent", false);
            property->addEnumValue(2, "wrap_content", true);
            property->addEnumValue(1, "matchParent", false);
        }
    }
    list->addAlias("top", "y");
    list->addAlias("top", "layout_top");
    list->addAlias("left", "x");
    list->addAlias("left", "layout_left");
    list->addAlias("width", "layout_width");
    list->addAlias("height", "layout_height");
    list->addProperty("rectTop", PROPTYPE_SIZE, &d->rect.y, tAttrValue(), nullptr, kReadOnly);
    list->addProperty("rectLeft", PROPTYPE_SIZE, &d->rect.x, tAttrValue(), nullptr, kReadOnly);
    // There is no field for the right edge, so the data pointer is null and the getter computes it
    // from the rect at each read. rectBottom works the same way.
    Property* rectRight = list->addProperty("rectRight", PROPTYPE_SIZE, nullptr, tAttrValue(), nullptr, kReadOnly);
    rectRight->setGetter([this](Property*, void*, tAttrValue& out) { out = pixelsValue(d->rect.right()); });
    list->addAlias("rectRight", "right");
    Property* rectBottom = list->addProperty("rectBottom", PROPTYPE_SIZE, nullptr, tAttrValue(), nullptr, kReadOnly);
    rectBottom->setGetter([this](Property*, void*, tAttrValue& out) { out = pixelsValue(d->rect.bottom()); });
    list->addAlias("rectBottom", "bottom");
    list->addProperty("rectWidth", PROPTYPE_SIZE, &d->rect.width, tAttrValue(), nullptr, kReadOnly);
    list->addProperty("rectHeight", PROPTYPE_SIZE, &d->rect.height, tAttrValue(), nullptr, kReadOnly);
    list->addProperty("weight", PROPTYPE_INT, &d->weight, tAttrValue(), nullptr, kLayoutBound);
    // The four names share one handler, which passes on the attribute name it was called with so
    // that applyWindowPositionAttr can tell the edges apart.
    for (const char* name : { "winTop", "winBottom", "winLeft", "winRight" }) {
        Property* property = list->addProperty(name, PROPTYPE_SIZE, nullptr, tAttrValue(),
            [this](ResContext* context, Component*, Property*, const char* which, tAttrValue& value, void*) {
                d->applyWindowPositionAttr(which, value, context);
                return PARSE_HANDLED;
            },
            kLayoutBound);
        // The fourth letter decides: T and B are vertical, B and R are the far edges. Any name
        // added to this loop must follow the same pattern.
        const bool vertical = name[3] == 'T' || name[3] == 'B';
        const bool farEdge = name[3] == 'B' || name[3] == 'R';
        property->setGetter([this, vertical, farEdge](Property*, void*, tAttrValue& out) {
            // Starts from the scroll offset, adds the width or height for a far edge, then maps
            // the point to m_window. With scrollX 10 and a width of 100, winRight starts from x =
            // 110 and winLeft from x = 10. The coordinate on the other axis is mapped as well but
            // dropped.
            PointInt point { d->scrollX + (farEdge && !vertical ? d->rect.width : 0),
                d->scrollY + (farEdge && vertical ? d->rect.height : 0) };
            point = mapPointToAncestor(m_window, point);
            out = pixelsValue(vertical ? point.y : point.x);
        });
    }
    for (int axis = 0; axis < 2; ++axis) {
        list->addProperty(axis == 0 ? "scrollX" : "scrollY", PROPTYPE_SIZE, axis == 0 ? &d->scrollX : &d->scrollY,
            pixelsValue(0),
            [this, axis](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
                tAttrValue copy(value);
                (axis == 0 ? d->scrollX : d->scrollY) = geometryInt(copy.readFloat(context, ACCEPT_DIMENSION));
                return PARSE_HANDLED;
            },
            kSaved);
    }

    // ---- Transform and opacity.
    auto storeFactor = [this, loading](float* slot, float number) {
        if (loading()) {
            *slot = number;
            return;
        }
        if (!floatsDiffer(*slot, number))
            return;
        invalidate();
        *slot = number;
        invalidate();
    };
    list->addProperty("scale", PROPTYPE_FLOAT, nullptr, tAttrValue(),
        [this, loading](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            tAttrValue copy(value);
            const float factor = copy.readFloat(context, ACCEPT_FRACTION);
            if (loading()) {
                d->scaleX = factor;
                d->scaleY = factor;
                return PARSE_HANDLED;
            }
            // The early exit requires both axes to match. With scaleX 2 and scaleY 1, setting
            // scale to 2 still has to repaint, since scaleY changes.
            if (!floatsDiffer(d->scaleX, factor) && !floatsDiffer(d->scaleY, factor))
                return PARSE_HANDLED;
            invalidate();
            d->scaleX = factor;
            d->scaleY = factor;
            invalidate();
            return PARSE_HANDLED;
        },
        kLayoutBound);
    for (int axis = 0; axis < 2; ++axis) {
        list->addProperty(axis == 0 ? "scaleX" : "scaleY", PROPTYPE_FLOAT, axis == 0 ? &d->scaleX : &d->scaleY,
            tAttrValue(),
            [this, axis, storeFactor](ResContext* context, Component*, Property*, const char*, tAttrValue& value,
                void*) {
                tAttrValue copy(value);
                // The axis is captured and the slot chosen when the handler runs, so storeFactor
                // gets the address of the live field.
                storeFactor(axis == 0 ? &d->scaleX : &d->scaleY, copy.readFloat(context, ACCEPT_FRACTION));
                return PARSE_HANDLED;
            },
            kLayoutBound);
    }
    for (int axis = 0; axis < 2; ++axis) {
        list->addProperty(axis == 0 ? "translationX" : "translationY", PROPTYPE_SIZE,
            axis == 0 ? &d->translationX : &d->translationY, tAttrValue(),
            [this, axis, loading](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
                tAttrValue copy(value);
                const int number = geometryInt(copy.readFloat(context, ACCEPT_DIMENSION));
                int& slot = axis == 0 ? d->translationX : d->translationY;
                // Loading and an unchanged number share this branch: the store is harmless when
                // the numbers are equal, and neither case needs a repaint. Otherwise the old and
                // the new position are both invalidated.
                if (loading() || slot == number) {
                    slot = number;
                    return PARSE_HANDLED;
                }
                invalidate();
                slot = number;
                invalidate();
                return PARSE_HANDLED;
            },
            kLayoutBound);
    }
    list->addProperty("rotation", PROPTYPE_FLOAT, &d->rotation, tAttrValue(),
        [this, loading](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            tAttrValue copy(value);
            const float degrees = copy.readFloat(context, ACCEPT_FRACTION);
            // While loading, the angle is stored directly; later changes go through setRotation.
            if (loading())
                d->rotation = degrees;
            else
                setRotation(degrees);
            return PARSE_HANDLED;
        },
        kLayoutBound);
    list->addProperty("minwidth", PROPTYPE_SIZE, &d->minwidth, pixelsValue(0), nullptr, kLayoutBound);
    list->addProperty("maxwidth", PROPTYPE_SIZE, &d->maxwidth, pixelsValue(0), nullptr, kLayoutBound);
    list->addProperty("minheight", PROPTYPE_SIZE, &d->minheight, pixelsValue(0), nullptr, kLayoutBound);
    list->addProperty("maxheight", PROPTYPE_SIZE, &d->maxheight, pixelsValue(0), nullptr, kLayoutBound);
    list->addProperty("hasLayer", PROPTYPE_BOOL, &d->hasLayer, boolValue(false), nullptr, kSaved);
    list->addProperty("shadowSize", PROPTYPE_INT, &d->shadowSize, tAttrValue(), nullptr, kSaved);
    list->addProperty("shadowAlpha", PROPTYPE_INT, &d->shadowAlpha, tAttrValue(), nullptr, kSaved);
    Property* alpha = list->addProperty("alpha", PROPTYPE_FLOAT, &d->alpha, tAttrValue(),
        [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            value.resolve(context, ACCEPT_FRACTION);
            // An integer is read as a whole fraction, not as a 0..255 level: 1 gives full opacity,
            // and 128 is clamped to 1 and gives full opacity too.
            float fraction = value.isIntClass() ? static_cast<float>(value.intValue()) : value.floatValue();
            // Out-of-range and NaN fractions would wrap or trap as 0..255.
            if (std::isnan(fraction))
                fraction = 1.0f;
            // The NaN test has to come before this clamp. fmax returns its other argument for NaN,
            // so without the test a NaN would end up as 0 and make the view invisible instead of
            // opaque. A fraction of 0.5 becomes 127, as the cast drops the remainder of 127.5.
            fraction = std::fmin(std::fmax(fraction, 0.0f), 1.0f);
            d->alpha = static_cast<int>(fraction * 255.0f);
            return PARSE_HANDLED;
        },
        kOtherBound);
    alpha->setGetter([this](Property*, void*, tAttrValue& out) {
        out.clear();
        out.setFloat(TYPE_FLOAT, getAlpha());
    });

    // ---- Children, scrolling, tint, text box.
    list->addProperty("float", PROPTYPE_BOOL, &d->isFloat, boolValue(false), nullptr, kSaved);
    list->addProperty("topMost", PROPTYPE_BOOL, &d->topMost, tAttrValue(), nullptr, kSaved);
    list->addProperty("scrollable", PROPTYPE_BOOL, &d->scrollable, tAttrValue(), nullptr, kSaved);
    list->addProperty("doubleClickable", PROPTYPE_BOOL, &d->doubleClickable, tAttrValue(), nullptr, kSaved);
    Property* scrollbarMode
        = list->addEnumProperty("scrollbarMode", PROPTYPE_ENUM, &d->scrollbarMode, 4, tAttrValue(), nullptr, kSaved);
    // The numbers are written out because the listing order differs from them: "bothAuto" comes
    // first but is 5. The number, not the position, is what ends up in scrollbarMode.
    const struct {
        int value;
        const char* name;
    } modes[] = { { 5, "bothAuto" }, { 0, "none" }, { 1, "autoFloat" }, { 2, "both" }, { 3, "vertical" },
        { 4, "horizontal" }, { 6, "verticalAuto" }, { 7, "horizontalAuto" } };
    for (const auto& mode : modes)
        scrollbarMode->addEnumValue(static_cast<uint64_t>(mode.value), mode.name, false);
    list->addProperty("autoEffect", PROPTYPE_BOOL, &d->autoEffect, tAttrValue(), nullptr, kSaved);
    Property* tint
        = list->addProperty("backgroundTint", PROPTYPE_COLORLIST, &d->backgroundTint, tAttrValue(), nullptr, kSaved);
    // By the time this runs, backgroundTint already holds the new list. It is applied to the
    // background at once after loading, while during loading the value is just stored.
    tint->setAfterApply([this, loading](ResContext*, Component*, Property*, const char*, tAttrValue&, void*) {
        if (!loading())
            applyBackgroundTint(true);
    });
    Property* tintMode = list->addEnumProperty(
        "backgroundTintMode", PROPTYPE_ENUM, &d->backgroundTintMode, 4, tAttrValue(), nullptr, kSaved);
    for (int mode = 0; mode < 18; ++mode)
        tintMode->addEnumValue(static_cast<uint64_t>(mode), kBlendModeNames[mode], false);
    list->addProperty("isDark", PROPTYPE_BOOL, &d->isDark, tAttrValue(), nullptr, kSaved);
    list->addProperty("pivotX", PROPTYPE_FLOAT, &d->pivotX, tAttrValue(), nullptr, kSaved);
    list->addAlias("pivotX", "centerPercentX");
    list->addProperty("pivotY", PROPTYPE_FLOAT, &d->pivotY, tAttrValue(), nullptr, kSaved);
    list->addAlias("pivotY", "centerPercentY");
    Property* textAlign
        = list->addEnumProperty("textAlign", PROPTYPE_OPTIONS, &d->textAlign, 4, tAttrValue(), nullptr, kSaved);
    textAlign->addAlignmentNames();
    list->addProperty("textWrap", PROPTYPE_BOOL, &d->textWrap, tAttrValue(), nullptr, kSaved);
    list->addProperty("singleline", PROPTYPE_BOOL, &d->singleline, tAttrValue(), nullptr, kSaved);
    list->addProperty("textEllipsis", PROPTYPE_BOOL, &d->textEllipsis, tAttrValue(), nullptr, kSaved);
    Property* styleProperty = list->addProperty("style", PROPTYPE_STRING, nullptr, tAttrValue(),
        [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            tAttrValue copy(value);
            Object* object = copy.resolve(context, ACCEPT_ALL_BUT_STRING).objectValue();
            // A value that does not resolve to an attribute list is ignored without a message, and
            // the current style stays in place.
            if (!object || !object->isKindOf(CLASSID_TATTRLIST))
                return PARSE_HANDLED;
            // The view takes its reference on the new style before letting go of the old one, and
            // d->style holds that reference until the next replacement.
            Style* own = static_cast<TAttrList*>(object)->style_new();
            own->addRef();
            releaseObject(d->style);
            d->style = own;
            return PARSE_HANDLED;
        },
        kSaved);
    // Returns the property's text and not the Style object. Without a style the output is
    // TYPE_NOINIT, so an unset style differs from an empty text.
    styleProperty->setGetter([this](Property* property, void*, tAttrValue& out) {
        out.clear();
        out.type = TYPE_NOINIT;
        if (d->style)
            out = tAttrValue(property->text().c_str());
    });
    list->addProperty("textMarginBottom", PROPTYPE_DIMENSION, &d->textMarginBottom, tAttrValue(), nullptr, kLayoutBound);
    list->addProperty("textMarginLeft", PROPTYPE_DIMENSION, &d->textMarginLeft, tAttrValue(), nullptr, kLayoutBound);
    list->addProperty("textMarginRight", PROPTYPE_DIMENSION, &d->textMarginRight, tAttrValue(), nullptr, kLayoutBound);
    list->addProperty("textMarginTop", PROPTYPE_DIMENSION, &d->textMarginTop, tAttrValue(), nullptr, kLayoutBound);
    Property* action = list->addProperty("action", PROPTYPE_STRING, &d->action, tAttrValue(), nullptr, kSaved);
    // The hook is called after the text has been stored, so d->action already holds the new
    // string. Without an installed hook the text is still kept.
    action->setAfterApply([this](ResContext*, Component*, Property*, const char*, tAttrValue&, void*) {
        ViewHooks& hooks = ViewHooks::instance();
        if (hooks.bindAction)
            hooks.bindAction(this, d->action.c_str());
    });
    list->addProperty("hscrollbar", PROPTYPE_STRING, &d->hscrollbar, tAttrValue(), nullptr, kSaved);
    list->addProperty("vscrollbar", PROPTYPE_STRING, &d->vscrollbar, tAttrValue(), nullptr, kSaved);
    list->addProperty("tag", PROPTYPE_INT, &m_tag, tAttrValue(), nullptr, kSaved);
    Property* cursor = list->addEnumProperty("cursor", PROPTYPE_ENUM, &d->cursor, 4, tAttrValue(), nullptr, kSaved);
    for (int index = 0; index < 23; ++index)
        cursor->addEnumValue(static_cast<uint64_t>(index), kCursorNames[index], false);
    Property* animator = list->addProperty("stateListAnimator", PROPTYPE_VALUE, nullptr, tAttrValue(),
        [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            // Kept before the type check, so the property reads back the given value even if it
            // turns out not to be an animation state list and the current animator is left as it
            // was.
            d->keptAttrValues[KEPT_STATE_LIST_ANIMATOR] = value;
            tAttrValue copy(value);
            Object* object = copy.resolve(context, ACCEPT_ALL_BUT_STRING).objectValue();
            if (!object || !object->isKindOf(CLASSID_ANIMATIONSTATELIST)) {
                ZASSERT_AT("View::stateListAnimator");
                return PARSE_HANDLED;
            }
            setStateListAnimator(static_cast<AnimationStateList*>(object));
            return PARSE_HANDLED;
        },
        kSaved);
    animator->setGetter(keptGetter(KEPT_STATE_LIST_ANIMATOR));
    Property* ani = list->addProperty("ani", PROPTYPE_VALUE, nullptr, tAttrValue(),
        [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            d->keptAttrValues[KEPT_ANI] = value;
            tAttrValue copy(value);
            Object* object = copy.resolve(context, ACCEPT_ALL_BUT_STRING).objectValue();
            if (!object || !object->isKindOf(CLASSID_ANIMATION)) {
                ZASSERT_AT("View::ani");
                return PARSE_HANDLED;
            }
            ViewHooks& hooks = ViewHooks::instance();
            // A repeat count of 0 stands for endless here. If the hook is missing, the animation
            // is treated as finite.
            const bool endless = hooks.repeatCount && hooks.repeatCount(object) == 0;
            // An endless animation on a shown view is handed to setStateListAnimator and
            // d->animation is left alone. The choice uses the visibility at this moment, so during
            // loading it matters whether "visible" was applied before "ani".
            if (endless && m_visibility == VISIBILITY_SHOWN) {
                d->setStateListAnimator(object, true);
                return PARSE_HANDLED;
            }
            // The new reference is taken before the old one is released. If the same object is set
            // again, the reverse order could destroy it in between.
            object->addRef();
            releaseObject(d->animation);
            d->animation = object;
            return PARSE_HANDLED;
        },
        kSaved);
    ani->setGetter(keptGetter(KEPT_ANI));
}

// ---- The background shape's setters.

void View::setBackgroundColor(uint32_t argb)
{
    ColorStateList colors;
    colors.addRef();
    colors.setColor(argb);
    setBackgroundColorList(colors);
    colors.releaseKeepingObject();
}

// The four shape setters share this sequence: get a shape background, stop if there is none or the
// hook is missing, mutate a shape the view does not own, then write. The mutation has to come
// before the write, or a drawable shared with other views would change for them as well.
void View::setBackgroundColorList(const ColorStateList& colors)
{
    Drawable* shape = d->ensureShapeBackground();
    ViewHooks& hooks = ViewHooks::instance();
    if (!shape || !hooks.shapeSetFillColors)
        return;
    if (!d->ownsBackgroundShape && hooks.mutateDrawable)
        hooks.mutateDrawable(shape);
    // The hook's result decides on the repaint, so a call that it answers with false costs no
    // redraw.
    if (hooks.shapeSetFillColors(shape, colors))
        invalidate();
}

// Also reached from the "borderColor" handler, whose list lives only for the duration of the call,
// so the hook must not hold on to the reference it is given.
void View::setBorderColor(const ColorStateList& colors)
{
    Drawable* shape = d->ensureShapeBackground();
    ViewHooks& hooks = ViewHooks::instance();
    if (!shape || !hooks.shapeSetBorderColors)
        return;
    if (!d->ownsBackgroundShape && hooks.mutateDrawable)
        hooks.mutateDrawable(shape);
    if (hooks.shapeSetBorderColors(shape, colors))
        invalidate();
}

// Takes a whole number. The "borderWidth" handler has already converted the dimension with
// geometryInt; a direct caller must pass a converted width itself, as no range check happens here.
void View::setBorderWidth(int width)
{
    Drawable* shape = d->ensureShapeBackground();
    ViewHooks& hooks = ViewHooks::instance();
    if (!shape || !hooks.shapeSetBorderWidth)
        return;
    if (!d->ownsBackgroundShape && hooks.mutateDrawable)
        hooks.mutateDrawable(shape);
    if (hooks.shapeSetBorderWidth(shape, width))
        invalidate();
}

// Expects the side bits registered for "borderMode": 1 left, 2 top, 4 right, 8 bottom. A value of
// 10 means top and bottom, and 15 means the full frame. The bits are passed to the hook unchecked.
void View::setBorderMode(int sides)
{
    Drawable* shape = d->ensureShapeBackground();
    ViewHooks& hooks = ViewHooks::instance();
    if (!shape || !hooks.shapeSetBorderSides)
        return;
    if (!d->ownsBackgroundShape && hooks.mutateDrawable)
        hooks.mutateDrawable(shape);
    if (hooks.shapeSetBorderSides(shape, sides))
        invalidate();
}

} // namespace kelm
