#pragma once
// The program's message boxes. Every window of the program asks through
// these two functions: the framework's modal TMessageBox over the main
// window, or the scripted answerer that tests put in its place.

#include <functional>

namespace kelm {
class Window;
}

// A message box with an OK button; the answer is 1 once it is closed.
int showOkMessageBox(kelm::Window* owner, const char16_t* text, const char16_t* caption);
// A confirmation with OK and Cancel: 1 for OK, anything else for no.
int showOkCancelMessageBox(kelm::Window* owner, const char16_t* text, const char16_t* caption);

// What a message box was asked, for the answerer.
struct tmessageboxrequest {
    kelm::Window* owner { nullptr };
    const char16_t* text { nullptr };
    const char16_t* caption { nullptr };
    bool withCancel { false };
};
using tmessageboxanswerer = std::function<int(const tmessageboxrequest& request)>;
// Replaces the boxes by `answerer` (empty: the real boxes again); answers the
// one it replaced.
tmessageboxanswerer setMessageBoxAnswerer(tmessageboxanswerer answerer);
