/*
 * Rewrites Android resource text by three replacements over the whole text, in a fixed order.
 */
#include "kelm/resource/convertandroidxmltext.h"

namespace kelm {

TAnsiString convertAndroidXmlText(const char* text, int length)
{
    TAnsiString result;
    if (!text)
        return result;
    result.assign(text, length);
    // Must come before the general rule, which would leave just "color/" of it.
    result.replaceAll("android:color/", "kelm:color/", true);
    result.replaceAll("android:", "", true);
    result.replaceAll("xmlns:android=\"http://schemas.android.com/apk/res/android\"", "", true);
    return result;
}

} // namespace kelm
