#pragma once
// What a selector drawable shares with its clones, and its per-instance part.

#include "kelm/resource/attrstatelist.h"
#include "kelm/resource/colorstatelist.h"
#include "kelm/drawable/selectordrawable.h"
#include "kelm/core/timer.h"
#include "kelm/core/tobjectref.h"

namespace kelm {

class SelectorDrawableShareData : public Object {
public:
    SelectorDrawableShareData() = default;
    explicit SelectorDrawableShareData(const SelectorDrawableShareData& other);

    // Stored without effect.
    bool dither { false };
    bool autoMirrored { false };
    bool constantSize { false };
    bool variablePadding { false };
    bool visible { true };
    int32_t exitFadeDuration { 0 };    // ms
    int32_t enterFadeDuration { 0 };   // ms
    ColorStateList tint;               // passed on to the active drawable
    int32_t tintMode { 5 };
};

struct tselectordrawableimpl {
    SelectorDrawable* owner { nullptr };
    tObjectRef<SelectorDrawableShareData> share;
    bool tintDirty { true };
    double fadeStart { 0 };   // seconds, on the UI task queue's clock
    int32_t exitAlpha { -1 };
    int32_t enterAlpha { -1 };
    tObjectRef<Drawable> current;
    tObjectRef<Drawable> exiting;
    bool prepared { false };
    tObjectRef<Timer> timer;
    tObjectRef<AttrStateList> items;

    // Items turned into drawables (of this selector's own) and one chosen.
    void prepare();
    void prepareIfNeeded()
    {
        if (!prepared)
            prepare();
    }
    void chooseAgain();
    void startFade();
    tTimerResult fadeStep();
    static double now();
};

} // namespace kelm
