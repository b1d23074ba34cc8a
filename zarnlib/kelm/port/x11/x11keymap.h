#pragma once
// X key symbols and modifier states in the framework's terms: the
// virtual-key codes the framework's key paths use (letters and digits are
// their upper-case ASCII codes), the key-data word and the mouse flags.

#include <cstdint>

namespace kelm {

// The virtual-key code of an unshifted key symbol; 0 for a key the framework
// has no code for.
uint32_t virtualKeyFromKeysym(unsigned long keysym);
// Key-data bits of an X modifier state (see platformwindowclient.h).
uint32_t keyDataFromState(unsigned int state);
// The same for the event of a key: X gives the state before the event, so a
// pressed modifier key adds itself and a released one takes itself away.
uint32_t keyDataFromState(unsigned int state, unsigned long keysym, bool press);
// Mouse flags of an X modifier and button state.
uint32_t mouseFlagsFromState(unsigned int state);
// The character a key symbol stands for when no input method answers:
// Latin-1 symbols and the Unicode range; 0 for none.
uint32_t characterFromKeysym(unsigned long keysym);

} // namespace kelm
