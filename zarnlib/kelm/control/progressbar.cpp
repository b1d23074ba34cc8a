// Progressbar: positions, the items of the background layer-list and their levels.

#include "kelm/control/progressbar.h"

#include <cmath>
#include "kelm/drawable/layerdrawable.h"
#include "kelm/resource/propertylist.h"
#include "kelm/view/tviewimpl.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

// Turns two positions within a range into drawable levels, on a scale where 10000 is the full
// range, and puts them on items of the background. The setters only store a value, mark the levels
// out of date and invalidate; updateLevels writes the levels during the next background draw. All
// state sits in one tprogressbarimpl, which the property handlers also write to. Its item pointers
// are borrowed from the background, so findItems has to run again once that is replaced.
const char* const kTag = "kl.prgrsbar";

tAttrValue floatValue(float number)
{
    tAttrValue value;
    value.setFloat(TYPE_FLOAT, number);
    return value;
}

// Resolves the value in place first, then takes a float as it is or widens an integer; a value of
// another class reads as 0.
float readFloat(tAttrValue& value, ResContext* context)
{
    value.resolve(context, ACCEPT_ALL_BUT_STRING);
    if (value.isFloatClass())
        return value.floatValue();
    return value.isIntClass() ? static_cast<float>(value.intValue()) : 0.0f;
}

// The kind is checked before the static_cast, so a null or a drawable of another kind gives null,
// not a bad pointer.
LayerDrawable* asLayerList(Drawable* drawable)
{
    return drawable && drawable->isKindOf(CLASSID_LAYERDRAWABLE) ? static_cast<LayerDrawable*>(drawable) : nullptr;
}

} // namespace

struct tprogressbarimpl {
    explicit tprogressbarimpl(Progressbar* bar) : owner(bar) {}

    // The items of the background layer-list, looked up again after loading
    // and after theme changes (the background may have been replaced).
    void findItems()
    {
        // Cleared first, so that a background that is no layer-list, or lacks an item, leaves null
        // and not a pointer into the previous background.
        background = progress = secondaryProgress = nullptr;
        if (LayerDrawable* list = asLayerList(owner->getBackground())) {
            background = list->findDrawableByName("background");
            progress = list->findDrawableByName("progress");
            secondaryProgress = list->findDrawableByName("secondaryProgress");
        }
        levelsDirty = true;
    }
    int levelOf(float value) const
    {
        // With min 0 and max 100, position 25 gives 0.25 * 10000 = 2500; fractions are cut off.
        // Divides by max - min, so the caller must rule out an empty range.
        return static_cast<int>((value - min) / (max - min) * 10000.0f);
    }
    void updateLevels()
    {
        if (!levelsDirty)
            return;
        levelsDirty = false;
        // An empty range has no proportion and would divide by zero; the items keep the levels
        // they have.
        if (max == min)
            return;
        if (progress && progress->getLevel() != levelOf(position))
            progress->setLevel(levelOf(position));
        if (secondaryProgress && secondaryProgress->getLevel() != levelOf(position2))
            secondaryProgress->setLevel(levelOf(position2));
    }
    void changed()
    {
        levelsDirty = true;
        owner->invalidate();
    }

    Progressbar* owner { nullptr };
    float max { 100.0f };
    float min { 0.0f };
    float position { 0.0f };
    float position2 { 0.0f };
    float stepSize { 1.0f };   // kept for the layouts that name it
    // Items of the background (no references: the background owns them).
    Drawable* background { nullptr };
    Drawable* progress { nullptr };
    Drawable* secondaryProgress { nullptr };
    bool levelsDirty { true };
};

Progressbar::Progressbar(ResContext* context) : View(nullptr)
{
    // Must exist before the context is applied, because the property handlers write through p.
    // Virtual calls made while View is being constructed would not reach this class either, hence
    // the null context given to View.
    p = new tprogressbarimpl(this);
    if (context)
        initWithResContext(context);
}

Progressbar::~Progressbar()
{
    delete p;
    p = nullptr;
}

std::vector<TAnsiString> Progressbar::getDefaultStyleNames()
{
    return { TAnsiString("kelm:viewStyle"), TAnsiString("kelm:progressbarStyle") };
}

void Progressbar::onInitPropertyList(PropertyList* list)
{
    // Adds this class's properties only until onPropertiesDeclared has set the flag; View's
    // declaration is called each time.
    if (!m_progressPropertiesDeclared) {
        list->addProperty("progressDrawable", PROPTYPE_VALUE, nullptr, tAttrValue(),
            [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
                Drawable* drawable = value.asDrawableResolved(context);
                if (!asLayerList(drawable)) {
                    MLOG(MLOG_ERROR, kTag, "progressDrawable must be a layer-list.");
                    releaseObject(drawable);
                    return PARSE_REFUSED;
                }
                // The background is set before the reference from asDrawableResolved is dropped,
                // and findItems follows at once because the old item pointers belonged to the
                // replaced list.
                setBackground(drawable);
                drawable->release();
                p->findItems();
                invalidate();
                return PARSE_HANDLED;
            });
        // Builds one handler for both positions; the flag is captured by value and picks the slot.
        // The number is stored as read, without the clamp that setPosition applies.
        const auto positionSetter = [this](bool secondary) {
            return [this, secondary](ResContext* context, Component*, Property*, const char*, tAttrValue& value,
                       void*) {
                const float number = readFloat(value, context);
                float& slot = secondary ? p->position2 : p->position;
                if (number != slot) {
                    slot = number;
                    p->changed();
                }
                return PARSE_HANDLED;
            };
        };
        list->addProperty("position", PROPTYPE_FLOAT, nullptr, floatValue(0), positionSetter(false));
        list->addAlias("position", "value");
        list->addProperty("position2", PROPTYPE_FLOAT, nullptr, floatValue(0), positionSetter(true));
        list->addProperty("max", PROPTYPE_FLOAT, &p->max, floatValue(100));
        list->addProperty("min", PROPTYPE_FLOAT, &p->min, floatValue(0));
        list->addProperty("stepSize", PROPTYPE_FLOAT, &p->stepSize, floatValue(1));
    }
    View::onInitPropertyList(list);
}

void Progressbar::onPropertiesDeclared()
{
    m_progressPropertiesDeclared = true;
    View::onPropertiesDeclared();
}

bool Progressbar::arePropertiesDeclared()
{
    // Both levels of the class must be done: View alone being declared does not count.
    return m_progressPropertiesDeclared && View::arePropertiesDeclared();
}

void Progressbar::onAfterLoad()
{
    View::onAfterLoad();
    p->findItems();
}

void Progressbar::onThemeChanged()
{
    View::onThemeChanged();
    p->findItems();
}

void Progressbar::onDidRectChanged(const RectInt& previous)
{
    View::onDidRectChanged(previous);
    const RectInt& now = getRect();
    if (now.width != previous.width || now.height != previous.height)
        p->levelsDirty = true;
}

bool Progressbar::onDrawBackground(Canvas& canvas, const RectInt& rect)
{
    // Searches again only while both items are missing; findItems also marks the levels out of
    // date, so items found here get theirs before this draw.
    if (!p->progress && !p->secondaryProgress)
        p->findItems();
    p->updateLevels();
    return View::onDrawBackground(canvas, rect);
}

void Progressbar::setProgress(int position, int max)
{
    const float newMax = static_cast<float>(max);
    const float newPosition = static_cast<float>(position);
    // Compares the position as passed, before clamping: after setProgress(150, 100) has stored
    // 100, the same call is not taken as unchanged.
    if (p->min == 0.0f && p->max == newMax && p->position == newPosition)
        return;
    p->min = 0.0f;
    p->max = newMax;
    // Set apart so that setPosition stores the new one whatever it is.
    p->position = NAN;
    // NaN equals nothing, so setPosition cannot return early. Going from 50 of 100 to 50 of 200
    // keeps the number 50, yet the level must fall from 5000 to 2500.
    setPosition(newPosition);
}

void Progressbar::setPosition(float value)
{
    // The lower bound is applied last, so it wins if min is above max. A NaN argument becomes max,
    // since fmin returns its other operand.
    value = std::fmax(p->min, std::fmin(value, p->max));
    if (value == p->position)
        return;
    p->position = value;
    p->changed();
}

void Progressbar::setSecondaryPosition(float value)
{
    value = std::fmax(p->min, std::fmin(value, p->max));
    if (value == p->position2)
        return;
    p->position2 = value;
    p->changed();
}

float Progressbar::getPosition() const { return p->position; }
float Progressbar::getSecondaryPosition() const { return p->position2; }
float Progressbar::getMin() const { return p->min; }
float Progressbar::getMax() const { return p->max; }
Drawable* Progressbar::getProgressDrawable() const
{
    // A missing item is looked for again on each call, which also marks the levels out of date
    // although the method is const.
    if (!p->progress)
        p->findItems();
    return p->progress;
}

Drawable* Progressbar::getSecondaryProgressDrawable() const
{
    if (!p->secondaryProgress)
        p->findItems();
    return p->secondaryProgress;
}

} // namespace kelm
