#pragma once
// Mask filters; the framework uses only a normal-style blur, and only on
// rectangles (window shadows), which the canvas draws analytically.

#include "gk/refcnt.h"

namespace gk {

class MaskFilter : public RefCnt {};

class BlurMaskFilter : public MaskFilter {
public:
    // Null for a sigma that is not above 0.
    static Ref<BlurMaskFilter> make(float sigma);
    // The sigma the framework uses for a blur radius: radius x 0.57735 + 0.5.
    static float sigmaForRadius(float radius) { return radius * 0.57735f + 0.5f; }
    explicit BlurMaskFilter(float sigma) : m_sigma(sigma) {}

    float sigma() const { return m_sigma; }

private:
    float m_sigma { 0 };
};

} // namespace gk
