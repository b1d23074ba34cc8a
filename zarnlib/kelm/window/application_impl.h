#pragma once
// The private part of the Application, shared by its sources
// (application.cpp, application_start.cpp). UI thread only.

#include <cstdint>
#include <vector>
#include "kelm/view/viewhooks.h"
#include "kelm/window/application.h"
#include "zarn_common/tansistring.h"

namespace kelm {

class Message;
class PlatformApplication;
class ResContext;
class tImage;
class Window;

// The theme a context gets when no other is named.
inline const char* const kDefaultThemeName = "@kelm:style/theme.default";

struct tapplicationimpl {
    struct tWindowEntry {
        int id { 0 };
        Window* window { nullptr };
    };

    explicit tapplicationimpl(Application* application) : owner(application) {}
    ~tapplicationimpl();
    tapplicationimpl(const tapplicationimpl&) = delete;
    tapplicationimpl& operator=(const tapplicationimpl&) = delete;

    Application* owner { nullptr };
    bool startWindowShown { false };
    TAnsiString startLayout;
    PlatformApplication* platformApplication { nullptr };   // owned
    int64_t mainWindowId { -1 };
    uint32_t postCounter { 0 };
    bool quitting { false };
    ResContext* resContext { nullptr };   // counted
    std::vector<tWindowEntry> windows;
    TAnsiString themeName;
    bool inProcessMessage { false };
    std::vector<Message*> pending;   // owned copies
    tImage* appIcon { nullptr };     // counted
    uint32_t iconResourceId { 0 };
    // The views' hooks found at start-up, given back at the end.
    ViewHooks savedHooks;
};

} // namespace kelm
