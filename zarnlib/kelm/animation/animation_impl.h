#pragma once
// The private part of an animation: its run state, children and timer, and
// the start, tick and child-stepping steps shared by sets and animators.

#include <vector>
#include "kelm/animation/animation.h"

namespace kelm {

struct taniimpl {
    bool together { false };     // a set runs its children together, else one after the other
    bool isSet { false };
    bool waitingOffset { false }; // a fresh start still waits for its start offset
    int32_t childIndex { 0 };     // the running child of a sequential set
    float duration { 1.0f };      // seconds
    double runStart { 0 };        // clock seconds at which the current run began
    double startedAt { 0 };       // clock seconds at the last start; the offset counts from here
    double elapsed { 0 };         // seconds since runStart at the last tick
    int32_t startOffset { 0 };    // ms before the first run
    int32_t repeatCount { 1 };    // runs; 0 runs without end
    int32_t repeatMode { 0 };     // 1 reverse, 0 forward; kept and copied only
    int32_t repeatIndex { 0 };    // runs completed
    Timer* timer { nullptr };     // one reference; a root's "animationTimer"
    std::vector<Animation*> children; // one reference each
    TInterpolator* interpolator { nullptr }; // one reference, shared by clones
    Animation* parent { nullptr };

    ~taniimpl();

    static void start(Animation* animation, bool isChild, bool reset);
    // One tick; true while the animation goes on.
    static bool step(Animation* animation, bool isChild);
    static bool stepChildren(Animation* animation);
    void setInterpolator(TInterpolator* fresh);
};

} // namespace kelm
