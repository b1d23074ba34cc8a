// The video decoder lanes under many parallel callers: the counted lane never
// runs more than max(1, processors - 1) decodes at once, the exclusive lane
// one at a time, and the two do not wait for each other.

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include "vexolib/thumbs/vexothumbseams.h"
#include "vexolib/thumbs/vexovideoframe.h"

namespace {

struct tlanecounter {
    std::atomic<int> running { 0 };
    std::atomic<int> peak { 0 };
    std::atomic<int> calls { 0 };

    void enter()
    {
        int now = ++running;
        int seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        ++calls;
    }
    void leave() { --running; }
    void reset()
    {
        running = 0;
        peak = 0;
        calls = 0;
    }
};

tlanecounter s_counted, s_exclusive;

// Exclusive grabs are told apart by their position.
const int kExclusivePosition = 777;

int slowGrab(const char*, int positionMs, cv::Mat& frame)
{
    tlanecounter& counter = positionMs == kExclusivePosition ? s_exclusive : s_counted;
    counter.enter();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frame = cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(1));
    counter.leave();
    return 0;
}

void runCallers(int callers, bool exclusive, int rounds)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures { 0 };
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&failures, exclusive, rounds] {
            for (int round = 0; round < rounds; ++round) {
                cv::Mat frame;
                if (vexo_readVideoFrameFromCV(u"/lane/clip.mp4", false, exclusive ? kExclusivePosition : 500, frame,
                                              exclusive) != 0)
                    ++failures;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}

class DecoderLanes : public ::testing::Test {
protected:
    // The counts start at 0 for every test, so the tests run in any order
    // and again (--gtest_repeat) in one process.
    void SetUp() override
    {
        s_counted.reset();
        s_exclusive.reset();
        vexo_setVideoFrameGrabStep(slowGrab);
    }
    void TearDown() override { vexo_setVideoFrameGrabStep(nullptr); }
};

TEST_F(DecoderLanes, CountedLaneNeverExceedsItsLimit)
{
    int limit = videoDecoderLimit();
    ASSERT_GE(limit, 1);
    runCallers(3 * limit, false, 4);
    EXPECT_EQ(s_counted.calls, 3 * limit * 4);
    EXPECT_LE(s_counted.peak, limit);
    EXPECT_GE(s_counted.peak, 1);
    tautolock lock(g_converter_lock);
    EXPECT_EQ(g_converter_count, 0);
}

TEST_F(DecoderLanes, ExclusiveLaneSerialisesBesideTheCountedOne)
{
    int limit = videoDecoderLimit();
    std::thread counted([limit] { runCallers(3 * limit, false, 4); });
    runCallers(3 * limit, true, 2);
    counted.join();
    EXPECT_EQ(s_exclusive.calls, 3 * limit * 2);
    EXPECT_EQ(s_exclusive.peak, 1);
    EXPECT_LE(s_counted.peak, limit);
}

TEST_F(DecoderLanes, InterlacedVideosAreSoughtToHalfThePosition)
{
    struct tcase {
        int position, sought;
    } cases[] = { { 500, 250 }, { 501, 250 }, { 0, 0 } };
    static std::atomic<int> s_sought { -1 };
    vexo_setVideoFrameGrabStep([](const char*, int positionMs, cv::Mat& frame) {
        s_sought = positionMs;
        frame = cv::Mat(2, 2, CV_8UC3);
        return 0;
    });
    for (const tcase& c : cases) {
        cv::Mat frame;
        EXPECT_EQ(vexo_readVideoFrameFromCV(u"/lane/i.mp4", true, c.position, frame, false), 0);
        EXPECT_EQ(s_sought, c.sought) << c.position;
    }
}

} // namespace
