/*
 * Packs control states into a mask in which a state owns a group of bits with one pattern for on
 * and one for off. setControlState and isControlStateOn work on that group alone. The names come
 * from kStates, read in one direction by the two lookup functions and in the other by
 * controlStatesText.
 */
#include "kelm/tcontrolstatesmask.h"

#include <strings.h>

namespace kelm {

namespace {

// STATE_FOCUSABLE shows why there are two names: it can be written but has none to be read by.
struct tStateName {
    int state;
    const char* inlineName; // also the selector attribute after "state_"; null: none
    const char* textName;
};

// In text-form order. "down" is a second name of checked, handled apart.
const tStateName kStates[] = {
    { STATE_ACTIVATED, "activated", "activted" },
    { STATE_ACTIVE, "active", "active" },
    { STATE_CHECKABLE, "checkable", "checkable" },
    { STATE_CHECKED, "checked", "checked" },
    { STATE_ENABLED, "enabled", "enabled" },
    { STATE_FIRST, "first", "first" },
    { STATE_FOCUSED, "focused", "focused" },
    { STATE_FOCUSABLE, nullptr, "focusable" },
    { STATE_HOVERED, "hovered", "hovered" },
    { STATE_LAST, "last", "last" },
    { STATE_MIDDLE, "middle", "middle" },
    { STATE_PRESSED, "pressed", "pressed" },
    { STATE_SELECTED, "selected", "selected" },
    { STATE_SINGLE, "single", "single" },
    { STATE_HASINDICATOR, "hasindicator", "hasIndicator" },
    { STATE_POSITIVE, "positive", "positive" },
};

} // namespace

tControlStatesMask setControlState(tControlStatesMask mask, int state, bool on)
{
    // The whole group is cleared before either pattern is written, so no bit of the earlier
    // setting stays.
    return (mask & ~statePairMask(state)) | (on ? stateOnBits(state) : stateOffBits(state));
}

bool isControlStateOn(tControlStatesMask mask, int state)
{
    return (mask & statePairMask(state)) == stateOnBits(state);
}

int inlineStateOf(const char* name)
{
    if (!name)
        return -1;
    if (strcasecmp(name, "down") == 0)
        return STATE_CHECKED;
    for (const tStateName& entry : kStates) {
        if (entry.inlineName && strcasecmp(name, entry.inlineName) == 0)
            return entry.state;
    }
    return -1;
}

int selectorStateOf(const char* attributeName)
{
    if (!attributeName || strncasecmp(attributeName, "state_", 6) != 0)
        return -1;
    // Skips the six characters of the prefix: "state_down" becomes "down" and gives STATE_CHECKED.
    return inlineStateOf(attributeName + 6);
}

// Lists the states in table order, whatever the order of setting: checked and enabled give
// "checked,enabled".
TAnsiString controlStatesText(tControlStatesMask mask)
{
    TAnsiString text;
    for (const tStateName& entry : kStates) {
        if (!isControlStateOn(mask, entry.state))
            continue;
        if (!text.isEmpty())
            text += ",";
        text += entry.textName;
    }
    return text;
}

} // namespace kelm
