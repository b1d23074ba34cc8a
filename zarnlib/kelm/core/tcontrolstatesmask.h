#pragma once
// The control-state word: two bits per state, 01 on, 10 off, 00 does not
// matter. As a state-list key a pair says what an item requires; as a view's
// state every declared pair is on or off.

#include <cstdint>
#include <functional>
#include "zarn_common/tansistring.h"

namespace kelm {

using tControlStatesMask = uint64_t;

// Bit position of each state's pair in the word (byte * 8 + bit).
enum tControlState {
    STATE_ACTIVATED = 4,
    STATE_ACTIVE = 6,
    STATE_CHECKABLE = 8,
    STATE_CHECKED = 10,
    STATE_ENABLED = 18,
    STATE_FIRST = 22,
    STATE_FOCUSED = 24,
    STATE_FOCUSABLE = 26,
    STATE_HOVERED = 28,
    STATE_LAST = 30,
    STATE_MIDDLE = 34,
    STATE_PRESSED = 38,
    STATE_SELECTED = 40,
    STATE_SINGLE = 42,
    STATE_HASINDICATOR = 46,
    STATE_POSITIVE = 48,
};

// A new view: every named pair of bytes 0 to 5 off except enabled (on) and
// hasIndicator (free); bytes 6 and 7 free.
constexpr tControlStatesMask kNewViewStates = 0x00002AAAAAA6AAAAull;

constexpr tControlStatesMask statePairMask(int state) { return tControlStatesMask(3) << state; }
constexpr tControlStatesMask stateOnBits(int state) { return tControlStatesMask(1) << state; }
constexpr tControlStatesMask stateOffBits(int state) { return tControlStatesMask(2) << state; }

// Sets one pair to on or off, keeping the others.
tControlStatesMask setControlState(tControlStatesMask mask, int state, bool on);
// True when the pair is 01.
bool isControlStateOn(tControlStatesMask mask, int state);

// The state named by a selector item's attribute ("state_pressed", any case),
// or -1. "state_down" names the checked state.
int selectorStateOf(const char* attributeName);
// The state named in the inline "#cs" form ("pressed", any case), or -1.
int inlineStateOf(const char* name);

// One name of the inline "#cs" form into the mask: a leading "-" asks for the
// state off, "default" and an empty name set nothing. 2 for an unknown name
// (logged), else 1.
int parseInlineState(tControlStatesMask* mask, const char* name);

// The inline colour state list "#cs{states:value;...}": every item is handed
// to `addItem` with its mask and its value text, unparsed. 1 when the whole
// text was read; 2 (logged) for a text that is not of this form or an item
// with an unknown state name; items handed over before stay.
int parseInlineColorItems(const char* text,
    const std::function<void(tControlStatesMask mask, const TAnsiString& value)>& addItem);

// Names of the states that are on, joined by "," (debug output).
TAnsiString controlStatesText(tControlStatesMask mask);

} // namespace kelm
