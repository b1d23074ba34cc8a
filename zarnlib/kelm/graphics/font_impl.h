#pragma once
// The private part of kelm::Font, shared with the views that edit single
// fields of the description (text size, bold, underline, face name).

#include "gk/paint.h"
#include "gk/refcnt.h"
#include "gk/typeface.h"
#include "kelm/graphics/fontinfo.h"

namespace kelm {

class tfontimpl {
public:
    explicit tfontimpl(const FontInfo& info);

    // Rebuilds typeface and paint from the description: bold only for weight
    // 700, size |height|, underline and strike-through flags from the
    // description, anti-aliased, stroke-and-fill.
    void updatePaint();

    FontInfo m_info;
    gk::Ref<gk::Typeface> m_typeface;
    gk::Paint m_paint;
};

} // namespace kelm
