// The message box on the null port with the real built-in package: button
// sets, answers and callbacks, custom texts, the countdown, the delay, and
// the owner put back as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "kelm/platform/platformwindow.h"
#include "kelm/window/messagebox.h"
#include "windowfixture.h"

using namespace kelm;

namespace windowtest {

namespace {

// Time for the countdown test, in milliseconds: steps of 1000 lower the shown number by one. It
// sits outside the fixture because the clock is handed over as a plain function.
int64_t g_now = 0;
int64_t manualClock() { return g_now; }

std::u16string textOf(View* view) { return view ? std::u16string(view->getText().c_str()) : u"<none>"; }

bool shown(View* view) { return view && view->getVisibility() == VISIBILITY_SHOWN; }

class messageBoxTest : public windowTest {
protected:
    void SetUp() override
    {
        windowTest::SetUp();
        showWindow(800, 600);
    }
    // The clock is reset so that later tests don't run on the frozen one, and queued work is
    // pumped while the base fixture's port and windows still exist.
    void TearDown() override
    {
        TMessageBox::setClock(nullptr);
        port->pumpUntilIdle();
        windowTest::TearDown();
    }
    PlatformWindow_Null* ownerWindow() { return platformWindow(); }
    // Runs on the next turn of whatever loop runs then (the box's own).
    void later(std::function<void()> job) { win->postRunnable(std::move(job), "test.later"); }
};

} // namespace

TEST_F(messageBoxTest, theButtonSetsShowTheirButtonsSeparatorsAndFocus)
{
    // Ids name the answer, not the position: 取消 is 3 whether it stands first, second or third.
    // focus counts buttons from 1, and a separator shows between each two visible buttons, so
    // three buttons have two. Values 8 and 15 fall back to the single 确定 button, 6 looks like 2,
    // and 7 has no buttons.
    struct setCase {
        uint64_t set;
        const char16_t* texts[3];  // null: hidden
        int ids[3];
        int focus;                 // 0: none
        int separators;            // shown
    } cases[] = {
        { 0, { u"确定", nullptr, nullptr }, { 1, 0, 0 }, 1, 0 },
        { 1, { u"确定", u"取消", nullptr }, { 1, 3, 0 }, 1, 1 },
        { 2, { u"取消", u"重试", u"忽略" }, { 3, 4, 5 }, 2, 2 },
        { 3, { u"是", u"否", u"取消" }, { 1, 2, 3 }, 3, 2 },
        { 4, { u"是", u"否", nullptr }, { 1, 2, 0 }, 1, 1 },
        { 5, { u"重试", u"取消", nullptr }, { 4, 3, 0 }, 1, 1 },
        { 6, { u"取消", u"重试", u"忽略" }, { 3, 4, 5 }, 2, 2 },
        { 7, { nullptr, nullptr, nullptr }, { 0, 0, 0 }, 0, 0 },
        { 8, { u"确定", nullptr, nullptr }, { 1, 0, 0 }, 1, 0 },
        { 15, { u"确定", nullptr, nullptr }, { 1, 0, 0 }, 1, 0 },
    };
    for (const setCase& c : cases) {
        SCOPED_TRACE(c.set);
        auto* box = new TMessageBox();
        box->addRef();
        // Without the modal flag show returns 1 at once instead of waiting for an answer, so the
        // checks below look at an open box.
        EXPECT_EQ(box->show(u"正文", c.set, nullptr, u"标题"), 1);
        EXPECT_EQ(textOf(box->getTitleLabel()), u"标题");
        EXPECT_EQ(textOf(box->getCaptionLabel()), u"正文");
        for (int i = 0; i < 3; ++i) {
            View* button = box->getButton(i + 1);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(shown(button), c.texts[i] != nullptr) << i;
            if (c.texts[i]) {
                EXPECT_EQ(textOf(button), c.texts[i]);
                EXPECT_EQ(button->getTag(), c.ids[i]);
            }
        }
        EXPECT_EQ((shown(box->getSeparator(1)) ? 1 : 0) + (shown(box->getSeparator(2)) ? 1 : 0), c.separators);
        EXPECT_EQ(box->getFocusView(), c.focus ? box->getButton(c.focus) : nullptr);
        View* panel = box->findViewByName("btnPanel", true);
        ASSERT_NE(panel, nullptr);
        // Set 7 hides the whole button panel and the line hsep0 with it, not just the three
        // buttons.
        EXPECT_EQ(shown(panel), c.set != 7);
        EXPECT_EQ(shown(box->findViewByName("hsep0", true)), c.set != 7);
        box->close(true);
        box->release();
        port->pumpUntilIdle();
    }
}

TEST_F(messageBoxTest, pressingNoInAYesNoCancelBoxAnswersTwo)
{
    auto* box = new TMessageBox();
    box->addRef();
    std::vector<int64_t> reported;
    View* focusAtShow = nullptr;
    // Must be posted before show, which doesn't return until the box is answered; the job then
    // runs inside the box's own loop.
    later([&]() {
        focusAtShow = box->getFocusView();
        box->onBtnClick(box->getButton(2), "btn2", PointInt { 0, 0 }, 0, 0);
    });
    // The low digit 3 picks yes, no and cancel, and 0x1000 makes show wait. The second button has
    // id 2, which comes back both as the result and, once, through the callback.
    EXPECT_EQ(box->show(u"保存吗？", 0x1003, [&](View*, int64_t button) { reported.push_back(button); }, u""), 2);
    EXPECT_EQ(focusAtShow, box->getButton(3));
    EXPECT_EQ(reported, std::vector<int64_t>({ 2 }));
    EXPECT_EQ(box->getPressedButton(), 2);
    box->release();
}

TEST_F(messageBoxTest, customTextsReplaceTheFirstButtons)
{
    auto* box = new TMessageBox();
    box->addRef();
    TWideStrings texts;
    texts.add(u"再来");
    texts.add(u"算了");
    box->setButtonTexts(texts);
    std::u16string first;
    std::u16string third;
    later([&]() {
        first = textOf(box->getButton(1)) + u"|" + textOf(box->getButton(2));
        third = textOf(box->getButton(3));
        box->onBtnClick(box->getButton(1), "btn1", PointInt { 0, 0 }, 0, 0);
    });
    // Two texts replace the first two labels, and the third button keeps its own. Ids don't change
    // with the text: the first button of set 2 still answers 3.
    EXPECT_EQ(box->show(u"出错了", 0x1002, nullptr, u""), 3);
    EXPECT_EQ(first, u"再来|算了");
    EXPECT_EQ(third, u"忽略");
    box->release();
}

TEST_F(messageBoxTest, aCountdownShowsTheSecondsLeftAndPressesItsButton)
{
    TMessageBox::setClock(&manualClock);
    g_now = 100000;
    auto* box = new TMessageBox();
    box->addRef();
    std::vector<std::u16string> seen;
    // The count starts at 100000 with five seconds. At 101000 the label shows 4, at 102000 it
    // shows 3, and at 105000 nothing is left, so the tick presses button 1. That last tick is what
    // lets show return.
    later([&]() {
        g_now += 1000;
        box->countdownTick();
        seen.push_back(textOf(box->getButton(1)));
        g_now += 1000;
        box->countdownTick();
        seen.push_back(textOf(box->getButton(1)));
        g_now += 3000;
        box->countdownTick();
    });
    int64_t reported = 0;
    const uint64_t flags = TMessageBox::kModal | TMessageBox::countdownFlags(5, 1);
    EXPECT_EQ(box->show(u"即将继续", flags, [&](View*, int64_t button) { reported = button; }, u""), 1);
    EXPECT_EQ(seen, std::vector<std::u16string>({ u"确定(4)", u"确定(3)" }));
    EXPECT_EQ(reported, 1);
    box->release();
}

TEST_F(messageBoxTest, aDelayedBoxWaitsUnlessItIsModal)
{
    auto* delayed = new TMessageBox();
    delayed->addRef();
    EXPECT_EQ(delayed->show(u"稍后", TMessageBox::delayFlags(3), nullptr, u""), 1);
    // No platform window exists yet, although show has already returned 1. Closing now, before the
    // delay is over, has to work as well.
    EXPECT_EQ(delayed->getPlatformHandle(), 0u);
    delayed->close(true);
    delayed->release();

    auto* modal = new TMessageBox();
    modal->addRef();
    bool visible = false;
    later([&]() {
        // A modal box ignores the delay: its window is already there on the first turn of its
        // loop.
        visible = modal->getPlatformHandle() != 0;
        modal->onBtnClick(modal->getButton(1), "btn1", PointInt { 0, 0 }, 0, 0);
    });
    EXPECT_EQ(modal->show(u"马上", TMessageBox::kModal | TMessageBox::delayFlags(3), nullptr, u""), 1);
    EXPECT_TRUE(visible);
    modal->release();
}

TEST_F(messageBoxTest, aBoxWithoutButtonsEndsOnlyByClosingAndReportsFour)
{
    auto* box = new TMessageBox();
    box->addRef();
    later([&]() { box->close(); });
    int64_t reported = 0;
    // Closing without an answer gives two different values: show returns 0 while the callback
    // receives 4.
    EXPECT_EQ(box->show(u"请稍候", TMessageBox::kModal | TMessageBox::kButtonsNone,
                  [&](View*, int64_t button) { reported = button; }, u""),
        0);
    EXPECT_EQ(reported, 4);
    box->release();
}

TEST_F(messageBoxTest, theOkBoxDisablesAndShadesItsOwnerUntilPressed)
{
    bool disabled = false;
    bool dark = false;
    // The owner's state is sampled while the box is open, since it is restored by the time
    // showOkMessageBox returns. That function doesn't hand out its box, so the job searches the
    // application's windows for it.
    later([&]() {
        disabled = !ownerWindow()->isEnabled();
        dark = win->isDark();
        for (int i = 0; i < app->windowCount(); ++i) {
            if (auto* box = dynamic_cast<TMessageBox*>(app->windowAt(i)))
                box->onBtnClick(box->getButton(1), "btn1", PointInt { 0, 0 }, 0, 0);
        }
    });
    EXPECT_EQ(showOkMessageBox(u"完成", u""), 1);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(dark);
    EXPECT_TRUE(ownerWindow()->isEnabled());
    EXPECT_FALSE(win->isDark());
}

TEST_F(messageBoxTest, aNonModalBoxPutsItsOwnerBackWhenItGoes)
{
    struct ownerCase {
        uint64_t flags;
        bool shaded;
        bool disabled;
    } cases[] = {
        { TMessageBox::kShadeOwner, true, false },
        { TMessageBox::kDisableOwner, false, true },
        { TMessageBox::kShadeOwner | TMessageBox::kDisableOwner, true, true },
    };
    for (const ownerCase& c : cases) {
        SCOPED_TRACE(c.flags);
        // Not held by the test, so the pointer isn't used again once the press has been pumped.
        auto* box = new TMessageBox();
        int64_t reported = 0;
        box->show(u"提示", c.flags, [&](View*, int64_t button) { reported = button; }, u"");
        EXPECT_EQ(win->isDark(), c.shaded);
        EXPECT_EQ(ownerWindow()->isEnabled(), !c.disabled);
        // Taken after show, so the larger count at the end can only come from the box going away.
        // The owner is activated again in all three rows, even where it was never disabled.
        const int activated = ownerWindow()->getActivateCount();
        box->onBtnClick(box->getButton(1), "btn1", PointInt { 0, 0 }, 0, 0);
        port->pumpUntilIdle();
        EXPECT_EQ(reported, 1);
        EXPECT_FALSE(win->isDark());
        EXPECT_TRUE(ownerWindow()->isEnabled());
        EXPECT_GT(ownerWindow()->getActivateCount(), activated);
    }
}

TEST_F(messageBoxTest, aNonModalBoxWhoseOwnerWentFirstLeavesItAlone)
{
    auto* box = new TMessageBox();
    // The box is closed from elsewhere in this test; the reference keeps it valid for the release
    // at the end.
    box->addRef();
    box->show(u"提示", TMessageBox::kShadeOwner, nullptr, u"");
    EXPECT_TRUE(win->isDark());
    // The main window's end quits the application, which closes the box.
    closeWindow();
    port->pumpUntilIdle();
    EXPECT_TRUE(app->isQuitting());
    box->release();
}

} // namespace windowtest
