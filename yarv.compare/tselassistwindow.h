#pragma once
// The pair selection assistant (selassistWindow.xml), opened modally from the
// main window while it shows the pair list: on "确定" it marks the pairs its
// rules choose (a folder text on one side, a minimum similarity, same name,
// same folder), reloads the main window's lists and closes. Its choices are
// remembered for the rest of the run, never stored. UI thread only.

#include "kelm/window/window.h"
#include "zarn_common/twidestring.h"

// The pair assistant's remembered choices.
struct tselassistoptions {
    bool selFolder { true };        // restrict the marks to paths holding folderText
    TWideString folderText;
    bool includeSubFolder { false }; // kept only
    bool onlySameName { false };
    bool onlySameFolder { false };
    bool useSrcFolder { false };    // folderText applies to the original side
    bool useMinSim { true };
    int minSim { 100 };             // percent
};

class tselassistwindow : public kelm::Window {
public:
    explicit tselassistwindow(kelm::Window* owner);
    const char* className() const override { return "tselassistwindow"; }

    void onCreate() override;
    bool onBtnClick(kelm::View* view, const char* name, const kelm::PointInt& point, int64_t auxValue,
        uint32_t keyFlags) override;

    // "selFolderText" names the side the folder text applies to.
    void updateFolderCaption();
    bool useSrcFolder() const { return m_useSrcFolder; }

    // The choices remembered for the process, and their start values back
    // (tests).
    static tselassistoptions& options();
    static void resetOptions();

private:
    void updateOkButton();
    void applyRules();

    bool m_useSrcFolder { false };
};
