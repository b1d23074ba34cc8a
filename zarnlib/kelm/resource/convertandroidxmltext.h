#pragma once
// Resource XML written for the Android toolchain is read as our own: every
// "android:color/" becomes "kelm:color/", every other "android:" prefix goes,
// and the declaration of the Android resource namespace goes. All three
// ignore ASCII case. Every layout, values or resource text passes through it
// before parsing.

#include "zarn_common/tansistring.h"

namespace kelm {

TAnsiString convertAndroidXmlText(const char* text, int length = -1);

} // namespace kelm
