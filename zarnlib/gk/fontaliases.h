#pragma once
// Fontconfig aliases for the Windows face names the resources ask for.

namespace gk {

// Registers, once per process, the aliases that map the Windows CJK face
// names (the default "微软雅黑" among them) to the CJK faces a Debian system
// has: Noto Sans CJK SC, then WenQuanYi Micro Hei, WenQuanYi Zen Hei and
// DejaVu Sans, whichever is installed first. Answers false when fontconfig
// refused them (logged); matching then goes on with fontconfig's defaults.
bool installFontAliases();

// The Windows face names that installFontAliases maps, null-terminated.
const char* const* aliasedFaceNames();

} // namespace gk
