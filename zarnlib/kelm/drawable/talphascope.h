#pragma once
// Scales a drawable's own alpha by a factor (0 to 255) for one draw and puts
// it back afterwards: how layer-list items and cross-fades fade their
// drawables without an extra layer of their own.

#include "kelm/drawable/drawable.h"

namespace kelm {

class tAlphaScope {
public:
    // A factor below 0 leaves the alpha alone.
    tAlphaScope(Drawable* drawable, int factor) : m_drawable(drawable), m_own(drawable->getAlpha())
    {
        if (factor >= 0 && factor != 255)
            m_drawable->setAlpha(m_own * factor / 255);
    }
    ~tAlphaScope() { m_drawable->setAlpha(m_own); }
    tAlphaScope(const tAlphaScope&) = delete;
    tAlphaScope& operator=(const tAlphaScope&) = delete;

private:
    Drawable* m_drawable { nullptr };
    int m_own { 255 };
};

} // namespace kelm
