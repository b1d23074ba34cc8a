#pragma once
// Drag and drop between X clients (XDND, version 5): every top-level window
// of the port is a drop target for text/uri-list, and the port can be the
// dragging side (PlatformPort::beginDragFiles). A private target
// "kelm.ProcessID" carries the dragging process's id; when it is this
// process, the drop hands the drag's own pointer (sourceData) to the window.
// UI thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kelm/core/pointint.h"
#include "kelm/platform/platformdragparams.h"
#include "kelm/platform/platformdropfiles.h"
#include "zarn_common/twidestring.h"

typedef union _XEvent XEvent;

namespace kelm {

class PlatformPort_X11;
class PlatformWindow_X11;

// The paths of one drop, valid while the drop callback runs.
class PlatformDropFiles_X11 : public PlatformDropFiles {
public:
    explicit PlatformDropFiles_X11(std::vector<TWideString> paths) : m_paths(std::move(paths)) {}
    int getCount() override { return static_cast<int>(m_paths.size()); }
    // Null outside 0 .. count - 1.
    const char16_t* getFile(int index) override;

private:
    std::vector<TWideString> m_paths;
};

class PlatformDragParams_X11 : public PlatformDragParams {
public:
    uint32_t setEffect(bool copy, bool move, bool link) override;
    uint32_t getEffect() const { return m_effect; }

private:
    uint32_t m_effect { 7 }; // copy, move and link
};

// What a target window knows of the drag over it.
struct tXdndDrop {
    unsigned long source { 0 };     // the dragging side's window
    bool offersUriList { false };
    bool offersProcessId { false };
    void* sourceData { nullptr };   // only when the drag is this process's own
    bool accepted { false };
    uint32_t effect { 0 };          // 1 copy, 2 move, 4 link
    unsigned long action { 0 };     // the XDND action answered
    PointInt point;                 // client pixels
    uint32_t modifiers { 0 };
    bool dropping { false };
};

// One thing the dragging side offers: a MIME type (or the private target)
// and its bytes.
struct tDragItem {
    std::string target;
    std::string data;
};

// The dragging side of one drag: owns XdndSelection through a window of its
// own, follows the pointer (grabbed on the root) with Enter, Position and
// Leave to the XDND-aware window under it, drops on the button's release and
// serves the data until the target finishes; Escape (the keyboard is
// grabbed too) gives the drag up with a Leave. Other events keep going to the
// port meanwhile, so this process's own windows take part as targets.
class tXdndSource {
public:
    tXdndSource(PlatformPort_X11* port, std::vector<tDragItem> items, void* sourceData);
    ~tXdndSource();
    // The modal drag; true when a target took the drop.
    bool run();
    bool wasCancelled() const { return m_cancelled; }
    void* getSourceData() const { return m_sourceData; }
    unsigned long getWindow() const { return m_window; }
    // Gives up on a drag without any button after this many milliseconds.
    static void setStartTimeoutMs(int ms);

private:
    bool handle(XEvent& event);
    void moveTo(int rootX, int rootY, unsigned long time);
    unsigned long targetAt(int rootX, int rootY, int& version);
    void sendEnter();
    void sendPosition();
    void sendLeave();
    void sendDrop(unsigned long time);
    void send(unsigned long target, const char* type, long l1, long l2, long l3, long l4);
    void answerRequest(XEvent& event);

    PlatformPort_X11* m_port { nullptr };
    std::vector<tDragItem> m_items;
    void* m_sourceData { nullptr };
    unsigned long m_window { 0 };
    unsigned long m_target { 0 };
    int m_targetVersion { 0 };
    bool m_awaitingStatus { false };
    bool m_positionPending { false };
    bool m_accepted { false };
    bool m_buttonSeen { false };
    bool m_dropped { false };
    bool m_finished { false };
    bool m_finishedAccepted { false };
    bool m_done { false };
    bool m_cancelled { false }; // Escape
    PointInt m_pointer;
    unsigned long m_time { 0 };
};

} // namespace kelm
