/*
 * Turns a time fraction into an eased one. The factory picks a curve by code, and getInterpolation
 * is then a formula of t and parameters fixed at construction, so calls may come in any order.
 * Results are not clamped: some curves dip below 0 or pass 1 on the way.
 */
#include "kelm/animation/tinterpolator.h"

#include <cmath>

namespace kelm {

namespace {

// Single precision, as the eased values are computed in float.
constexpr float kPi = 3.1415927f;

} // namespace

TInterpolator* TInterpolator::create(int code)
{
    switch (code) {
    case INTERPOLATOR_ACCELERATE_DECELERATE: return new AccelerateDecelerateInterpolator();
    case INTERPOLATOR_ACCELERATE: return new AccelerateInterpolator();
    case INTERPOLATOR_DECELERATE: return new DecelerateInterpolator();
    case INTERPOLATOR_ANTICIPATE_OVERSHOOT: return new AnticipateOvershootInterpolator();
    case INTERPOLATOR_ANTICIPATE: return new AnticipateInterpolator();
    case INTERPOLATOR_BOUNCE: return new BounceInterpolator();
    case INTERPOLATOR_CYCLE: return new CycleInterpolator();
    case INTERPOLATOR_OVERSHOOT: return new OvershootInterpolator();
    case INTERPOLATOR_VISCOUS_FLUID: return new ViscousFluidInterpolator();
    // INTERPOLATOR_LINEAR has no case of its own and lands here too.
    default: return new LinearInterpolator();
    }
}

float AccelerateDecelerateInterpolator::getInterpolation(float t)
{
    // The angle runs from pi to 2 pi, so the cosine climbs from -1 to 1; t = 0.5 gives 0.5.
    const float angle = (t + 1.0f) * kPi;
    return static_cast<float>(std::cos(static_cast<double>(angle)) * 0.5) + 0.5f;
}

float AccelerateInterpolator::getInterpolation(float t)
{
    if (m_factor == 1.0f)
        return t * t;
    return static_cast<float>(std::pow(static_cast<double>(t), m_doubleFactor));
}

float DecelerateInterpolator::getInterpolation(float t)
{
    if (m_factor == 1.0f)
        return 1.0f - (1.0f - t) * (1.0f - t);
    return static_cast<float>(1.0 - std::pow(static_cast<double>(1.0f - t), 2.0 * m_factor));
}

float AnticipateOvershootInterpolator::getInterpolation(float t)
{
    const float T = m_tension;
    auto anticipate = [T](float x) { return x * x * ((T + 1.0f) * x - T); };
    auto overshoot = [T](float x) { return x * x * ((T + 1.0f) * x + T); };
    if (t < 0.5f)
        return 0.5f * anticipate(t * 2.0f);
    // Here x runs from -1 to 0, and the added 2 makes both halves meet at 0.5. With tension 3, t =
    // 0.75 gives 1.125.
    return 0.5f * (overshoot(t * 2.0f - 2.0f) + 2.0f);
}

float AnticipateInterpolator::getInterpolation(float t)
{
    return t * t * ((m_tension + 1.0f) * t - m_tension);
}

float BounceInterpolator::getInterpolation(float t)
{
    auto bounce = [](float x) { return x * x * 8.0f; };
    // Stretches time so that the last parabola ends near 1: at t = 1 its x is 0.0791 and the
    // result about 1.00005.
    const float s = t * 1.1226f;
    if (s < 0.3535f)
        return bounce(s);
    if (s < 0.7408f)
        return bounce(s - 0.54719f) + 0.7f;
    if (s < 0.9644f)
        return bounce(s - 0.8526f) + 0.9f;
    return bounce(s - 1.0435f) + 0.95f;
}

float CycleInterpolator::getInterpolation(float t)
{
    const float angle = 2.0f * m_cycles * kPi * t;
    return static_cast<float>(std::sin(static_cast<double>(angle)));
}

float OvershootInterpolator::getInterpolation(float t)
{
    const float u = t - 1.0f;
    return u * u * ((m_tension + 1.0f) * u + m_tension) + 1.0f;
}

ViscousFluidInterpolator::ViscousFluidInterpolator()
{
    // Needs m_normalize still at its initial 1: the call then returns the raw end value, about
    // 0.9994, whose reciprocal scales later results.
    m_normalize = 1.0f / getInterpolation(1.0f);
}

float ViscousFluidInterpolator::getInterpolation(float t)
{
    const float x = t * m_scale;
    float result;
    // Both branches give about 0.3679 at x = 1, so the curve does not jump there.
    if (x < 1.0f)
        result = x - (1.0f - static_cast<float>(std::exp(static_cast<double>(-x))));
    else
        result = (1.0f - static_cast<float>(std::exp(static_cast<double>(1.0f - x)))) * 0.63212055f + 0.36787945f;
    return result * m_normalize;
}

} // namespace kelm
