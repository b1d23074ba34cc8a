#pragma once
// The file dialog when zenity is missing: a small window of the port's own
// with the path in an edit field, OK and Cancel. Enter is OK, Escape
// cancels; OK takes an existing folder (folder dialogs), an existing file
// (open) or a name in an existing folder (save; an existing file asks for a
// second OK when overwriting is to be confirmed). Other windows keep their
// events while it is open. UI thread only.

#include <string>

#include "kelm/core/rectint.h"
#include "kelm/platform/filedialogs.h"

typedef union _XEvent XEvent;

namespace kelm {

class BitmapPlatformDevice_X11;
class PlatformPort_X11;

class FallbackFileDialog : public PlatformFileDialogs {
public:
    explicit FallbackFileDialog(PlatformPort_X11* port) : m_port(port) {}
    bool run(const tFileDialogRequest& request, TWideString& chosen) override;

    // The window's X class (xdotool finds it by it).
    static const char* windowClass() { return "kelm-file-dialog"; }
    // Tests: every drawing is also written to this PNG (null: none).
    static void setSnapshotPath(const char* path);
    // Tests end a dialog nobody answers after this many milliseconds (0:
    // never, the default); it then counts as cancelled.
    static void setTimeoutMs(int ms);
    // Whether OK may end the dialog with that path; a refusal says why.
    static bool acceptable(const tFileDialogRequest& request, const TWideString& path, bool overwriteConfirmed,
                           std::u16string& refusal);

private:
    bool handle(XEvent& event);
    void onKey(XEvent& event);
    void press(bool ok);
    void draw();

    PlatformPort_X11* m_port { nullptr };
    const tFileDialogRequest* m_request { nullptr };
    unsigned long m_window { 0 };
    void* m_gc { nullptr };
    void* m_inputContext { nullptr };
    BitmapPlatformDevice_X11* m_device { nullptr };
    std::u16string m_text;
    std::u16string m_message;
    bool m_done { false };
    bool m_accepted { false };
    bool m_overwriteAsked { false };
};

} // namespace kelm
