#pragma once
// The real main window on the null port over a result model filled by the
// test, with a private file tree whose trash is the test's own
// ($XDG_DATA_HOME under the tree), scripted message boxes and file dialogs,
// and the pages shown through the page group (or a page the window
// believes it shows, set by the test).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelm/control/buttongroup.h"
#include "kelm/control/grouplistview.h"
#include "kelm/control/listview.h"
#include "kelm/core/classid.h"
#include "kelm/platform/filedialogs.h"
#include "kelm/port/null/platformport_null.h"
#include "kelm/resource/resources.h"
#include "support/scopedenv.h"
#include "support/tempfolder.h"
#include "vexolib/filetree.h"
#include "vexolib/resultfixtures.h"
#include "yarv.compare/appresources.h"
#include "yarv.compare/messageboxes.h"
#include "yarv.compare/tappsettings.h"
#include "yarv.compare/thumbnails.h"
#include "yarv.compare/tmainwindow.h"
#include "yarv.compare/tyarvcompareapp.h"

namespace apptest {

class resultsMainWindow : public tmainwindow {
public:
    // The page the window believes it shows when set (>= 0); by default the
    // page group's, as the tab bar shows it.
    int page { -1 };
    int currentPage() override { return page >= 0 ? page : tmainwindow::currentPage(); }
    // Folder removal belongs to the folder page; recorded only.
    int removedFolders { 0 };
    void removeSelectedFolders(int) override { ++removedFolders; }

    std::string statusText()
    {
        kelm::View* label = boundView("hintLable");
        return label ? label->getText().toUtf8().c_str() : "";
    }
    bool waitIconShown()
    {
        kelm::View* wait = boundView("waitHintIcon");
        return wait && wait->getVisibility() == kelm::VISIBILITY_SHOWN;
    }
    kelm::GroupListView* groups()
    {
        kelm::View* view = boundView("filegrouplistview");
        EXPECT_TRUE(view && view->isKindOf(kelm::CLASSID_GROUPLISTVIEW)) << "filegrouplistview is no group list";
        return view && view->isKindOf(kelm::CLASSID_GROUPLISTVIEW) ? static_cast<kelm::GroupListView*>(view) : nullptr;
    }
    kelm::ListView* pairs()
    {
        kelm::View* view = boundView("filelistview");
        EXPECT_TRUE(view && view->isKindOf(kelm::CLASSID_LISTVIEW)) << "filelistview is no list";
        return view && view->isKindOf(kelm::CLASSID_LISTVIEW) ? static_cast<kelm::ListView*>(view) : nullptr;
    }
};

class resultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resultfixtures::resetResults();
        port = kelm::PlatformPort_Null::instance();
        port->reset();
        kelm::PlatformPort::setInstance(port);
        kelm::scriptedFileDialogs().clear();
        app = new tyarvcompareApp("@kelm:style/theme.default");
        ASSERT_TRUE(kelm::Resources::appResources()->initWithData(yarv_app_res, static_cast<int>(yarv_app_res_size)));
        app->prepareResContext();
        port->pumpUntilIdle();
        setMessageBoxAnswerer([this](const tmessageboxrequest& request) {
            asked.push_back(TWideString(request.text ? request.text : u"").toUtf8().c_str());
            return answer;
        });
        window = new resultsMainWindow();
        window->addRef();
        window->load("mainwindow", app->getResContext());
        window->show();
        port->pumpUntilIdle();
        showPage(1);
    }
    void TearDown() override
    {
        waitDeletions();
        tlistthumbnails::setMakerForTesting(nullptr);
        kelm::scriptedFileDialogs().clear();
        if (window) {
            kelm::Window* closing = window;
            window = nullptr;
            closing->close(true);
            closing->release();
        }
        // After the close, which may ask before it lets the window go.
        setMessageBoxAnswerer(nullptr);
        port->pumpUntilIdle();
        delete app;
        app = nullptr;
        port->reset();
        kelm::PlatformPort::setInstance(nullptr);
        resultfixtures::resetResults();
    }

    // Shows the page for real (the page group's page change included).
    void showPage(int page)
    {
        window->page = -1;
        if (auto* pages = dynamic_cast<kelm::PageGroup*>(window->boundView("pagegroup")))
            pages->setActiveIndex(page);
        port->pumpUntilIdle();
    }
    // Pumps until every deletion reported its outcome.
    bool waitDeletions()
    {
        for (int i = 0; i < 1000; ++i) {
            port->pumpUntilIdle();
            if (!window || window->runningDeletions() == 0)
                return true;
            port->waitForEvents(10);
        }
        return false;
    }
    // Pumps until the condition holds (at most about 10 s).
    template <typename F>
    bool pumpUntil(F condition)
    {
        for (int i = 0; i < 1000; ++i) {
            port->pumpUntilIdle();
            if (condition())
                return true;
            port->waitForEvents(10);
        }
        return false;
    }

    // A pair of files made in the tree (original name, duplicate name),
    // stored with its selection mark.
    tvexopair* pairOf(const std::string& original, const std::string& duplicate, int similarity, bool selected)
    {
        tree.make(original);
        tree.make(duplicate);
        return resultfixtures::addPair(side(original), side(duplicate), similarity, selected);
    }
    // A path of the tree relative to its files, and the pairs so.
    std::string rel(const std::string& path) { return path.substr(tree.files().size() + 1); }
    std::vector<std::string> relPairs()
    {
        std::vector<std::string> out;
        for (const std::string& text : resultfixtures::pairTexts()) {
            const size_t bar = text.find('|');
            out.push_back(rel(text.substr(0, bar)) + "|" + rel(text.substr(bar + 1)));
        }
        return out;
    }
    // The tree's file at `relative` as a pair side, with a fixed size and time.
    resultfixtures::tside side(const std::string& relative)
    {
        resultfixtures::tside made { tree.path(relative) };
        made.width = 640;
        made.height = 480;
        return made;
    }

    testsupport::tempFolder config;
    testsupport::scopedEnv configHome { "XDG_CONFIG_HOME", (config.path() + "/config").c_str() };
    testsupport::scopedEnv dialogs { "KELM_FILE_DIALOGS", "scripted" };
    filetree::ttree tree;
    kelm::PlatformPort_Null* port { nullptr };
    tyarvcompareApp* app { nullptr };
    resultsMainWindow* window { nullptr };
    std::vector<std::string> asked;
    int answer { 1 };
};

} // namespace apptest
