// X key symbols and modifier states in the framework's terms: arrows, keypad
// digits and the modifiers each reach their own code or bit.

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include "kelm/platform/platformwindowclient.h"
#include "kelm/port/x11/x11keymap.h"

using namespace kelm;

TEST(X11KeyMap, KeySymbolsGiveTheirVirtualKeys)
{
    const struct {
        unsigned long keysym;
        uint32_t virtualKey;
    } cases[] = {
        { XK_Left, 0x25 }, { XK_Up, 0x26 }, { XK_Right, 0x27 }, { XK_Down, 0x28 },
        { XK_KP_Left, 0x25 }, { XK_KP_Right, 0x27 },
        // keypad digits have codes of their own, apart from the top row
        { XK_KP_0, 0x60 }, { XK_KP_5, 0x65 }, { XK_KP_9, 0x69 },
        { XK_0, '0' }, { XK_9, '9' },
        { XK_a, 'A' }, { XK_Z, 'Z' }, { XK_F1, 0x70 }, { XK_F12, 0x7B },
        { XK_Return, 0x0D }, { XK_Escape, 0x1B }, { XK_Delete, 0x2E }, { XK_Home, 0x24 }, { XK_End, 0x23 },
        { XK_Alt_L, 0x12 }, { XK_Control_R, 0x11 }, { XK_Shift_L, 0x10 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(virtualKeyFromKeysym(c.keysym), c.virtualKey) << std::hex << c.keysym;
}

TEST(X11KeyMap, ModifierStatesGiveTheirKeyDataBits)
{
    const struct {
        unsigned int state;
        uint32_t data;
    } cases[] = {
        { 0, 0 },
        { ShiftMask, kKeyDataShift },
        { ControlMask, kKeyDataCtrl },
        { Mod1Mask, kKeyDataAlt },
        // Num Lock (Mod2) and the Windows key (Mod4) are not Alt
        { Mod2Mask, 0 },
        { Mod4Mask, 0 },
        { LockMask, 0 },
        { ShiftMask | ControlMask | Mod1Mask, kKeyDataShift | kKeyDataCtrl | kKeyDataAlt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyDataFromState(c.state), c.data) << std::hex << c.state;
}
