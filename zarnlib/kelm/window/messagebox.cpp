// The message box: button sets, delayed show, countdown, modal and non-modal
// shows, and the owner put back as it was.

#include "kelm/window/messagebox.h"

#include <cstring>
#include <string>
#include "kelm/core/timer.h"
#include "kelm/platform/platformwindow.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/viewtimer.h"
#include "kelm/window/application.h"
#include "kelm/window/window_impl.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tmonotonicclock.h"
#include "zarn_common/tnotifyimpl.h"

namespace kelm {

namespace {

const char* const kTag = "msgbox";
const char* const kForm = "@kelm:forms/messagebox.xml";

int64_t monotonicClock() { return zarn::monotonicMilliseconds(); }
// Shared by all boxes. The countdown reads time through it, so setClock can replace the time
// source; null brings the monotonic clock back.
TMessageBox::tclock s_clock = &monotonicClock; // UI thread only

// One entry per button slot, left unused as a null text with id 0. The id is what a press passes
// to endModal, so it belongs to the answer and not to the slot: cancel is 3 in whichever slot it
// stands.
struct tButtonSet {
    const char16_t* texts[3];
    int ids[3];
    int focus; // 1..3, 0 none
};

// Empty text: the button is hidden.
const tButtonSet& buttonSetOf(uint64_t flags)
{
    static const tButtonSet kOk { { u"确定", nullptr, nullptr }, { 1, 0, 0 }, 1 };
    static const tButtonSet kOkCancel { { u"确定", u"取消", nullptr }, { 1, 3, 0 }, 1 };
    static const tButtonSet kCancelRetryIgnore { { u"取消", u"重试", u"忽略" }, { 3, 4, 5 }, 2 };
    static const tButtonSet kYesNoCancel { { u"是", u"否", u"取消" }, { 1, 2, 3 }, 3 };
    static const tButtonSet kYesNo { { u"是", u"否", nullptr }, { 1, 2, 0 }, 1 };
    static const tButtonSet kRetryCancel { { u"重试", u"取消", nullptr }, { 4, 3, 0 }, 1 };
    static const tButtonSet kNone { { nullptr, nullptr, nullptr }, { 0, 0, 0 }, 0 };
    // Only the low four bits choose the set; 0 and 8 to 15 fall through to the single OK button.
    switch (flags & 0xF) {
    case 1: return kOkCancel;
    case 2:
    case 6: return kCancelRetryIgnore;
    case 3: return kYesNoCancel;
    case 4: return kYesNo;
    case 5: return kRetryCancel;
    case 7: return kNone;
    default: return kOk;
    }
}

void setShown(View* view, bool shown)
{
    if (view)
        view->setVisibility(shown ? VISIBILITY_SHOWN : VISIBILITY_HIDDEN);
}

View* findNamed(View* root, const char* name)
{
    // The quiet switch is shared by all lookups, so its former value is put back afterwards.
    const bool quiet = View::quietLookup();
    View::setQuietLookup(true);
    View* view = root->findViewByName(name, true);
    View::setQuietLookup(quiet);
    return view;
}

} // namespace

// State of the countdown, of the delayed show and of what a non-modal show did to the owner. Both
// timer callbacks capture the box, so its destructor has to delete this.
struct tmessageboxtimers {
    ViewTimer* countdown { nullptr };   // counted
    Timer* delayedShow { nullptr };     // counted
    TWideString savedCaption;
    int countdownButton { 0 };          // 0..2
    int countdownSeconds { 0 };
    int64_t countdownStart { 0 };
    bool ownerShaded { false };
    bool ownerDisabled { false };
    int64_t ownerId { -1 };

    ~tmessageboxtimers()
    {
        // Stopped before release: another holder might keep the timer alive, and its callback must
        // not reach a box that is gone.
        if (countdown) {
            countdown->stop();
            countdown->release();
        }
        if (delayedShow) {
            delayedShow->stop();
            delayedShow->release();
        }
    }
};

// Packs seconds into bits 23 to 29 and the button, counted from 0, into bits 20 to 22. Five
// seconds on button 2 add 0x2800000 + 0x100000 = 0x2900000 to kCountdown. Seconds keep seven bits,
// so 130 becomes 2; a button other than 2 or 3 means the first.
uint64_t TMessageBox::countdownFlags(int seconds, int button)
{
    const uint64_t which = button == 2 ? 1 : button == 3 ? 2 : 0;
    return kCountdown | (static_cast<uint64_t>(seconds & 0x7F) << 23) | (which << 20);
}

// Seconds go to bits 30 to 36, beyond 32 bits, hence the widening before the shift. The range is 0
// to 127.
uint64_t TMessageBox::delayFlags(int seconds)
{
    return kDelayed | (static_cast<uint64_t>(seconds & 0x7F) << 30);
}

void TMessageBox::setClock(tclock clock) { s_clock = clock ? clock : &monotonicClock; }

TMessageBox::TMessageBox() : Dialog(nullptr, KIND_DIALOG, nullptr)
{
    m_timers = new tmessageboxtimers();
    if (Application* application = Application::instance()) {
        // A box that is itself the main window must not become its own owner.
        if (Window* mainWindow = application->findMainWindow(); mainWindow && mainWindow != this) {
            m_window = mainWindow;
            m->ownerHandle = mainWindow->getPlatformHandle();
        }
        application->prepareResContext();
        impl()->setResContext(application->getResContext());
    }
    // Needs the resource context set above, and the lookups below need the loaded views. A name
    // missing from the form leaves a null member, which the later code tests for.
    load(kForm, getResContext());
    m_captionLabel = findNamed(this, "captionLabel");
    m_titleLabel = findNamed(this, "titlelabel");
    m_buttons[0] = findNamed(this, "btn1");
    m_buttons[1] = findNamed(this, "btn2");
    m_buttons[2] = findNamed(this, "btn3");
    m_separators[0] = findNamed(this, "vsep1");
    m_separators[1] = findNamed(this, "vsep2");
}

// A non-modal box reports here, when it is destroyed, and not at the click. The callback gets the
// button position 1 to 3, or 4 when none was pressed. It runs before the owner is restored and
// while m_timers still exists.
TMessageBox::~TMessageBox()
{
    if (!m_modal && m_callback) {
        tResultCallback callback = std::move(m_callback);
        callback(this, m_pressed > 0 ? m_pressed : 4);
    }
    restoreOwner();
    delete m_timers;
    m_timers = nullptr;
}

void TMessageBox::restoreOwner()
{
    // The owner is put back whenever the box changed it: shaded, disabled or both.
    if (m_modal || (!m_timers->ownerShaded && !m_timers->ownerDisabled))
        return;
    const bool shaded = m_timers->ownerShaded;
    // Cleared first, so a second call finds nothing to undo.
    m_timers->ownerShaded = false;
    m_timers->ownerDisabled = false;
    // Looked up by id because the owner may have been destroyed while the box was open.
    Window* owner = Application::findWindow2(m_timers->ownerId);
    if (!owner)
        return;
    if (shaded)
        owner->setIsDark(false);
    if (owner->getPlatformWindow())
        owner->getPlatformWindow()->setEnabled(true);
    owner->activedWindow();
}

void TMessageBox::setButtonTexts(const TWideStrings& texts) { m_buttonTexts = texts; }
int TMessageBox::getPressedButton() const { return m_pressed; }
View* TMessageBox::getButton(int index) const { return index >= 1 && index <= 3 ? m_buttons[index - 1] : nullptr; }
View* TMessageBox::getSeparator(int index) const
{
    return index >= 1 && index <= 2 ? m_separators[index - 1] : nullptr;
}
View* TMessageBox::getTitleLabel() const { return m_titleLabel; }
View* TMessageBox::getCaptionLabel() const { return m_captionLabel; }

// Fills the three slots from the chosen set. Custom texts replace the defaults slot by slot: one
// custom text with OK and Cancel renames the first button and leaves the second. They never reveal
// a button the set hides.
void TMessageBox::applyButtonSet(uint64_t flags)
{
    const tButtonSet& set = buttonSetOf(flags);
    int shown = 0;
    for (int i = 0; i < 3; ++i) {
        View* button = m_buttons[i];
        const bool visible = set.texts[i] != nullptr;
        shown += visible ? 1 : 0;
        if (!button)
            continue;
        if (visible) {
            button->setText(m_buttonTexts.count() > i ? m_buttonTexts[i] : TWideString(set.texts[i]));
            // The tag carries the result id; onBtnClick reads it back with getTag.
            button->setAttr("tag", std::to_string(set.ids[i]).c_str(), nullptr);
        }
        setShown(button, visible);
    }
    // Two buttons need the first separator, three need both.
    setShown(m_separators[0], shown >= 2);
    setShown(m_separators[1], shown >= 3);
    if ((flags & 0xF) == kButtonsNone) {
        setShown(findNamed(this, "hsep0"), false);
        setShown(findNamed(this, "btnPanel"), false);
    }
    if (set.focus > 0 && m_buttons[set.focus - 1])
        setFocusView(m_buttons[set.focus - 1]);
}

// Unpacks what countdownFlags packed: from 0x2900000, the shift by 23 gives 5 seconds and the
// shift by 20, masked to three bits, gives 1, the second button. Must run after applyButtonSet,
// because it saves the caption set there.
void TMessageBox::startCountdown(uint64_t flags)
{
    const int seconds = static_cast<int>((flags >> 23) & 0x7F);
    if (!(flags & kCountdown) || seconds == 0)
        return;
    const uint64_t which = (flags >> 20) & 0x7;
    m_timers->countdownButton = which == 1 ? 1 : which == 2 ? 2 : 0;
    m_timers->countdownSeconds = seconds;
    View* button = m_buttons[m_timers->countdownButton];
    // Each tick builds its text from this copy; appending to the current text would pile up the
    // numbers.
    m_timers->savedCaption = button ? button->getText() : TWideString();
    m_timers->countdownStart = s_clock();
    if (!m_timers->countdown) {
        m_timers->countdown = new ViewTimer(this, zarn::makeNotify<tTimerResult>([this]() {
            countdownTick();
            return m_timers->countdown && m_timers->countdown->isStopRequested() ? TIMER_END : TIMER_CONTINUE;
        }),
            1000, 0, 0, "msgbox.countdown");
        m_timers->countdown->addRef();
    }
    m_timers->countdown->start(1000, 0);
}

void TMessageBox::countdownTick()
{
    if (m_timers->countdownSeconds <= 0)
        return;
    View* button = m_buttons[m_timers->countdownButton];
    // Taken from the clock and not from counted ticks, so late ticks cause no drift. For 5
    // seconds, a tick at 2300 ms has 2 elapsed and shows 3; at 5000 ms nothing is left and the
    // button is pressed.
    const int64_t elapsed = (s_clock() - m_timers->countdownStart) / 1000;
    const int64_t left = m_timers->countdownSeconds - elapsed;
    if (left > 0) {
        if (button) {
            TWideString text = m_timers->savedCaption;
            text += u"(";
            TWideString number;
            number.fromUtf8(std::to_string(left).c_str());
            text += number;
            text += u")";
            button->setText(text);
        }
        return;
    }
    // Zero marks the countdown as done, so a further tick returns at the top.
    m_timers->countdownSeconds = 0;
    if (m_timers->countdown)
        m_timers->countdown->stop();
    // Goes through the same handler as a user's press, so the result id and closing are the same.
    if (button)
        onBtnClick(button, button->getName().c_str(), PointInt { 0, 0 }, 0, 0);
}

// Sets the texts, then takes one of three ways: a delayed show that returns 1 at once, a modal
// loop that answers its result, or a non-modal show that returns 1 and reports through the
// destructor.
int TMessageBox::show(const TWideString& text, uint64_t flags, tResultCallback callback, const TWideString& title)
{
    // Spans the whole call, as members are still read after the modal loop has returned.
    tViewHold hold(this);
    if (m_titleLabel)
        m_titleLabel->setText(title);
    if (m_captionLabel)
        m_captionLabel->setText(text);
    m_callback = std::move(callback);

    // A delay is ignored for modal boxes, whose caller waits for the result, and zero seconds
    // shows at once.
    if ((flags & kDelayed) && !(flags & kModal)) {
        const int seconds = static_cast<int>((flags >> 30) & 0x7F);
        MLOG(19, kTag, "TMessageBox::show:delay show seconds:%d", seconds);
        if (seconds != 0) {
            // A newer delayed show replaces one still waiting.
            if (m_timers->delayedShow) {
                m_timers->delayedShow->stop();
                m_timers->delayedShow->release();
            }
            // Without clearing this bit the timer's call to show would only start another delay.
            const uint64_t later = flags & ~static_cast<uint64_t>(kDelayed);
            // Text and title are captured by value, since the caller's strings may be gone when
            // the timer fires.
            m_timers->delayedShow = new Timer(zarn::makeNotify<tTimerResult>([this, text, title, later]() {
                if (m_timers->delayedShow)
                    m_timers->delayedShow->stop();
                tResultCallback copy = m_callback;
                show(text, later, std::move(copy), title);
                return TIMER_END;
            }),
                seconds * 1000, 0, 1, 0, "msgbox.delayshow");
            m_timers->delayedShow->addRef();
            return 1;
        }
    }

    applyButtonSet(flags);
    startCountdown(flags);

    if (flags & kModal) {
        // Set before the loop so that the destructor does not report a second time.
        m_modal = true;
        const int result = showModal(true);
        // The callback gets the button position, not the result id: Cancel beside OK gives 2 here,
        // while endModal was passed 3.
        if (m_callback)
            m_callback(this, m_pressed > 0 ? m_pressed : 4);
        return result;
    }
    m_modal = false;
    auto* owner = dynamic_cast<Window*>(m_window);
    if ((flags & (kShadeOwner | kDisableOwner)) && owner) {
        if ((flags & kDisableOwner) && owner->getPlatformWindow()) {
            owner->getPlatformWindow()->setEnabled(false);
            m_timers->ownerDisabled = true;
        }
        // Kept for restoreOwner, which undoes the two changes noted in the flags.
        m_timers->ownerId = owner->getId();
        if (flags & kShadeOwner) {
            owner->setIsDark(true);
            m_timers->ownerShaded = true;
        }
    }
    Window::show();
    return 1;
}

// Matches the click to a button by name, then ends the box with the id from that button's tag. A
// name that matches none leaves m_pressed at -1 and the box open.
bool TMessageBox::onBtnClick(View* view, const char* name, const PointInt& point, int64_t auxValue,
    uint32_t keyFlags)
{
    (void)view;
    (void)point;
    (void)auxValue;
    (void)keyFlags;
    m_pressed = -1;
    int resultId = 0;
    for (int i = 0; i < 3; ++i) {
        View* button = m_buttons[i];
        if (button && name && std::strcmp(name, button->getName().c_str()) == 0) {
            m_pressed = i + 1;
            resultId = button->getTag();
            break;
        }
    }
    if (m_pressed < 0)
        return true;
    // The countdown ends before the box does, so it cannot press a button after the user has.
    if (m_timers->countdown)
        m_timers->countdown->stop();
    m_timers->countdownSeconds = 0;
    endModal(resultId);
    return true;
}

// Closing is always allowed, but a waiting delayed show is stopped first, or the box would come up
// again.
bool TMessageBox::canClose()
{
    if (m_timers->delayedShow)
        m_timers->delayedShow->stop();
    return true;
}

int showOkMessageBox(const TWideString& text, const TWideString& title)
{
    // The hold keeps the new box alive until show has returned its result.
    auto* box = new TMessageBox();
    tViewHold hold(box);
    return box->show(text, TMessageBox::kModal | TMessageBox::kButtonsOk, nullptr, title);
}

int showMessageBox(const TWideString& text, TMessageBox::tResultCallback callback)
{
    auto* box = new TMessageBox();
    tViewHold hold(box);
    // The callback runs inside show, before this returns the modal result.
    return box->show(text, TMessageBox::kModal | TMessageBox::kButtonsOkCancel, std::move(callback), TWideString());
}

int showMessageBoxLines(const TWideString& text, const TWideString& title, const TWideStrings& buttonTexts)
{
    auto* box = new TMessageBox();
    tViewHold hold(box);
    if (buttonTexts.count() > 0)
        box->setButtonTexts(buttonTexts);
    // The low four bits are 0, which picks the single OK button, so only the first of buttonTexts
    // can appear.
    return box->show(text, 0x10, nullptr, title);
}

} // namespace kelm
