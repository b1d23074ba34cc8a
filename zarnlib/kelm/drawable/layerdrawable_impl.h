#pragma once
// What a layer-list drawable shares with its clones, its items and its
// per-instance part.

#include <climits>
#include <vector>
#include "kelm/resource/colorstatelist.h"
#include "kelm/drawable/layerdrawable.h"
#include "kelm/core/tobjectref.h"

namespace kelm {

class LayerDrawableShareData : public Object {
public:
    LayerDrawableShareData() = default;
    explicit LayerDrawableShareData(const LayerDrawableShareData& other);

    // Pixels, -1 when not given; start and end are stored only.
    int32_t paddingTop { -1 };
    int32_t paddingBottom { -1 };
    int32_t paddingLeft { -1 };
    int32_t paddingRight { -1 };
    int32_t paddingStart { -1 };
    int32_t paddingEnd { -1 };
    bool autoMirrored { false };
    // 0: each item is inset by the paddings of the item drawables before it.
    int32_t paddingMode { 0 };
    int32_t opacity { 0 };   // 1 opaque, 2 transparent, 3 translucent; stored only
    ColorStateList tint;     // stored only
    int32_t tintMode { 5 };
    // The element was read once; drawables sharing this data that read it
    // again ignore its attributes.
    bool loaded { false };
};

class LayerItem {
public:
    // The attributes of one item, shared by clones.
    class tsharedata : public Object {
    public:
        tsharedata() = default;
        explicit tsharedata(const tsharedata& other);

        static constexpr int32_t kUnset = INT_MIN;
        int32_t left { 0 };   // insets from the list's bounds, pixels
        int32_t top { 0 };
        int32_t right { 0 };
        int32_t bottom { 0 };
        int32_t start { kUnset };   // replaces left (right in right-to-left layout)
        int32_t end { kUnset };
        int32_t width { -1 };   // -1: the drawable's intrinsic size
        int32_t height { -1 };
        uint8_t alpha { 255 };
        TAnsiString itemName;
        int32_t gravity { 0 };
        int32_t id { -1 };   // stored only
        ColorStateList tint;
        int32_t tintMode { 5 };
    };

    tObjectRef<Drawable> drawable;
    tObjectRef<tsharedata> data;
    int32_t visible { 1 };
};

struct tlayerdrawableimpl {
    LayerDrawable* owner { nullptr };
    tObjectRef<LayerDrawableShareData> share;
    std::vector<LayerItem> items;
    bool itemsDirty { true };

    // Tints, states and layout of the items; true when an item drawable changed.
    bool syncItems();
    void layoutItems(int direction);
    // Inset of the item on its start (left) and end (right) side.
    static int32_t startInset(const LayerItem::tsharedata& data, int direction);
    static int32_t endInset(const LayerItem::tsharedata& data, int direction);
    // Largest extent of the items along one axis.
    int intrinsicExtent(bool horizontal);
};

} // namespace kelm
