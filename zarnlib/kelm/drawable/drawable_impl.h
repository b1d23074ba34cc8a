#pragma once
// The private part of every drawable (per instance, never shared).

#include "gk/colorfilter.h"
#include "kelm/drawable/drawable.h"
#include "kelm/core/tattrlist.h"
#include "kelm/core/tobjectref.h"

namespace kelm {

struct tdrawableimpl {
    // Attributes to apply again when the theme changes.
    class tattrsDependOnThemeData : public Object {
    public:
        explicit tattrsDependOnThemeData(const char* drawableName);
        // The theme the recorded attributes were last applied with (not owned).
        TAttrList* lastTheme { nullptr };
        // Attribute name to the text as written; shared by clones.
        tObjectRef<TAttrList> attrs;
    };

    int alpha { 255 };   // only the low byte counts
    float rotation { 0 };   // degrees, clockwise
    float pivotX { 0.5f };   // fractions of the width and height
    float pivotY { 0.5f };
    float scaleX { 1 };
    float scaleY { 1 };
    tObjectRef<Drawable> mask;
    // Not owned: a package's drawable may outlive the context it was loaded
    // through (a view's local one); read it through context().
    ResContext* ctx { nullptr };
    uint64_t ctxSerial { 0 };
    gk::Ref<gk::ColorFilter> tintFilter;
    tObjectRef<tattrsDependOnThemeData> themeData;

    // Binds the drawable to the context; with `retheme` a changed theme is
    // applied again. True when the drawable changed.
    static bool setResContext(Drawable* drawable, bool retheme, ResContext* context);
    // The bound context, null once it has gone.
    ResContext* context();
};

} // namespace kelm
