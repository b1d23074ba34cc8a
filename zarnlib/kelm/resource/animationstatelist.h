#pragma once
// A state list of animations; the animation code reads its items.

#include "kelm/resource/attrstatelist.h"

namespace kelm {

class AnimationStateList : public AttrStateList {
public:
    int classId() const override { return CLASSID_ANIMATIONSTATELIST; }
    const char* className() const override { return "AnimationStateList"; }
};

} // namespace kelm
