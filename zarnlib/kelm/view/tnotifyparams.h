#pragma once
// The records views hand to their listeners. Coordinates are in the view's
// content coordinates; key flags are those of mouse messages (0x1 ctrl,
// 0x2 shift, 0x10 left, 0x20 middle, 0x40 right button).

#include <cstdint>

namespace kelm {

struct tClickNotifyParams {
    int32_t x { 0 };
    int32_t y { 0 };
    // The clicked view's id for plain views, the item index for lists and menus.
    int64_t auxValue { 0 };
    int32_t flags { 0 };
};

struct tMouseNotifyParams {
    int32_t x { 0 };
    int32_t y { 0 };
    int32_t flags { 0 };
};

struct tKeyNotifyParams {
    int32_t keyCode { 0 };     // platform virtual key
    int32_t down { 0 };        // 1 key down, 0 key up
    int32_t modifiers { 0 };   // 1 ctrl, 2 shift, 4 alt
    int32_t reserved { 0 };    // 0 as the window builds the record
};

struct tDropFilesNotifyParams {
    int32_t x { 0 };
    int32_t y { 0 };
    void* files { nullptr };   // the platform's dropped file list
};

// The "vwl" record.
struct tWheelNotifyParams {
    int32_t x { 0 };
    int32_t y { 0 };
    int32_t delta { 0 };
    int32_t flags { 0 };
};

} // namespace kelm
