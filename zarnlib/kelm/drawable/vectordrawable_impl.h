#pragma once
// What a vector drawable shares with its clones, and its per-instance part.

#include "gk/matrix.h"
#include "kelm/resource/colorstatelist.h"
#include "kelm/drawable/vectordrawable.h"
#include "kelm/drawable/vectorgroup.h"
#include "kelm/core/tobjectref.h"

namespace kelm {

class VectorDrawableShareData : public Object {
public:
    VectorDrawableShareData() = default;
    // A deep copy: the tree's nodes are cloned.
    explicit VectorDrawableShareData(const VectorDrawableShareData& other);

    int32_t width { 0 };   // pixels
    int32_t height { 0 };
    int32_t viewportWidth { 0 };
    int32_t viewportHeight { 0 };
    ColorStateList tint;
    int32_t tintMode { 5 };   // source-in
    VectorGroup root;
    // Raised whenever the tint, the theme or the tree changes, so that every
    // instance collects its colours again.
    int32_t version { 0 };
};

struct tvectordrawableimpl {
    VectorDrawable* owner { nullptr };
    tObjectRef<VectorDrawableShareData> share;
    bool dirty { true };
    float scaleX { 1 };
    float scaleY { 1 };
    float minScale { 1 };
    uint8_t alpha { 255 };
    bool antiAlias { true };
    gk::Matrix rootMatrix;
    int32_t lastVersion { -1 };
    // This instance's path colours for its state; the shared tree holds none,
    // so clones in different states never draw each other's colours.
    tVectorColors colors;

    // Tint filter and path colours for the owner's state; true when either changed.
    bool update();
    bool isDue() const { return dirty || lastVersion != share->version; }
};

} // namespace kelm
