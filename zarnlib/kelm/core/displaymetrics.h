#pragma once
// Process-wide display metrics, made once from the primary screen's scale
// (its DPI / 96) and used for every unit conversion. UI thread only.

namespace kelm {

class DisplayMetrics {
public:
    static const DisplayMetrics& instance();

    // The platform port tells the scale before the first conversion; 1 when
    // nobody does (96 DPI).
    static void setScaleProvider(float (*provider)());
    // Remakes the metrics for a scale (tests run at 1, 1.25, 1.5 and 2).
    static void setScaleForTesting(float scale);

    // dpi = scale x 160 + 0.5, truncated; below 80 it is 160.
    static DisplayMetrics fromScale(float scale);

    int dpi { 160 };
    float density { 1 };
    float textDensity { 1 };   // for sp
    int horizontalDpi { 160 };
    int verticalDpi { 160 };
};

} // namespace kelm
