#pragma once
// Easing of animations: a fraction of time in, an eased fraction out. Ten
// kinds, chosen by a code (kind table below); every kind maps 0 to 0, and all
// but Bounce, Cycle and ViscousFluid map 1 to exactly 1. The kinds are small
// parameterised variants of one idea and live together here.

#include "kelm/core/object.h"

namespace kelm {

enum tInterpolatorType {
    INTERPOLATOR_ACCELERATE_DECELERATE = 0,
    INTERPOLATOR_ACCELERATE = 1,
    INTERPOLATOR_DECELERATE = 2,
    INTERPOLATOR_ANTICIPATE_OVERSHOOT = 3,
    INTERPOLATOR_ANTICIPATE = 4,
    INTERPOLATOR_BOUNCE = 5,
    INTERPOLATOR_CYCLE = 6,
    INTERPOLATOR_OVERSHOOT = 7,
    INTERPOLATOR_LINEAR = 8,
    INTERPOLATOR_VISCOUS_FLUID = 9,
};

class TInterpolator : public Object {
public:
    const char* className() const override { return "TInterpolator"; }
    virtual float getInterpolation(float t) = 0;

    // A new interpolator of that kind (no reference held); codes outside the
    // table make a linear one.
    static TInterpolator* create(int code);
};

class AccelerateDecelerateInterpolator : public TInterpolator {
public:
    const char* className() const override { return "AccelerateDecelerateInterpolator"; }
    float getInterpolation(float t) override;
};

class AccelerateInterpolator : public TInterpolator {
public:
    explicit AccelerateInterpolator(float factor = 1.0f) : m_factor(factor), m_doubleFactor(2.0 * factor) {}
    const char* className() const override { return "AccelerateInterpolator"; }
    float getInterpolation(float t) override;

private:
    float m_factor { 1.0f };
    double m_doubleFactor { 2.0 };
};

class DecelerateInterpolator : public TInterpolator {
public:
    explicit DecelerateInterpolator(float factor = 1.0f) : m_factor(factor) {}
    const char* className() const override { return "DecelerateInterpolator"; }
    float getInterpolation(float t) override;

private:
    float m_factor { 1.0f };
};

class AnticipateOvershootInterpolator : public TInterpolator {
public:
    explicit AnticipateOvershootInterpolator(float tension = 3.0f) : m_tension(tension) {}
    const char* className() const override { return "AnticipateOvershootInterpolator"; }
    float getInterpolation(float t) override;

private:
    float m_tension { 3.0f };
};

class AnticipateInterpolator : public TInterpolator {
public:
    explicit AnticipateInterpolator(float tension = 2.0f) : m_tension(tension) {}
    const char* className() const override { return "AnticipateInterpolator"; }
    float getInterpolation(float t) override;

private:
    float m_tension { 2.0f };
};

class BounceInterpolator : public TInterpolator {
public:
    const char* className() const override { return "BounceInterpolator"; }
    float getInterpolation(float t) override;
};

class CycleInterpolator : public TInterpolator {
public:
    explicit CycleInterpolator(float cycles = 1.0f) : m_cycles(cycles) {}
    const char* className() const override { return "CycleInterpolator"; }
    float getInterpolation(float t) override;

private:
    float m_cycles { 1.0f };
};

class OvershootInterpolator : public TInterpolator {
public:
    explicit OvershootInterpolator(float tension = 2.0f) : m_tension(tension) {}
    const char* className() const override { return "OvershootInterpolator"; }
    float getInterpolation(float t) override;

private:
    float m_tension { 2.0f };
};

class LinearInterpolator : public TInterpolator {
public:
    const char* className() const override { return "LinearInterpolator"; }
    float getInterpolation(float t) override { return t; }
};

// Scaled so that 1 maps to 1 within float rounding (0.99999994, not 1).
class ViscousFluidInterpolator : public TInterpolator {
public:
    ViscousFluidInterpolator();
    const char* className() const override { return "ViscousFluidInterpolator"; }
    float getInterpolation(float t) override;

private:
    float m_scale { 8.0f };
    float m_normalize { 1.0f };
};

} // namespace kelm
