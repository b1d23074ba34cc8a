/*
 * Translates X key symbols and state masks into the framework's key codes, key-data bits, mouse
 * flags and characters. The functions are stateless lookups: runs of consecutive symbols are
 * computed by offset, and the rest come from a table or a switch. Symbols without a counterpart
 * give 0.
 */
#include "kelm/port/x11/x11keymap.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include "kelm/platform/platformwindowclient.h"

namespace kelm {

namespace {

struct tKeyPair {
    unsigned long keysym;
    uint32_t virtualKey;
};

// Holds the keys that the range tests in virtualKeyFromKeysym do not cover. Several symbols may
// share a code, as left and right Shift do, so the table cannot be read backwards.
const tKeyPair kKeys[] = {
    { XK_BackSpace, 0x08 }, { XK_Tab, 0x09 }, { XK_ISO_Left_Tab, 0x09 }, { XK_Clear, 0x0C },
    { XK_Return, 0x0D }, { XK_KP_Enter, 0x0D }, { XK_Shift_L, 0x10 }, { XK_Shift_R, 0x10 },
    { XK_Control_L, 0x11 }, { XK_Control_R, 0x11 }, { XK_Alt_L, 0x12 }, { XK_Alt_R, 0x12 },
    { XK_Meta_L, 0x12 }, { XK_Meta_R, 0x12 }, { XK_ISO_Level3_Shift, 0x12 }, { XK_Pause, 0x13 },
    { XK_Caps_Lock, 0x14 }, { XK_Escape, 0x1B }, { XK_space, 0x20 }, { XK_Prior, 0x21 },
    { XK_Next, 0x22 }, { XK_End, 0x23 }, { XK_Home, 0x24 }, { XK_Left, 0x25 }, { XK_Up, 0x26 },
    { XK_Right, 0x27 }, { XK_Down, 0x28 }, { XK_Select, 0x29 }, { XK_Print, 0x2C },
    { XK_Execute, 0x2B }, { XK_Insert, 0x2D }, { XK_Delete, 0x2E }, { XK_Help, 0x2F },
    { XK_Super_L, 0x5B }, { XK_Super_R, 0x5C }, { XK_Menu, 0x5D }, { XK_KP_Multiply, 0x6A },
    { XK_KP_Add, 0x6B }, { XK_KP_Separator, 0x6C }, { XK_KP_Subtract, 0x6D }, { XK_KP_Decimal, 0x6E },
    { XK_KP_Divide, 0x6F }, { XK_KP_Home, 0x24 }, { XK_KP_End, 0x23 }, { XK_KP_Prior, 0x21 },
    { XK_KP_Next, 0x22 }, { XK_KP_Left, 0x25 }, { XK_KP_Up, 0x26 }, { XK_KP_Right, 0x27 },
    { XK_KP_Down, 0x28 }, { XK_KP_Insert, 0x2D }, { XK_KP_Delete, 0x2E }, { XK_Num_Lock, 0x90 },
    { XK_Scroll_Lock, 0x91 }, { XK_semicolon, 0xBA }, { XK_equal, 0xBB }, { XK_comma, 0xBC },
    { XK_minus, 0xBD }, { XK_period, 0xBE }, { XK_slash, 0xBF }, { XK_grave, 0xC0 },
    { XK_bracketleft, 0xDB }, { XK_backslash, 0xDC }, { XK_bracketright, 0xDD }, { XK_apostrophe, 0xDE },
};

} // namespace

uint32_t virtualKeyFromKeysym(unsigned long keysym)
{
    // Both cases of a letter give one code: XK_a and XK_A are both 0x41.
    if (keysym >= XK_a && keysym <= XK_z)
        return static_cast<uint32_t>(keysym - XK_a + 'A');
    if (keysym >= XK_A && keysym <= XK_Z)
        return static_cast<uint32_t>(keysym);
    if (keysym >= XK_0 && keysym <= XK_9)
        return static_cast<uint32_t>(keysym);
    // The function key symbols are consecutive, so XK_F5 gives 0x70 + 4 = 0x74. Keypad digits work
    // the same way: XK_KP_3 gives 0x63.
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return static_cast<uint32_t>(0x70 + (keysym - XK_F1));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return static_cast<uint32_t>(0x60 + (keysym - XK_KP_0));
    for (const tKeyPair& pair : kKeys)
        if (pair.keysym == keysym)
            return pair.virtualKey;
    return 0;
}

uint32_t keyDataFromState(unsigned int state)
{
    uint32_t data = 0;
    if (state & ControlMask)
        data |= kKeyDataCtrl;
    if (state & ShiftMask)
        data |= kKeyDataShift;
    if (state & Mod1Mask)
        data |= kKeyDataAlt;
    return data;
}

// Corrects the state by the key's own mask before converting it. Pressing Ctrl with state 0
// reports Ctrl; releasing it with ControlMask still set reports none.
uint32_t keyDataFromState(unsigned int state, unsigned long keysym, bool press)
{
    unsigned int own = 0;
    switch (keysym) {
    case XK_Control_L: case XK_Control_R: own = ControlMask; break;
    case XK_Shift_L: case XK_Shift_R: own = ShiftMask; break;
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: own = Mod1Mask; break;
    default: break;
    }
    return keyDataFromState(press ? state | own : state & ~own);
}

// X takes the state just before the event, so the button that a press event announces is not among
// these flags yet.
uint32_t mouseFlagsFromState(unsigned int state)
{
    uint32_t flags = 0;
    if (state & ControlMask)
        flags |= 0x1;
    if (state & ShiftMask)
        flags |= 0x2;
    if (state & Button1Mask)
        flags |= 0x10;
    if (state & Button2Mask)
        flags |= 0x20;
    if (state & Button3Mask)
        flags |= 0x40;
    return flags;
}

uint32_t characterFromKeysym(unsigned long keysym)
{
    // Printable Latin-1 symbols have the value of their character; the control codes between 0x7F
    // and 0x9F are left out.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return static_cast<uint32_t>(keysym);
    // Unicode symbols are the code point plus 0x01000000: 0x010020AC gives 0x20AC.
    if ((keysym & 0xFF000000UL) == 0x01000000UL)
        return static_cast<uint32_t>(keysym & 0x00FFFFFFUL);
    switch (keysym) {
    case XK_BackSpace: return 0x08;
    case XK_Tab: return 0x09;
    case XK_Return: case XK_KP_Enter: return 0x0D;
    case XK_Escape: return 0x1B;
    default: return 0;
    }
}

} // namespace kelm
