#pragma once
// The group selection assistant (selGroupAssistWindow.xml), opened modally
// from the main window on every page but the pair list: on "确定" it marks
// in each group every member but the one its keep rule keeps (never a file
// under the protected folder text), reloads the group list and closes. Its
// choices are remembered for the rest of the run, never stored. UI thread
// only.

#include "kelm/window/window.h"
#include "zarn_common/twidestring.h"

// The group assistant's remembered choices.
struct tselgroupassistoptions {
    bool selFolder { false };       // protect the files whose path holds folderText
    TWideString folderText;
    bool includeSubFolder { false }; // kept only
    bool useMinSim { true };
    int minSim { 85 };              // percent
    int rule { 0 };                 // tag of the keep rule's radio button
};

class tselgroupAssistWindow : public kelm::Window {
public:
    explicit tselgroupAssistWindow(kelm::Window* owner);
    const char* className() const override { return "tselgroupAssistWindow"; }

    void onCreate() override;
    bool onBtnClick(kelm::View* view, const char* name, const kelm::PointInt& point, int64_t auxValue,
        uint32_t keyFlags) override;

    // The tag of the keep rule's button that is down (0 when none is).
    int checkedRule();

    static tselgroupassistoptions& options();
    static void resetOptions();

private:
    void applyRules();
};
