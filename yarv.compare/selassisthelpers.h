#pragma once
// What the two selection assistants share: finding their views by name and
// class, the folder part of a result's path, the minimum similarity as the
// result model's score, and the main window they act on. UI thread only.

#include "kelm/core/classid.h"
#include "kelm/view/view.h"
#include "zarn_common/twidestring.h"

class tmainwindow;
namespace kelm {
class CheckBox;
class Edit;
class Window;
} // namespace kelm

namespace selassist {

// The score that lets every pair or group through.
constexpr int kNoMinimum = -10;

// The descendant of `root` named `name` when it is of class `classId`
// (or derives from it), else null.
kelm::View* findViewOf(kelm::View* root, const char* name, int classId);
kelm::CheckBox* findCheckBox(kelm::View* root, const char* name);
kelm::Edit* findEdit(kelm::View* root, const char* name);

// The path up to and with its last '/', empty when it has none.
TWideString folderPart(const TWideString& path);

// Reads the minimum-similarity box into the remembered values: with the box
// checked and text in the edit, minSim becomes the edit's number (0 when it
// is not one) and the score minSim * 10; otherwise minSim is kept and the
// score is kNoMinimum. useMinSim follows the box.
int readMinimumScore(kelm::View* root, bool& useMinSim, int& minSim);

bool isChecked(kelm::View* root, const char* name);
void setChecked(kelm::View* root, const char* name, bool checked);

// The program's main window while it is open, else null.
tmainwindow* mainWindow();

} // namespace selassist

namespace selassist {

// Enter clicks "btnOk" while it is enabled; Escape closes the window.
void installDialogKeys(kelm::Window* window);

} // namespace selassist
