#pragma once
// The UI message record: every input event, request between parts of the UI
// and deferred job reaches a view as one. Routing and posting live with the
// window and the application; this is only the record. UI thread only.

#include <cstdint>
#include "zarn_common/tnotifytmp.h"

namespace kelm {

// The runnable of message 514.
using tMessageRunner = zarn::tNotifyTmp<void>;

enum tMessageFlags : uint32_t {
    MSGFLAG_NO_CHILDREN = 0x1,   // not offered to child views or scroll bars
    MSGFLAG_PATH = 0x2,          // viewId names the view the message travels to
    MSGFLAG_PENDING = 0x4,       // the application keeps the posted copy pending
};

// Message ids the view core itself sends.
enum tMessageId : uint32_t {
    MSG_SET_PARENT = 2,
    MSG_FOCUS_CHANGED = 3,
    MSG_MOUSE_IN = 4,
    MSG_MOUSE_OUT = 5,
    MSG_VIEW_DETACHED = 6,
    MSG_VIEW_ATTACHED = 7,
    MSG_DOUBLE_CLICK = 8,
    MSG_SET_CURSOR = 10,
    MSG_KEY = 11,
    MSG_CAPTURE_SET = 12,
    MSG_CAPTURE_RELEASED = 13,
    MSG_CANCEL_PRESS = 14,
    MSG_PRE_BEGIN_DRAG = 15,
    MSG_RUNNABLE = 514,
    // Mouse messages from the window: p0 x, p1 y, p2 key flags (the wheel:
    // p2 delta, p3 key flags).
    MSG_MOUSE_DOWN_LEFT = 516,
    MSG_MOUSE_DOWN_RIGHT = 518,
    MSG_MOUSE_DBLCLICK_LEFT = 519,
    MSG_MOUSE_DBLCLICK_RIGHT = 521,
    MSG_MOUSE_UP_LEFT = 522,
    MSG_MOUSE_UP_RIGHT = 524,
    MSG_MOUSE_MOVED = 525,
    MSG_MOUSE_WHEEL = 526,
    MSG_MOUSE_LEAVE_WINDOW = 527,
    MSG_MOUSE_UP_TO_PARENT = 530,
    MSG_SCROLL_TO = 531,
    MSG_CLICK = 533,
    MSG_SCROLL_PAGE = 534,
    MSG_DROP_FILES = 535,
    MSG_VISIBLE_CHANGED = 536,
    MSG_BEGIN_DRAG = 537,
    MSG_DRAG_OVER = 538,
    MSG_DRAG_DROP = 539,
    MSG_APP_STARTED = 613,
    // Gesture messages of the mouse gesture model, routed like mouse ones.
    MSG_GESTURE_FIRST = 1026,
    MSG_GESTURE_LAST = 1074,
};

// Key flags of mouse messages: the buttons held, the event's own included.
enum tKeyFlags : uint32_t {
    KEYFLAG_CTRL = 0x1,
    KEYFLAG_SHIFT = 0x2,
    KEYFLAG_LEFT = 0x10,
    KEYFLAG_MIDDLE = 0x20,
    KEYFLAG_RIGHT = 0x40,
};

// Posted messages and runners slower than this, in milliseconds, are logged.
constexpr int kSlowMessageMs = 100;
// Runs a posted message's runner; answers how long it took in milliseconds.
int runMessageRunner(tMessageRunner* runner);

class Message {
public:
    Message() = default;
    Message(uint32_t messageId, int64_t p0 = 0, int64_t p1 = 0);
    // The runnable form: id 514, the runner stored, the tag copied.
    Message(tMessageRunner* runner, const char* tag);
    // Shares the runner (it belongs to the posted copy) and duplicates the text.
    Message(const Message& other);
    Message& operator=(const Message& other);
    // Frees the text only.
    virtual ~Message();

    void setText(const char* text);

    uint32_t id { 0 };
    uint32_t winId { 0 };
    uint32_t viewId { 0 };
    uint32_t flags { 0 };
    int64_t params[6] {};
    tMessageRunner* runner { nullptr };
    char* text { nullptr };
};

} // namespace kelm
