#pragma once
// The framework's message box: a dialog from the built-in form
// "@kelm:forms/messagebox.xml", owned by the main window, with a title, a
// text and up to three buttons. Shown modal or not, optionally after a delay
// and optionally pressing a button by itself after a countdown; the pressed
// button comes back as the show's answer and through a callback. UI thread
// only.
//
// Show flags, by bit field:
//   0-3     the button set (kButtons... below)
//   0x1000  modal
//   0x2000  countdown: bits 23-29 the seconds, bits 20-22 the button
//           (1 the second, 2 the third, else the first)
//   0x4000  non-modal only: shade the owner while the box lives
//   0x8000  non-modal only: disable the owner while the box lives
//   0x10000 non-modal only: show after bits 30-36 seconds

#include <cstdint>
#include <functional>
#include "kelm/window/dialog.h"
#include "zarn_common/twidestring.h"
#include "zarn_common/twidestrings.h"

namespace kelm {

struct tmessageboxtimers;

class TMessageBox : public Dialog {
public:
    // (the box, the pressed button 1..3, or 4 when none was pressed)
    using tResultCallback = std::function<void(View* box, int64_t button)>;

    enum : uint64_t {
        kButtonsOk = 0,
        kButtonsOkCancel = 1,
        kButtonsCancelRetryIgnore = 2,
        kButtonsYesNoCancel = 3,
        kButtonsYesNo = 4,
        kButtonsRetryCancel = 5,
        kButtonsNone = 7,
        kModal = 0x1000,
        kCountdown = 0x2000,
        kShadeOwner = 0x4000,
        kDisableOwner = 0x8000,
        kDelayed = 0x10000,
    };
    // The countdown field of the flags: seconds, pressing button 1..3.
    static uint64_t countdownFlags(int seconds, int button);
    // The delay field of the flags (with kDelayed).
    static uint64_t delayFlags(int seconds);

    TMessageBox();
    ~TMessageBox() override;

    using Window::show;
    // Shows the text under the title with the flags' buttons. Modal: the
    // result id of the pressed button (the window's modal result, 0, when it
    // was closed without one); else 1.
    int show(const TWideString& text, uint64_t flags, tResultCallback callback, const TWideString& title);
    // Texts that replace the defaults of the first, second and third button.
    void setButtonTexts(const TWideStrings& texts);

    bool onBtnClick(View* view, const char* name, const PointInt& point, int64_t auxValue,
        uint32_t keyFlags) override;
    // Stops a delayed show first; true.
    bool canClose() override;

    // 1..3 for the pressed button, -1 while none was.
    int getPressedButton() const;
    // Button 1..3, separator 1..2, or null.
    View* getButton(int index) const;
    View* getSeparator(int index) const;
    View* getTitleLabel() const;
    View* getCaptionLabel() const;
    // One countdown step now (the timer runs it every second).
    void countdownTick();

    // Milliseconds on a monotonic clock for the countdown; tests give their own.
    using tclock = int64_t (*)();
    static void setClock(tclock clock);

private:
    void applyButtonSet(uint64_t flags);
    void startCountdown(uint64_t flags);
    void restoreOwner();

    View* m_captionLabel { nullptr };
    View* m_titleLabel { nullptr };
    View* m_buttons[3] { nullptr, nullptr, nullptr };
    View* m_separators[2] { nullptr, nullptr };
    TWideStrings m_buttonTexts;
    tResultCallback m_callback;
    int m_pressed { -1 };
    bool m_modal { false };
    tmessageboxtimers* m_timers { nullptr };
};

// A modal box with one "确定" button; the show's answer (1 for the button).
int showOkMessageBox(const TWideString& text, const TWideString& title);
// A modal box with "确定" and "取消" and no title; 1 for "确定".
int showMessageBox(const TWideString& text, TMessageBox::tResultCallback callback);
// A non-modal box with one button whose texts the list gives.
int showMessageBoxLines(const TWideString& text, const TWideString& title, const TWideStrings& buttonTexts);

} // namespace kelm
