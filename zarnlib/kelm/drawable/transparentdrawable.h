#pragma once
// An invisible placeholder of a chosen size: draws nothing, and its
// intrinsic size is its bounds' size.

#include "kelm/drawable/drawable.h"

namespace kelm {

class TransparentDrawable : public Drawable {
public:
    TransparentDrawable() = default;

    int classId() const override { return CLASSID_TRANSPARENTDRAWABLE; }
    const char* className() const override { return "TransparentDrawable"; }

    int getIntrinsicWidth() override { return getBounds().width; }
    int getIntrinsicHeight() override { return getBounds().height; }
    Drawable* clone() override { return new TransparentDrawable(this); }
    void onMutate() override {}

protected:
    explicit TransparentDrawable(const TransparentDrawable* source) : Drawable(source) {}
};

} // namespace kelm
