#pragma once
// A bar whose background is a layer-list: its items "progress" and
// "secondaryProgress" are clipped by level in proportion to two positions
// between a minimum and a maximum. UI thread only.

#include "kelm/view/view.h"

namespace kelm {

struct tprogressbarimpl;

class Progressbar : public View {
public:
    explicit Progressbar(ResContext* context = nullptr);
    ~Progressbar() override;

    int classId() const override { return CLASSID_PROGRESSBAR; }
    const char* className() const override { return "Progressbar"; }

    void onAfterLoad() override;
    void onInitPropertyList(PropertyList* list) override;
    void onPropertiesDeclared() override;
    bool arePropertiesDeclared() override;
    void onThemeChanged() override;
    // Brings the items' levels up to date, then draws the background.
    bool onDrawBackground(Canvas& canvas, const RectInt& rect) override;
    void onDidRectChanged(const RectInt& previous) override;
    std::vector<TAnsiString> getDefaultStyleNames() override;

    // A minimum of 0 and this maximum, then the position; nothing when all
    // three already hold.
    void setProgress(int position, int max);
    // Clamped into [min, max].
    void setPosition(float value);
    void setSecondaryPosition(float value);
    float getPosition() const;
    float getSecondaryPosition() const;
    float getMin() const;
    float getMax() const;
    // The item drawables found in the background (no new reference), or null.
    Drawable* getProgressDrawable() const;
    Drawable* getSecondaryProgressDrawable() const;

private:
    friend struct tprogressbarimpl;
    bool m_progressPropertiesDeclared { false };
    tprogressbarimpl* p { nullptr };
};

} // namespace kelm
