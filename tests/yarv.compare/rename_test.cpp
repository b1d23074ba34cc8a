// Renaming the selected pairs' files: the names the rules make, the dialog
// that picks the rule, and renames on a real file tree that never replace a
// file, follow the new names in the result model and keep a renamed
// preview on screen without decoding it again.

#include <atomic>

#include "kelm/control/button.h"
#include "kelm/control/buttongroup.h"
#include "apptestsupport.h"
#include "kelm/graphics/timage.h"
#include "resultsfixture.h"
#include "support/testprocess.h"
#include "yarv.compare/tchangefilenamedlg.h"

namespace apptest {
namespace {

using resultfixtures::addPair;
using resultfixtures::groupTexts;
using resultfixtures::pairTexts;

TWideString w(const char* utf8)
{
    return TWideString().fromUtf8(utf8);
}

// The buffer from toUtf8() lives until the return expression ends, long enough for the std::string
// to copy it.
std::string u8(const TWideString& text)
{
    return text.toUtf8().c_str();
}

TEST(renameRules, NewPathsByOptionAndLevel)
{
    struct tcase {
        const char* file;
        const char* other;
        // 0 gives the file the other file's name; 1 puts the other file's folder name and a dash
        // before the file's own name; 2 puts them before the other file's name. The folder of the
        // file itself stays the same in each case.
        int option;
        // Counts upwards from the other file's parent folder. For /Photos/Trip/a.jpg, 0 gives
        // "Trip", 1 gives "Photos", 2 and more give an empty name, and -1 gives "a.jpg". Option 0
        // does not use it.
        int folderLevel;
        const char* expected;
    };
    const tcase cases[] = {
        // The duplicate renamed after its original's parent folder.
        { "/Backup/b.jpg", "/Photos/Trip/a.jpg", 1, 0, "/Backup/Trip-b.jpg" },
        // ... after its grandparent, with the original's name.
        { "/Backup/b.jpg", "/Photos/Trip/a.jpg", 2, 1, "/Backup/Photos-a.jpg" },
        // The original takes the duplicate's name in its own folder.
        { "/Photos/Trip/a.jpg", "/Backup/b.jpg", 0, 0, "/Photos/Trip/b.jpg" },
        // Level 0 or an unparsable box: the other file's own name stands in.
        { "/Backup/b.jpg", "/Photos/Trip/a.jpg", 1, -1, "/Backup/a.jpg-b.jpg" },
        { "/Backup/b.jpg", "/Photos/Trip/a.jpg", 2, -1, "/Backup/a.jpg-a.jpg" },
        // Above the root there is no folder name left.
        { "/Backup/b.jpg", "/Photos/Trip/a.jpg", 1, 2, "/Backup/-b.jpg" },
        { "/Backup/b.jpg", "/Photos/Trip/a.jpg", 1, 2147483647, "/Backup/-b.jpg" },
        // '\' and ':' are name characters on Linux; the file stays in its folder.
        { "/x/b.jpg", "/y/we\\ird:dir/c:d.jpg", 2, 0, "/x/we\\ird:dir-c:d.jpg" },
        { "/x/b.jpg", "/y/we\\ird:dir/c:d.jpg", 0, 0, "/x/c:d.jpg" },
        // Chinese names.
        { "/备份/副本.jpg", "/照片/旅行/原图.jpg", 1, 0, "/备份/旅行-副本.jpg" },
    };
    for (const tcase& c : cases) {
        tfilenameparams params;
        params.option = c.option;
        params.folderLevel = c.folderLevel;
        EXPECT_EQ(c.expected, u8(renamedFilePath(w(c.file), w(c.other), params)))
            << c.file << " " << c.other << " " << c.option << "/" << c.folderLevel;
    }
}

class renameTest : public resultsTest {
protected:
    // A file made by the fixture holds "content of " and the path it was made under, so its text
    // still tells which file it is after a rename.
    std::string content(const std::string& relative) { return testsupport::readFile(tree.path(relative)); }
    // Runs the operation without the dialog. Mode 0 renames the duplicates and mode 1 the
    // originals. The false asks for real renames; with true, name receives the new name and the
    // disk is left alone.
    void rename(int mode, int option, int folderLevel)
    {
        tfilenameparams params;
        params.option = option;
        params.folderLevel = folderLevel;
        TWideString name;
        window->renameSelectedFiles(name, false, params, mode);
    }
    // The rename dialog the command opened (popup menus of its layout are
    // windows listed after it).
    tchangefilenamedlg* openDialog()
    {
        // Goes from the last window to the first and lets the cast skip windows of other classes;
        // null means that no rename dialog is open.
        for (int i = app->windowCount() - 1; i >= 0; --i)
            if (auto* dialog = dynamic_cast<tchangefilenamedlg*>(app->windowAt(i)))
                return dialog;
        return nullptr;
    }
    // Warnings of this test (the operation log file may hold earlier
    // tests' entries: the data folder is settled once per process).
    int warnings(const char* text)
    {
        int found = 0;
        for (const toplogentry& entry : window->opLogs()) {
            const std::string logged = u8(entry.text);
            // Counts warnings (type 1) only if they hold the text and also a path inside this
            // test's own tree, which keeps entries of other tests out of the count.
            found += entry.type == 1 && logged.find(text) != std::string::npos
                    && logged.find(tree.files()) != std::string::npos
                ? 1
                : 0;
        }
        return found;
    }
};

TEST_F(renameTest, ADuplicateIsRenamedOnDiskAndItsPairFollows)
{
    // The first pair is selected and the second is not, so the second must come through unchanged.
    pairOf("Photos/Trip/a.jpg", "Backup/b.jpg", 990, true);
    pairOf("Other/c.jpg", "Other/d.jpg", 980, false);
    window->doReloadResultList(true, true, 3);
    rename(0, 1, 0);
    // Option 1 at level 0 puts the original's parent folder, Trip, before b.jpg, and the file
    // stays in Backup. The old content under the new name shows that the file was moved and not
    // made anew.
    EXPECT_EQ("content of Backup/b.jpg", content("Backup/Trip-b.jpg"));
    EXPECT_FALSE(exists(tree.path("Backup/b.jpg")));
    EXPECT_EQ(std::vector<std::string>({ "Photos/Trip/a.jpg|Backup/Trip-b.jpg", "Other/c.jpg|Other/d.jpg" }),
        relPairs());
    // The group of the pair names the new path too.
    bool grouped = false;
    // The groups hold full paths, unlike relPairs(), so the new name is looked up as a path in the
    // tree.
    for (const auto& group : groupTexts())
        for (const std::string& member : group)
            grouped = grouped || member == tree.path("Backup/Trip-b.jpg");
    EXPECT_TRUE(grouped);
    EXPECT_EQ("成功重命名 1 个文件", window->statusText());
}

TEST_F(renameTest, AnExistingTargetIsNeverReplaced)
{
    pairOf("a/x.jpg", "b/y.jpg", 990, true);
    // Option 0 would turn b/y.jpg into b/x.jpg, and this file already has that name.
    tree.make("b/x.jpg");
    const filetree::tplaces before = tree.places();
    rename(0, 0, 0);
    EXPECT_EQ(before, tree.places());
    EXPECT_EQ("content of b/x.jpg", content("b/x.jpg"));
    EXPECT_EQ("content of b/y.jpg", content("b/y.jpg"));
    // A failed rename must leave the model as it was too, or the pair would name b/x.jpg, a
    // different file.
    EXPECT_EQ(std::vector<std::string>({ "a/x.jpg|b/y.jpg" }), relPairs());
    EXPECT_EQ(1, warnings("重命名失败\n旧文件名:"));
    EXPECT_EQ("操作重命名文件完成，没有文件被重命名", window->statusText());
}

TEST_F(renameTest, TwoPairsSharingAFileRenameItOnceAndBothFollow)
{
    // Both selected pairs have b/dup.jpg as their duplicate. The first wants to call it one.jpg,
    // the second two.jpg.
    pairOf("a/one.jpg", "b/dup.jpg", 990, true);
    pairOf("c/two.jpg", "b/dup.jpg", 980, true);
    rename(0, 0, 0);
    // The first pair renamed the shared file; the second found it gone.
    EXPECT_EQ("content of b/dup.jpg", content("b/one.jpg"));
    EXPECT_FALSE(exists(tree.path("b/two.jpg")));
    // The warning comes from the second pair, whose file has already moved. Its entry in the model
    // still follows to b/one.jpg, because a successful rename updates the other pairs that name
    // the same file.
    EXPECT_EQ(1, warnings("重命名失败"));
    EXPECT_EQ(std::vector<std::string>({ "a/one.jpg|b/one.jpg", "c/two.jpg|b/one.jpg" }), relPairs());
    EXPECT_EQ("成功重命名 1 个文件", window->statusText());
}

TEST_F(renameTest, NothingSelectedRenamesNothing)
{
    pairOf("a/x.jpg", "b/y.jpg", 990, false);
    const filetree::tplaces before = tree.places();
    // Starts with a text so that the check below proves the preview clears it when no pair is
    // selected, instead of leaving the caller's old value.
    TWideString name(u"old");
    tfilenameparams params;
    window->renameSelectedFiles(name, true, params, 0);
    EXPECT_TRUE(name.isEmpty());
    rename(0, 0, 0);
    EXPECT_EQ(before, tree.places());
    EXPECT_EQ("操作重命名文件完成，没有文件被重命名", window->statusText());
}

TEST_F(renameTest, APreviewNamesTheFirstSelectedPairAndTouchesNothing)
{
    // Has the highest similarity but is not selected, so the preview must pass over it; the third
    // pair is selected as well but comes after the second.
    pairOf("a/first.jpg", "b/second.jpg", 990, false);
    pairOf("Photos/Trip/a.jpg", "Backup/b.jpg", 980, true);
    pairOf("c/x.jpg", "d/y.jpg", 970, true);
    const filetree::tplaces before = tree.places();
    tfilenameparams params;
    params.option = 2;
    params.folderLevel = 1;
    TWideString name;
    window->renameSelectedFiles(name, true, params, 0);
    // Mode 0 names the duplicate. Level 1 from /Photos/Trip/a.jpg is Photos, and option 2 adds the
    // original's name, a.jpg. Only the file name is returned, without its folder.
    EXPECT_EQ("Photos-a.jpg", u8(name));
    params.folderLevel = 0;
    window->renameSelectedFiles(name, true, params, 1);
    // Mode 1 swaps the roles: the original is named after the duplicate's parent folder, Backup,
    // and the duplicate's name, b.jpg.
    EXPECT_EQ("Backup-b.jpg", u8(name));
    EXPECT_EQ(before, tree.places());
}

// A decoder that counts what it was asked for.
std::atomic<int> g_decodes { 0 };

kelm::tImage* countingDecoder(const TWideString&, int, int)
{
    // Atomic because the window decodes on another thread while the test reads the count.
    ++g_decodes;
    std::vector<uint8_t> pixels(40 * 30 * 3, 0x50);
    kelm::tImage* image = new kelm::tImage();
    image->addRef();
    image->createPixelsFrom(pixels.data(), static_cast<int64_t>(pixels.size()), 40, 30, 120, 24, false);
    return image;
}

TEST_F(renameTest, ARenamedFileInAPreviewStaysShownWithoutADecode)
{
    tmainwindow::setPreviewDecoderForTesting(countingDecoder);
    // The counter is global and outlives a test, so it starts again from zero here.
    g_decodes = 0;
    pairOf("p/src.jpg", "q/dup.jpg", 990, true);
    window->doReloadResultList(false, false, 3);
    window->showPairPreview(0, false);
    ASSERT_TRUE(pumpUntil([&] { return u8(window->shownDupFile()) == tree.path("q/dup.jpg"); }));
    port->pumpUntilIdle();
    // Read only after the first preview has arrived and the loop is idle, so that the first
    // showing's own decodes are not taken for the rename's.
    const int decodes = g_decodes;
    const int requests = window->previewRequests();
    kelm::Drawable* picture = window->boundView("dupImageView")->getBackground();

    rename(0, 0, 0);
    port->pumpUntilIdle();
    EXPECT_EQ(tree.path("q/src.jpg"), u8(window->shownDupFile()));
    EXPECT_EQ(tree.path("p/src.jpg"), u8(window->shownSrcFile()));
    // The shown path changed to q/src.jpg, yet there is no new request, no new decode and the very
    // same drawable: the preview only took over the new name.
    EXPECT_EQ(requests, window->previewRequests());
    EXPECT_EQ(decodes, g_decodes.load());
    EXPECT_EQ(picture, window->boundView("dupImageView")->getBackground());
    tmainwindow::setPreviewDecoderForTesting(nullptr);
}

// The dialog, run modal by the command: its first preview, the rule of the
// checked radio button with its level box, and OK renaming on disk.
TEST_F(renameTest, TheDialogPreviewsAndItsOkRenames)
{
    pairOf("Photos/Trip/a.jpg", "Backup/b.jpg", 990, true);
    std::vector<std::string> previews;
    bool autoDown = false;
    std::string title;
    // onChangeFileName() returns only when its modal dialog has closed, so the steps are posted
    // beforehand and run inside the dialog's own loop. The last of them has to close the dialog,
    // or the call below would not return.
    window->postRunnable(
        [&]() {
            auto* dialog = openDialog();
            ASSERT_NE(nullptr, dialog);
            kelm::View* line = dialog->findViewByName("handledTextView", true);
            // Read before anything is touched. The dialog opens with radiobuttonAuto down, which
            // gives the duplicate the original's name: a.jpg.
            previews.push_back(u8(line->getText()));
            autoDown = static_cast<kelm::PushButton*>(dialog->findViewByName("radiobuttonAuto", true))->isDown();
            title = u8(dialog->findViewByName("titleLabel", true)->getText());
            // More than one panel has a "folderLevelEdit", so the search starts from the panel of
            // the rule being tested.
            kelm::View* panel = dialog->findViewByName("copyOtherFolderAndSelfFilePanel", true);
            // The box counts from 1 and folderLevel from 0, so "2" means level 1, the grandparent
            // folder Photos.
            panel->findViewByName("folderLevelEdit", true)->setText(TWideString(u"2"));
            kelm::ButtonGroup::checkButton(
                static_cast<kelm::ButtonGroup*>(dialog->findViewByName("buttonGroupKeepOptions", true)),
                static_cast<kelm::PushButton*>(dialog->findViewByName("radiobuttonOldModifiedTime", true)));
            // Changing the level and checking the button must already have renewed the line:
            // option 1 at level 1 gives Photos-b.jpg.
            previews.push_back(u8(line->getText()));
            kelm::View* ok = dialog->findViewByName("btn1", true);
            dialog->onBtnClick(ok, "btn1", kelm::PointInt {}, 0, 0);
        },
        "rename.dialog");
    window->onChangeFileName(0);
    port->pumpUntilIdle();
    EXPECT_EQ(nullptr, openDialog()) << "the dialog is gone once closed";
    EXPECT_EQ("修改重复文件名", title);
    EXPECT_TRUE(autoDown);
    EXPECT_EQ(std::vector<std::string>({ "新文件名:a.jpg", "新文件名:Photos-b.jpg" }), previews);
    EXPECT_EQ("content of Backup/b.jpg", content("Backup/Photos-b.jpg"));
}

TEST_F(renameTest, CancelAndCloseRenameNothing)
{
    pairOf("a/x.jpg", "b/y.jpg", 990, true);
    const filetree::tplaces before = tree.places();
    for (const char* button : { "btn2", "btnClose" }) {
        // Starts at 0, which neither way of closing reports, so a runnable that did not run or
        // found no dialog fails the check below.
        int clicked = 0;
        window->postRunnable(
            [&, button]() {
                auto* dialog = openDialog();
                ASSERT_NE(nullptr, dialog);
                if (std::string(button) == "btnClose")
                    dialog->close();
                else
                    dialog->onBtnClick(dialog->findViewByName(button, true), button, kelm::PointInt {}, 0, 0);
                // Read inside the runnable, while the dialog still exists. Button 2 reports 2, and
                // closing without a button reports -1.
                clicked = dialog->clickedButton();
            },
            "rename.cancel");
        window->onChangeFileName(1);
        EXPECT_EQ(std::string(button) == "btn2" ? 2 : -1, clicked) << button;
        EXPECT_EQ(before, tree.places()) << button;
    }
}

TEST_F(renameTest, TheLevelBoxReadsAsANumberMinusOne)
{
    struct tcase {
        const char16_t* text;
        int folderLevel;
    };
    // The value is the number less one, and anything below 1 or unreadable becomes -1.
    // "99999999999" does not fit an int: it is held at 2147483647 and gives 2147483646.
    // "-2147483648" must not wrap round to a large positive level when one is taken off.
    const tcase cases[] = {
        { u"1", 0 }, { u"3", 2 }, { u"0", -1 }, { u"", -1 }, { u"abc", -1 }, { u"-5", -1 },
        { u"-2147483648", -1 }, { u"99999999999", 2147483646 },
    };
    // The dialog is built but not shown; its controls can be used straight after construction. The
    // reference taken here keeps it alive until release().
    auto* dialog = new tchangefilenamedlg(0);
    dialog->addRef();
    // This button selects option 2, whose level box lies in the panel fetched next. With another
    // button checked, the texts set below would not reach folderLevel.
    kelm::ButtonGroup::checkButton(
        static_cast<kelm::ButtonGroup*>(dialog->findViewByName("buttonGroupKeepOptions", true)),
        static_cast<kelm::PushButton*>(dialog->findViewByName("radiobuttonNewModifiedTime", true)));
    kelm::View* panel = dialog->findViewByName("copyOtherFolderAndOtherFilePanel", true);
    for (const tcase& c : cases) {
        panel->findViewByName("folderLevelEdit", true)->setText(TWideString(c.text));
        const tfilenameparams& params = dialog->getFileNameParams();
        EXPECT_EQ(2, params.option);
        EXPECT_EQ(c.folderLevel, params.folderLevel) << u8(TWideString(c.text));
    }
    dialog->release();
}

} // namespace
} // namespace apptest
