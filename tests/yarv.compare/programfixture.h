#pragma once
// The program's application object on the null port, with its settings and
// data in a private temporary folder, and the main window loaded from the
// embedded package; the window's operations are recorded instead of run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apptestsupport.h"
#include "kelm/port/null/platformport_null.h"
#include "kelm/resource/resources.h"
#include "support/scopedenv.h"
#include "yarv.compare/appresources.h"
#include "yarv.compare/messageboxes.h"
#include "yarv.compare/tmainwindow.h"
#include "yarv.compare/tyarvcompareapp.h"

namespace apptest {

// A main window whose operations only record their call, as "name(arg)".
class recordingMainWindow : public tmainwindow {
public:
    std::vector<std::string> calls;

    void deleteSelectedFiles(int which) override { record("deleteSelectedFiles", which); }
    void moveSelectFilesToFolder(int which) override { record("moveSelectFilesToFolder", which); }
    void replaceSelectedFiles(int direction) override { record("replaceSelectedFiles", direction); }
    void onDeleteGroupSelectFiles() override { record("onDeleteGroupSelectFiles"); }
    void onDeleteGroup() override { record("onDeleteGroup"); }
    void ondebugdumthumb() override { record("ondebugdumthumb"); }
    void onChangeFileName(int which) override { record("onChangeFileName", which); }
    void doExportCSV(int which) override { record("doExportCSV", which); }
    void clearOpLog() override { record("clearOpLog"); }
    bool startSearch(int index, int type) override
    {
        calls.push_back("startSearch(" + std::to_string(index) + "," + std::to_string(type) + ")");
        return true;
    }
    void removeSelectedFolders(int reserved) override { record("removeSelectedFolders", reserved); }
    void chooseAndAddFolder() override { record("chooseAndAddFolder"); }
    void searchFromDropList(int index) override { record("searchFromDropList", index); }
    void searchByPictureFromMenu() override { record("searchByPictureFromMenu"); }
    void selectAllPairs() override { record("selectAllPairs"); }
    void invertPairSelection() override { record("invertPairSelection"); }
    void toggleShowCheckedOnly() override { record("toggleShowCheckedOnly"); }
    void setAllGroupChecks(int mode) override { record("setAllGroupChecks", mode); }
    void exchangeSelectedPairs() override { record("exchangeSelectedPairs"); }
    void showPreviewFileInFileManager(bool original) override { record("showPreviewFileInFileManager", original); }
    void openHelpPage() override { record("openHelpPage"); }
    void openSelectionAssistant() override { record("openSelectionAssistant"); }

    // The page the selection status is computed for.
    int page { 0 };
    int currentPage() override { return page; }
    tselectionfacts collectSelectionFacts() override
    {
        tselectionfacts facts;
        facts.page = page;
        return facts;
    }

private:
    void record(const char* name) { calls.push_back(std::string(name) + "()"); }
    void record(const char* name, int arg) { calls.push_back(std::string(name) + "(" + std::to_string(arg) + ")"); }
};

class programTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = kelm::PlatformPort_Null::instance();
        port->reset();
        kelm::PlatformPort::setInstance(port);
        app = new tyarvcompareApp("@kelm:style/theme.default");
        ASSERT_TRUE(kelm::Resources::appResources()->initWithData(yarv_app_res, static_cast<int>(yarv_app_res_size)));
        app->prepareResContext();
        port->pumpUntilIdle();
        setMessageBoxAnswerer(recordBox());
    }
    void TearDown() override
    {
        // A test's own answerer may point into its frame: closing asks the
        // recorder instead, and the real boxes come back after.
        setMessageBoxAnswerer(recordBox());
        closeWindow();
        setMessageBoxAnswerer(nullptr);
        port->pumpUntilIdle();
        delete app;
        app = nullptr;
        port->reset();
        kelm::PlatformPort::setInstance(nullptr);
    }

    // The main window with mainwindow.xml loaded and shown (so onCreate ran).
    recordingMainWindow* showMainWindow() { return showWindowOf<recordingMainWindow>(); }
    // The same with a window class of the test's choice; its files are kept
    // in dataFolder().
    template <typename T>
    T* showWindowOf()
    {
        T* made = new T();
        window = made;
        window->addRef();
        window->setDataFolder(TWideString().fromUtf8(dataFolder().c_str()));
        window->load("mainwindow", app->getResContext());
        window->show();
        port->pumpUntilIdle();
        return made;
    }
    // Closes the window as the user would (canClose, then the platform
    // window goes), so that its files are written.
    void closeWindow()
    {
        if (!window)
            return;
        tmainwindow* closing = window;
        window = nullptr;
        closing->close(true);
        closing->release();
        port->pumpUntilIdle();
    }
    std::string dataFolder() const { return folder.path() + "/data/dulkavon/"; }
    // The answerer every test starts with: it keeps the texts asked and
    // answers OK, so that no real (modal) box waits on the null port.
    tmessageboxanswerer recordBox()
    {
        return [this](const tmessageboxrequest& request) {
            boxTexts.push_back(request.text ? request.text : u"");
            return 1;
        };
    }

    tempFolder folder;
    testsupport::scopedEnv config { "XDG_CONFIG_HOME", (folder.path() + "/config").c_str() };
    testsupport::scopedEnv data { "XDG_DATA_HOME", (folder.path() + "/data").c_str() };
    kelm::PlatformPort_Null* port { nullptr };
    tyarvcompareApp* app { nullptr };
    tmainwindow* window { nullptr };
    std::vector<std::u16string> boxTexts;
};

} // namespace apptest
