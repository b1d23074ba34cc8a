#pragma once
// Hooks through which packages and state lists make the objects of later
// layers (drawables, animations) without depending on them. The drawable and
// animation code installs them at start-up; empty hooks make nothing.

#include <functional>
#include "zarn_common/tdatabuffer.h"

namespace kelm {

class Object;
class ResContext;
class ResItemObject;
class XmlNode;

struct ResFactories {
    // An unloaded animation for "objectAnimator" or "set", else null.
    std::function<ResItemObject*(XmlNode* element)> createAnimation;

    static ResFactories& instance();
};

} // namespace kelm
