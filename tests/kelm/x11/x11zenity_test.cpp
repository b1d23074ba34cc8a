// The zenity dialog on the X server: xdotool finds its window, types a path
// and presses Enter; the call answers that path (with ".csv" added).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "kelm/platform/filedialogs.h"
#include "kelm/port/x11/fallbackdialog.h"
#include "kelm/port/x11/zenitydialogs.h"
#include "support/scopedenv.h"
#include "support/tempfolder.h"
#include "support/testprocess.h"
#include "x11/x11fixture.h"

using namespace kelm;

namespace {

// An empty subclass: it adds nothing to the X11 fixture but gives these tests a suite name of
// their own.
class x11ZenityTest : public x11test::x11PortTest {};

TEST_F(x11ZenityTest, typingAPathAndEnterReturnsIt)
{
    // This check comes before the thread is started, because a failed ASSERT returns from the test
    // at once and a std::thread destroyed before it is joined ends the program.
    ASSERT_TRUE(ZenityFileDialogs::isOnPath("zenity")) << "CI installs zenity (packages.txt)";
    testsupport::scopedEnv direct("KELM_FILE_DIALOGS", nullptr);
    testsupport::tempFolder dir;
    // The space in the name shows that the path comes back in one piece. It carries no ".csv", so
    // the comparison at the end shows that the suffix was added.
    const std::string typed = dir / "smoke result";
    // Each xdotool step its own run: chained key and type commands would
    // send synthetic events to the found window, which GTK ignores.
    std::thread user([&typed]() {
        std::string found;
        // This thread starts before the dialog is opened, so --sync makes the search wait until a
        // matching window is visible.
        testsupport::runProcess({ "xdotool", "search", "--sync", "--onlyvisible", "--class", "zenity" }, &found);
        std::this_thread::sleep_for(std::chrono::seconds(1)); // the first window GTK shows may go again
        testsupport::runProcess({ "xdotool", "search", "--onlyvisible", "--class", "zenity" }, &found);
        // xdotool prints one window id on each line, and the first is taken. With no newline in
        // the output, find gives npos and substr keeps the whole string.
        const std::string window = found.substr(0, found.find('\n'));
        testsupport::runProcess({ "xdotool", "windowfocus", "--sync", window });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Selects what the name field already holds, so that the typed path replaces it instead of
        // being added to it.
        testsupport::runProcess({ "xdotool", "key", "ctrl+a" });
        testsupport::runProcess({ "xdotool", "type", typed });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        testsupport::runProcess({ "xdotool", "key", "Return" });
    });
    // The limit is a static setting that would outlast this test, so it goes back to 0 after the
    // call. Forty seconds leaves ample room for the script, whose own pauses add up to 1.8
    // seconds.
    ZenityFileDialogs::setTimeoutMs(40000);
    // The call holds this thread until the dialog is answered, which is why the key presses come
    // from a second one.
    const TWideString chosen = selectSaveCsvFile(u"first name");
    ZenityFileDialogs::setTimeoutMs(0);
    user.join();
    EXPECT_EQ(typed + ".csv", std::string(chosen.toUtf8().c_str()));
}

} // namespace

namespace {

// Without zenity: the port's own path dialog. A path that is no folder is
// refused with a message; an existing folder typed after it is the answer.
TEST_F(x11ZenityTest, theOwnPathDialogTakesATypedFolder)
{
    testsupport::tempFolder dir;
    const std::string folder = dir / "folder one"; // xdotool cannot type what the keymap lacks
    // The folder has to exist before it is typed, since the dialog refuses a path that is no
    // folder.
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    const std::string snapshot = ZARN_TEST_BINARY_DIR "/x11_fallback_dialog.png";
    const std::string refused = ZARN_TEST_BINARY_DIR "/x11_fallback_dialog_refused.png";
    // The setting is cleared again before the snapshot string goes out of scope.
    FallbackFileDialog::setSnapshotPath(snapshot.c_str());
    std::thread user([&]() {
        std::string found;
        testsupport::runProcess({ "xdotool", "search", "--sync", "--onlyvisible", "--class",
                                  FallbackFileDialog::windowClass() },
                                &found);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        testsupport::runProcess({ "xdotool", "type", "/no/such/folder" });
        // This Enter must leave the dialog open: if it closed here, run would not come back with
        // the folder typed later.
        testsupport::runProcess({ "xdotool", "key", "Return" });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Keeps the picture as it stands after the refusal under a second name, before the next
        // keys change the dialog.
        testsupport::runProcess({ "cp", snapshot, refused });
        // Empties the field; otherwise the folder would be typed on behind /no/such/folder.
        testsupport::runProcess({ "xdotool", "key", "ctrl+u" });
        testsupport::runProcess({ "xdotool", "type", folder });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        testsupport::runProcess({ "xdotool", "key", "Return" });
    });
    FallbackFileDialog dialog(port);
    tFileDialogRequest request;
    request.kind = tFileDialogRequest::Folder;
    TWideString chosen;
    FallbackFileDialog::setTimeoutMs(30000);
    const bool accepted = dialog.run(request, chosen);
    FallbackFileDialog::setTimeoutMs(0);
    user.join();
    FallbackFileDialog::setSnapshotPath(nullptr);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(folder, std::string(chosen.toUtf8().c_str()));
}

// Calls the acceptance rule directly, with no window and no xdotool.
TEST(fallbackDialogRules, okTakesOnlyWhatTheDialogAsksFor)
{
    testsupport::tempFolder dir;
    const std::string file = dir / "a.csv";
    FILE* out = fopen(file.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    fclose(out);
    // In each row, confirmed tells whether overwriting has already been agreed to. It turns the
    // answer for a.csv from false to true, but does not help a Save whose path is a folder.
    struct {
        tFileDialogRequest::tKind kind;
        std::string path;
        bool confirmed;
        bool expected;
    } const cases[] = {
        { tFileDialogRequest::Folder, dir.path(), false, true },
        { tFileDialogRequest::Folder, file, false, false },
        { tFileDialogRequest::Folder, "", false, false },
        { tFileDialogRequest::Open, file, false, true },
        { tFileDialogRequest::Open, dir.path(), false, false },
        { tFileDialogRequest::Save, dir / "new.csv", false, true },
        { tFileDialogRequest::Save, dir / "missing/new.csv", false, false },
        { tFileDialogRequest::Save, file, false, false }, // asks before overwriting
        { tFileDialogRequest::Save, file, true, true },
        { tFileDialogRequest::Save, dir.path(), true, false },
    };
    for (const auto& c : cases) {
        tFileDialogRequest request;
        request.kind = c.kind;
        request.confirmOverwrite = true;
        std::u16string refusal;
        EXPECT_EQ(c.expected, FallbackFileDialog::acceptable(request, TWideString().fromUtf8(c.path.c_str()),
                                                             c.confirmed, refusal))
            << c.kind << " " << c.path;
        // The refusal text and the answer must agree: an accepted path leaves it empty, a refused
        // one fills it.
        EXPECT_EQ(c.expected, refusal.empty());
    }
}

} // namespace
