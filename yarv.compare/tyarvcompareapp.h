#pragma once
// The program's application object: which window class stands behind each
// layout name, the two text values the layouts ask for ("appName",
// "versiontext"), the application commands that need the main window
// ("exportcsv", "imageExplorer"), and the theme, stored whenever it changes.
// One per process, made by the program's entry on the UI thread.

#include "kelm/window/application.h"
#include "zarn_common/twidestring.h"

class tmainwindow;

class tyarvcompareApp : public kelm::Application {
public:
    // `themeName`: the style name of the theme to start with.
    explicit tyarvcompareApp(const char* themeName);
    // Releases the program's settings record (nothing asks for it afterwards).
    ~tyarvcompareApp() override;

    // "versiontext" and "appName" (names compared exactly); empty otherwise.
    kelm::tAttrValue getResourceValue(const char* name, kelm::ResContext* context = nullptr) override;
    // "exportcsv" (p1: 0 pairs, 1 groups; not a number reads 0) and
    // "imageExplorer"; both count as handled without a main window.
    bool doCommand(kelm::View* sender, kelm::ResContext* context, const char* command, const char* arg1 = nullptr,
        const char* arg2 = nullptr, const char* arg3 = nullptr) override;
    // The window factory table (layoutWindowKind); null for a plain window.
    kelm::Window* onCreateWindow(const char* layout) override;
    void onThemeChanged(kelm::TAttrList* theme) override;

    // The program's name, with " V2.6" after it when asked.
    static TWideString getTitleText(bool withVersion);
    // vaxi/debug.txt existed under the data folder when the object was made.
    bool isDebug() const { return m_debug; }
    // The main window while it is open, else null.
    tmainwindow* mainWindow() const;

    // The window classes of the factory table.
    enum tWindowKind {
        WINDOW_PLAIN = 0,
        WINDOW_MAIN,
        WINDOW_SELECTION_ASSISTANT,
        WINDOW_GROUP_SELECTION_ASSISTANT,
        WINDOW_SETTINGS,
        WINDOW_IMAGE_EXPLORER,
    };
    // The class of the window made for a layout name (ignoring case; the
    // picture organiser answers with and without ".xml").
    static tWindowKind layoutWindowKind(const char* layout);

private:
    void openImageExplorer();

    bool m_debug { false };
};

// The running program's application object, or null.
tyarvcompareApp* yarvApp();
