/*
 * Plays scripted mouse messages into tmouse_model on a fake clock and checks what HandleEvent
 * consumes, which messages the model posts and how often it sleeps. The fixture's hooks write
 * posts and sleeps into two function-local lists, which SetUp empties, so the tests read the
 * model's output there. Advancing m_queue is what makes the model's timeouts fall due. A table of
 * gesture scripts runs through one parameterised test; two further tests look at the points the
 * messages carry and at a long press that follows a replayed press.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>
#include "fakeuiqueue.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/view/tmouse_model.h"

using kelm::tMouseModelEvent;
using kelm::tmouse_model;

namespace {

// A message as the poster received it. The window and view ids arrive as int and are stored
// unsigned, which lets the checks compare them with 7u and 42u.
struct tposted {
    uint32_t id;
    int64_t x, y;
    uint32_t winId, viewId;
};

std::vector<tposted>& posted()
{
    // Built on the first call and kept for the whole process. The poster lambda captures nothing
    // and reaches the list through this function.
    static std::vector<tposted> list;
    return list;
}

std::vector<int>& sleeps()
{
    static std::vector<int> list;
    return list;
}

// One step of a script: a left press, release or move at (x, y); a wait of
// x ms on the fake clock; posted message number x fed back to the model; or
// a check that x messages were posted so far.
struct tstep {
    char kind; // 'D' press, 'U' release, 'M' move, 'W' wait, 'F' feed back, 'C' count
    int x, y;
    // press, release, move: 1 consumed, 0 passed; feed back: the same, and
    // for 'F' y is the id the model leaves in the message
    int consumed;
};

// One script with its expected outcome. postedIds is compared whole, so order and repeats count;
// pauses is the number of sleep calls, not their length in ms.
struct tgestureCase {
    const char* name;
    float scale;
    bool doubleClick, drag;
    std::vector<tstep> steps;
    std::vector<uint32_t> postedIds;
    int penModeAfter;
    size_t pauses;
};

const int P = 1, N = 0;

// The waits and distances sit on both sides of the limits. At density 1 a drag starts at 116 and
// not at 115, a distance of 15; at density 1.5 the limit is 22.5, so 122 passes and 123 drags. In
// the replay case 100 + 198 = 298 ms after the first click nothing is posted, and 3 ms more bring
// the 1026: the time runs from the first click, not from the second press.
const tgestureCase kCases[] = {
    { "double click", 1, true, false,
      { { 'D', 100, 100, N }, { 'U', 100, 100, N }, { 'W', 80, 0, 0 }, { 'D', 140, 130, P }, { 'U', 140, 130, P },
        { 'F', 0, 1028, P } },
      { 1028, 519 }, 0, 0 },
    { "moves between the clicks are consumed", 1, true, false,
      { { 'D', 100, 100, N }, { 'U', 100, 100, N }, { 'M', 200, 200, P }, { 'D', 100, 100, P } },
      {}, 3, 0 },
    { "second press beyond T50 at density 1", 1, true, false,
      { { 'D', 100, 100, N }, { 'U', 100, 100, N }, { 'D', 160, 100, P }, { 'W', 400, 0, 0 } },
      {}, 0, 0 },
    { "the same press within T50 at density 1.5", 1.5f, true, false,
      { { 'D', 100, 100, N }, { 'U', 100, 100, N }, { 'D', 160, 100, P }, { 'U', 160, 100, P } },
      { 1028 }, 0, 0 },
    { "timeout replays the held press", 1, true, false,
      { { 'D', 100, 100, N }, { 'U', 100, 100, N }, { 'W', 100, 0, 0 }, { 'D', 104, 100, P }, { 'W', 198, 0, 0 },
        { 'C', 0, 0, 0 }, { 'W', 3, 0, 0 }, { 'C', 1, 0, 0 }, { 'F', 0, 516, N } },
      { 1026 }, 0, 1 },
    { "timeout after one click replays nothing", 1, true, false,
      { { 'D', 100, 100, N }, { 'U', 100, 100, N }, { 'W', 301, 0, 0 }, { 'D', 100, 100, N } },
      {}, 1, 0 },
    { "second press moved T15 in both axes is replayed", 1, true, false,
      { { 'D', 100, 100, N }, { 'U', 100, 100, N }, { 'D', 100, 100, P }, { 'M', 114, 130, N },
        { 'M', 115, 115, P } },
      { 1026 }, 0, 1 },
    { "drag on a move beyond T15 at density 1", 1, false, true,
      { { 'D', 100, 100, N }, { 'M', 115, 100, N }, { 'M', 116, 100, P }, { 'U', 116, 100, N } },
      { 1029 }, 0, 0 },
    { "no drag at 16 px at density 1.5", 1.5f, false, true,
      { { 'D', 100, 100, N }, { 'M', 116, 100, N }, { 'M', 122, 100, N }, { 'M', 123, 100, P } },
      { 1029 }, 0, 0 },
    { "drag after holding 500 ms", 1, false, true,
      { { 'D', 100, 100, N }, { 'W', 498, 0, 0 }, { 'C', 0, 0, 0 }, { 'W', 3, 0, 0 }, { 'C', 1, 0, 0 },
        { 'M', 110, 110, P }, { 'M', 120, 100, N },
        { 'U', 120, 100, N } },
      { 1029 }, 0, 0 },
    { "quick click on a scrollable view: release consumed", 1, false, true,
      { { 'D', 100, 100, N }, { 'U', 101, 100, P }, { 'W', 600, 0, 0 } },
      {}, 0, 0 },
    { "release beyond T15 while the drag is pending", 1, false, true,
      { { 'D', 100, 100, N }, { 'U', 100, 130, P } },
      { 1029 }, 0, 0 },
    { "everything off passes everything", 1, false, false,
      { { 'D', 100, 100, N }, { 'M', 300, 300, N }, { 'U', 100, 100, N }, { 'D', 100, 100, N },
        { 'W', 600, 0, 0 } },
      {}, 0, 0 },
    { "first-down move 20,3 without drag ends the attempt", 1, true, false,
      { { 'D', 100, 100, N }, { 'M', 120, 103, N }, { 'W', 400, 0, 0 } },
      {}, 0, 0 },
    { "first-down move 10,10 changes nothing", 1, true, false,
      { { 'D', 100, 100, N }, { 'M', 110, 110, N } },
      {}, 1, 0 },
};

// Puts the point into params 0 and 1. params[2] has the same value in every message, so the
// messages of a script differ in id and point alone.
tMouseModelEvent mouse(uint32_t id, int x, int y)
{
    tMouseModelEvent message;
    message.id = id;
    message.params[0] = x;
    message.params[1] = y;
    message.params[2] = 0x10;
    return message;
}

class MouseModelTest : public ::testing::Test {
protected:
    // The lists outlive a test, so they are emptied first; otherwise indexes such as posted()[0]
    // would find the messages of the test before.
    void SetUp() override
    {
        posted().clear();
        sleeps().clear();
        tmouse_model::setPoster([](const tMouseModelEvent& m, int windowId, int viewId) {
            posted().push_back({ m.id, m.params[0], m.params[1], static_cast<uint32_t>(windowId),
                                 static_cast<uint32_t>(viewId) });
            return 0;
        });
        // The pause is recorded instead of slept, so a replay costs no real time and can still be
        // counted.
        tmouse_model::setSleepForTesting([](int ms) { sleeps().push_back(ms); });
    }
    // The hooks and the display scale belong to the process, not to one model. A scale of 1.5 left
    // behind would stretch the distances of the next test.
    void TearDown() override
    {
        tmouse_model::setPoster(nullptr);
        tmouse_model::setSleepForTesting(nullptr);
        kelm::DisplayMetrics::setScaleForTesting(1);
    }

    // As a member it exists before SetUp and until after TearDown, so the fake clock is there for
    // the whole life of a test's model.
    kelmtest::fakeUiQueue m_queue;
};

class MouseModel : public MouseModelTest, public ::testing::WithParamInterface<tgestureCase> {};

} // namespace

TEST_P(MouseModel, FollowsTheTransitionTable)
{
    const tgestureCase& c = GetParam();
    kelm::DisplayMetrics::setScaleForTesting(c.scale);
    auto* model = new tmouse_model();
    model->setIds(7, 42);
    model->setDoubleClickEnabled(c.doubleClick);
    model->setDragEnabled(c.drag);
    int index = 0;
    for (const tstep& step : c.steps) {
        SCOPED_TRACE(testing::Message() << "step " << index++ << " " << step.kind << " " << step.x << "," << step.y);
        // Here x is a time in ms, and y and consumed are not looked at.
        if (step.kind == 'W') {
            m_queue.advance(step.x);
            continue;
        }
        if (step.kind == 'C') {
            EXPECT_EQ(posted().size(), static_cast<size_t>(step.x));
            continue;
        }
        if (step.kind == 'F') {
            // The index is checked with ASSERT because a script that posted too little would
            // otherwise read past the end of the list.
            ASSERT_LT(static_cast<size_t>(step.x), posted().size());
            const tposted& p = posted()[static_cast<size_t>(step.x)];
            tMouseModelEvent back = mouse(p.id, static_cast<int>(p.x), static_cast<int>(p.y));
            EXPECT_EQ(model->HandleEvent(back), step.consumed == P);
            // HandleEvent may rewrite the message it is given: a posted 1026 fed back must come
            // out as 516, an ordinary press, while a 1028 keeps its id.
            EXPECT_EQ(back.id, static_cast<uint32_t>(step.y));
            continue;
        }
        uint32_t id = step.kind == 'D' ? 516 : step.kind == 'U' ? 522 : 525;
        tMouseModelEvent message = mouse(id, step.x, step.y);
        EXPECT_EQ(model->HandleEvent(message), step.consumed == P);
    }
    std::vector<uint32_t> ids;
    for (const tposted& p : posted()) {
        ids.push_back(p.id);
        EXPECT_EQ(p.winId, 7u);
        EXPECT_EQ(p.viewId, 42u);
    }
    // Compared after the last step, so a message posted too often fails here even when the script
    // has no count step.
    EXPECT_EQ(ids, c.postedIds);
    EXPECT_EQ(model->penMode(), c.penModeAfter);
    EXPECT_EQ(sleeps().size(), c.pauses);
    delete model;
}

INSTANTIATE_TEST_SUITE_P(Gestures, MouseModel, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<tgestureCase>& info) {
                             // Test names may hold only letters, digits and underscores: "drag
                             // after holding 500 ms" becomes "drag_after_holding_500_ms". Two case
                             // names must still differ after this, as gtest refuses duplicates.
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });


// Neither drag nor double click is switched on here, so the test also relies on the settings a new
// model starts with.
TEST_F(MouseModelTest, PostedGesturesCarryTheirPoints)
{
    tmouse_model model;
    model.setIds(3, 9);
    tMouseModelEvent press = mouse(516, 40, 50);
    model.HandleEvent(press);
    // 40 px below the press, well over the 15 px limit at scale 1, so this one move starts the
    // drag.
    tMouseModelEvent far = mouse(525, 40, 90);
    EXPECT_TRUE(model.HandleEvent(far));
    tMouseModelEvent release = mouse(522, 41, 51);
    model.HandleEvent(release);
    tMouseModelEvent trigger = mouse(1028, 12, 34);
    trigger.params[3] = 77;
    EXPECT_TRUE(model.HandleEvent(trigger));
    EXPECT_TRUE(model.HandleEvent(trigger));
    ASSERT_EQ(posted().size(), 3u);
    // the drag at the press, not where the pointer went
    EXPECT_EQ(posted()[0].id, 1029u);
    EXPECT_EQ(posted()[0].x, 40);
    EXPECT_EQ(posted()[0].y, 50);
    // one 519 per 1028, with its point
    EXPECT_EQ(posted()[1].id, 519u);
    EXPECT_EQ(posted()[1].x, 12);
    EXPECT_EQ(posted()[2].y, 34);
}

// Two waits follow each other: 301 ms lets the double-click time of 300 ms run out, then 499 + 2 =
// 501 ms passes the 500 ms of the long press, counted from the replayed press.
TEST_F(MouseModelTest, AReplayedPressHeldLongGivesALongPress)
{
    tmouse_model model;
    model.setLongPressEnabled(true);
    tMouseModelEvent first = mouse(516, 10, 20);
    model.HandleEvent(first);
    tMouseModelEvent up = mouse(522, 10, 20);
    model.HandleEvent(up);
    tMouseModelEvent second = mouse(516, 12, 22);
    EXPECT_TRUE(model.HandleEvent(second));
    m_queue.advance(301);
    ASSERT_EQ(posted().size(), 1u);
    tMouseModelEvent replay = mouse(posted()[0].id, 12, 22);
    EXPECT_FALSE(model.HandleEvent(replay));
    EXPECT_EQ(replay.id, 516u);
    m_queue.advance(499);
    EXPECT_EQ(posted().size(), 1u);
    m_queue.advance(2);
    ASSERT_EQ(posted().size(), 2u);
    EXPECT_EQ(posted()[1].id, 1030u);
    // The gesture carries the first press's x of 10, though the second press and its replay were
    // at 12.
    EXPECT_EQ(posted()[1].x, 10);
    // a replayed release ends the press without another gesture
    tMouseModelEvent release = mouse(1027, 12, 22);
    EXPECT_FALSE(model.HandleEvent(release));
    EXPECT_EQ(release.id, 522u);
    // A timer still running after the release would post in this second.
    m_queue.advance(1000);
    EXPECT_EQ(posted().size(), 2u);
}

