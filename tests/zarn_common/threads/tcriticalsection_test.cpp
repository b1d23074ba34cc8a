/*
 * These tests check that a critical section knows which thread holds it, across re-entry and when
 * it passes from one thread to another. The question is put both by the holder and by other
 * threads, which are joined before their answers are used. The last test reads the captured log to
 * see when the held assertion reports.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include "support/logcapture.h"
#include "threadtestutil.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tautolock.h"

namespace {

// What another thread sees of a section while it is asked from there.
bool heldOnOtherThread(tcriticalsection& cs)
{
    // Starts as true, so an answer that was never written would fail the callers' checks. The join
    // makes the plain bool readable here.
    bool held = true;
    std::thread([&] { held = cs.heldByCurrentThread(); }).join();
    return held;
}

TEST(CriticalSectionOwner, OnlyTheHoldingThreadSeesItselfAsOwnerThroughReentry)
{
    tcriticalsection cs;
    EXPECT_FALSE(cs.heldByCurrentThread());
    cs.enter();
    EXPECT_TRUE(cs.heldByCurrentThread());
    EXPECT_FALSE(heldOnOtherThread(cs));
    {
        tautolock again(cs);
        EXPECT_TRUE(cs.heldByCurrentThread());
    }
    // Leaving the inner entry keeps the outer one.
    EXPECT_TRUE(cs.heldByCurrentThread());
    cs.leave();
    EXPECT_FALSE(cs.heldByCurrentThread());
    EXPECT_FALSE(heldOnOtherThread(cs));
}

TEST(CriticalSectionOwner, OwnershipPassesBetweenThreads)
{
    tcriticalsection cs;
    std::atomic<bool> taken { false }, release { false };
    std::atomic<bool> ownerSawItself { false };
    std::thread owner([&] {
        tautolock guard(cs);
        ownerSawItself = cs.heldByCurrentThread();
        taken = true;
        // The guard keeps the section held until the main thread has made its checks.
        threadtest::waitUntil([&] { return release.load(); });
    });
    ASSERT_TRUE(threadtest::waitUntil([&] { return taken.load(); }));
    EXPECT_TRUE(ownerSawItself);
    EXPECT_FALSE(cs.heldByCurrentThread());
    EXPECT_FALSE(cs.tryEnter());
    release = true;
    // Joining makes sure the guard has left the section; the release flag alone would not.
    owner.join();
    ASSERT_TRUE(cs.tryEnter());
    EXPECT_TRUE(cs.heldByCurrentThread());
    cs.leave();
    EXPECT_FALSE(cs.heldByCurrentThread());
}

TEST(CriticalSectionOwner, HeldAssertLogsOnlyWithoutTheLock)
{
    testsupport::logCapture log("tcriticalsection_held");
    tcriticalsection cs;
    {
        tautolock guard(cs);
        ZASSERT_HELD(cs);
    }
    EXPECT_FALSE(log.contains("lock not held")) << log.text();
    std::thread([&] {
        tautolock guard(cs);
        // The section is held here, but by the outer thread. The inner thread must still be
        // reported, as the assertion asks about the calling thread.
        std::thread([&] { ZASSERT_HELD(cs); }).join();
    }).join();
    EXPECT_TRUE(log.contains("lock not held: cs")) << log.text();
}

} // namespace
