#pragma once
// Counted holders of one colour filter of the canvas kit. A tint reaches the
// kit as a ModeColorFilter made from a colour and a blend mode.

#include <cstdint>
#include "gk/colorfilter.h"
#include "kelm/core/object.h"

namespace kelm {

class ColorFilter : public Object {
public:
    ColorFilter() = default;
    explicit ColorFilter(gk::Ref<gk::ColorFilter> filter) : m_filter(std::move(filter)) {}

    const char* className() const override { return "ColorFilter"; }

    gk::ColorFilter* getFilter() const { return m_filter.get(); }
    const gk::Ref<gk::ColorFilter>& filterRef() const { return m_filter; }
    bool isEmpty() const { return !m_filter; }

protected:
    gk::Ref<gk::ColorFilter> m_filter;
};

class ModeColorFilter : public ColorFilter {
public:
    // Empty: offered to a drawable it clears the tint.
    ModeColorFilter() = default;
    // Blend mode numbers as tAttrValue::asBlendMode gives them; an unknown
    // number falls back to source-in.
    ModeColorFilter(uint32_t argb, int blendMode);

    const char* className() const override { return "ModeColorFilter"; }

    gk::ModeColorFilter* getModeFilter() const { return static_cast<gk::ModeColorFilter*>(m_filter.get()); }
};

} // namespace kelm
