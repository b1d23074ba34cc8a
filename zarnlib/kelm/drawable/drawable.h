#pragma once
// Base of every drawable. So far only what resources and state lists need to
// hold one; the drawing, bounds and state come with the drawable kinds.

#include "kelm/resitemobject.h"

namespace kelm {

class Drawable : public ResItemObject {
public:
    int classId() const override { return CLASSID_DRAWABLE; }
    const char* className() const override { return "Drawable"; }
};

} // namespace kelm
