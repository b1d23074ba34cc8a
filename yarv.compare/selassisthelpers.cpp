/*
 * Helper functions for dialogs that look up their controls by name and act on the main window. The
 * typed finders and the checkbox functions all rest on findViewOf, which answers null for a
 * missing view or one of another class, so a layout lacking a control is tolerated.
 * installDialogKeys adds the keyboard handling to a window that is already made.
 */
#include "yarv.compare/selassisthelpers.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "kelm/control/button.h"
#include "kelm/control/edit.h"
#include "kelm/window/window.h"
#include "yarv.compare/tmainwindow.h"
#include "yarv.compare/tyarvcompareapp.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tfileutils.h"

namespace selassist {

namespace {

const char* const kTag = "selasst";
constexpr uint32_t kKeyEnter = 0x0D;
constexpr uint32_t kKeyEscape = 0x1B;

} // namespace

kelm::View* findViewOf(kelm::View* root, const char* name, int classId)
{
    kelm::View* view = root ? root->findViewByName(name, true) : nullptr;
    // The class check is what makes the static_cast in findCheckBox and findEdit valid.
    if (view && !view->isKindOf(classId)) {
        MLOG(MLOG_WARNING, kTag, "view %s is no %d", name, classId);
        return nullptr;
    }
    return view;
}

kelm::CheckBox* findCheckBox(kelm::View* root, const char* name)
{
    return static_cast<kelm::CheckBox*>(findViewOf(root, name, kelm::CLASSID_CHECKBOX));
}

kelm::Edit* findEdit(kelm::View* root, const char* name)
{
    return static_cast<kelm::Edit*>(findViewOf(root, name, kelm::CLASSID_EDIT));
}

TWideString folderPart(const TWideString& path)
{
    if (path.isEmpty())
        return TWideString();
    // The name pointer lies inside the path's own buffer, so the distance from its start is the
    // folder's length: "/a/b.jpg" gives 3 and so "/a/".
    const char16_t* name = tfileutils::getFileName(path.c_str());
    return path.substr(0, static_cast<int>(name - path.c_str()));
}

int readMinimumScore(kelm::View* root, bool& useMinSim, int& minSim)
{
    useMinSim = isChecked(root, "checkboxMinSim");
    kelm::Edit* edit = findEdit(root, "minSimEdit");
    int score = kNoMinimum;
    if (useMinSim && edit && !edit->getText().isEmpty()) {
        // The product is formed in 64 bits and then limited: 85 gives 850, while 300000000 would
        // give 3000000000 and is held at INT_MAX.
        minSim = edit->getText().toInt();
        // A huge number typed by hand must not overflow the scale.
        score = static_cast<int>(std::clamp<int64_t>(int64_t { minSim } * 10, INT_MIN, INT_MAX));
    }
    MLOG(MLOG_VERBOSE, kTag, "simvalue(%p) change to : %d", static_cast<void*>(edit), score);
    return score;
}

bool isChecked(kelm::View* root, const char* name)
{
    kelm::CheckBox* box = findCheckBox(root, name);
    // A missing box counts as unchecked.
    return box && box->isChecked();
}

void setChecked(kelm::View* root, const char* name, bool checked)
{
    if (kelm::CheckBox* box = findCheckBox(root, name))
        box->setChecked(checked);
}

tmainwindow* mainWindow()
{
    tyarvcompareApp* app = yarvApp();
    return app ? app->mainWindow() : nullptr;
}

void installDialogKeys(kelm::Window* window)
{
    // The handler keeps the plain window pointer, so it must not outlive the window. The button is
    // looked up at each key press, so its current enabled state decides.
    window->registerHotKey(kKeyEnter, 0, [window](kelm::View*, const kelm::tKeyNotifyParams* key) {
        kelm::View* ok = window->findViewByName("btnOk", true);
        if (!key || !key->down || !ok || !ok->isEnabled())
            return false;
        // Calls the window's own click handler, so Enter runs the same code as a click on the
        // button.
        window->onBtnClick(ok, "btnOk", kelm::PointInt(), 0, 0);
        return true;
    });
    window->registerHotKey(kKeyEscape, 0, [window](kelm::View*, const kelm::tKeyNotifyParams* key) {
        if (!key || !key->down)
            return false;
        window->close();
        return true;
    });
}

} // namespace selassist
