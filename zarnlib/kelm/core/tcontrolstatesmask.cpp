/*
 * Turns inline "#cs{...}" colour lists and selector attribute names into control state masks, and
 * masks back into text. parseInlineColorItems() cuts the text into items, passes each state name
 * to parseInlineState(), which sets it through setControlState(), and hands the finished mask with
 * its value text to the callback. One name table serves both directions. The inline parsers answer
 * 1 for success and 2 for text they reject.
 */
#include "kelm/core/tcontrolstatesmask.h"

#include <cstring>
#include <string>
#include <strings.h>
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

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

const char* const kInlineTag = "kl.cstalist";

bool isTrimmed(char c, bool brace)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || (brace && c == '}');
}

std::string trimmedPart(const char* begin, const char* end, bool brace)
{
    while (begin < end && isTrimmed(*begin, brace))
        ++begin;
    while (end > begin && isTrimmed(end[-1], brace))
        --end;
    return std::string(begin, end - begin);
}

} // namespace

int parseInlineState(tControlStatesMask* mask, const char* name)
{
    // A leading "-" asks for the state to be off, so "-pressed" writes the off bits of pressed.
    // "default", an empty name or a lone "-" leaves the mask alone and still succeeds.
    const bool off = name[0] == '-';
    const char* rest = off ? name + 1 : name;
    if (!*rest || strcasecmp(rest, "default") == 0)
        return 1;
    const int state = inlineStateOf(rest);
    if (state < 0) {
        MLOG(MLOG_ERROR, kInlineTag, "unknow inline color-state:%s", rest);
        return 2;
    }
    *mask = setControlState(*mask, state, !off);
    return 1;
}

int parseInlineColorItems(const char* text,
    const std::function<void(tControlStatesMask mask, const TAnsiString& value)>& addItem)
{
    if (!text || strncmp(text, "#cs", 3) != 0) {
        MLOG(MLOG_ERROR, kInlineTag, "parse.inline.colors:\"#ct\" expended for inline colorstatelist.");
        return 2;
    }
    const char* brace = strchr(text, '{');
    if (!brace) {
        MLOG(MLOG_ERROR, kInlineTag, "parse.inline.colors:\"{\" expended for inline colorstatelist.");
        return 2;
    }
    const char* cursor = brace + 1;
    while (true) {
        const char* semicolon = strchr(cursor, ';');
        const char* itemEnd = semicolon ? semicolon : cursor + strlen(cursor);
        // "#cs{pressed:red;default:blue}" gives "pressed:red", then "default:blue" with its
        // closing brace trimmed off; the second item's mask stays 0.
        const std::string item = trimmedPart(cursor, itemEnd, true);
        // An empty item ends the list successfully, so a ";" before the closing brace is accepted,
        // and text after a doubled ";" is not read.
        if (item.empty())
            return 1;
        // Only the first colon splits, so the value may contain more.
        const size_t colon = item.find(':');
        const std::string states = colon == std::string::npos ? item : item.substr(0, colon);
        const std::string value
            = colon == std::string::npos ? std::string() : trimmedPart(item.c_str() + colon + 1, item.c_str() + item.size(), false);
        tControlStatesMask mask = 0;
        size_t start = 0;
        while (start <= states.size()) {
            size_t comma = states.find(',', start);
            if (comma == std::string::npos)
                comma = states.size();
            const std::string name = trimmedPart(states.c_str() + start, states.c_str() + comma, false);
            if (name.empty())
                break;
            // Earlier items have already gone to addItem, so a caller that gets 2 may hold part of
            // a list.
            if (parseInlineState(&mask, name.c_str()) == 2)
                return 2;
            start = comma + 1;
        }
        addItem(mask, TAnsiString(value.c_str()));
        if (!semicolon)
            return 1;
        cursor = semicolon + 1;
    }
}

tControlStatesMask setControlState(tControlStatesMask mask, int state, bool on)
{
    // The state's old bits are cleared first, so the last setting wins: "pressed,-pressed" ends as
    // off.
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
        // Focusable has no inline name and is unknown in inline text, though controlStatesText()
        // can still write it.
        if (entry.inlineName && strcasecmp(name, entry.inlineName) == 0)
            return entry.state;
    }
    return -1;
}

int selectorStateOf(const char* attributeName)
{
    if (!attributeName || strncasecmp(attributeName, "state_", 6) != 0)
        return -1;
    // Skips the six characters of "state_"; "state_down" therefore works too and means checked.
    return inlineStateOf(attributeName + 6);
}

TAnsiString controlStatesText(tControlStatesMask mask)
{
    TAnsiString text;
    for (const tStateName& entry : kStates) {
        // States set to off are left out just like unset ones, so the text doesn't carry the whole
        // mask.
        if (!isControlStateOn(mask, entry.state))
            continue;
        if (!text.isEmpty())
            text += ",";
        text += entry.textName;
    }
    return text;
}

} // namespace kelm
