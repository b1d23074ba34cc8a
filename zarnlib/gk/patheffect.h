#pragma once
// Path effects; the framework uses only dashes.

#include <vector>
#include "gk/refcnt.h"

namespace gk {

class PathEffect : public RefCnt {};

// Alternating on and off lengths (user space) starting `phase` into the pattern.
class DashPathEffect : public PathEffect {
public:
    // Null for an odd count, a count below 2 or a negative interval.
    static Ref<DashPathEffect> make(const float intervals[], int count, float phase);
    DashPathEffect(const float intervals[], int count, float phase);

    const std::vector<double>& intervals() const { return m_intervals; }
    float phase() const { return m_phase; }

private:
    std::vector<double> m_intervals;
    float m_phase { 0 };
};

} // namespace gk
