// A search whose worker thread cannot be started ends at once: the start
// answers false, no worker is left waiting, and the next search runs. A search
// stopped before its workers began still reports its end.

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unistd.h>
#include "tests/vexolib/cachefixtures.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/vexokelmadapter.h"
#include "vexolib/vexolib.h"

using namespace cachefixtures;

namespace {

// Starts searches through a replaceable step that the search calls for each worker, so that a
// start can fail or a stop can come before the work begins. The search reports to onProgress,
// which raises s_finished under s_mutex and wakes the waiting test. The tests share these
// variables, so the flag is lowered before a search whose end is awaited, and workers must be gone
// before finalized is called.
std::atomic<int> s_starts { 0 };

// The second worker's thread cannot be made.
bool secondStartFails(findimages_thread* worker)
{
    if (++s_starts == 2)
        return false;
    return bool(worker->start());
}

// The stop arrives before any worker has looked at its request.
bool stoppedBeforeItBegins(findimages_thread* worker)
{
    worker->setfinding(findimages_thread::fsEndRequested);
    return bool(worker->start());
}

std::mutex s_mutex;
std::condition_variable s_changed;
bool s_finished = false;

void onProgress(tvexostatus* status, tsdatabundle*)
{
    if (status->state != csFinished)
        return;
    // Changing the flag under the lock keeps the wake-up from falling between the waiter's test of
    // it and its sleep.
    std::lock_guard<std::mutex> guard(s_mutex);
    s_finished = true;
    s_changed.notify_all();
}

bool workersGone()
{
    // At most 600 looks of 10 ms, about six seconds.
    for (int i = 0; i < 600 && findimages_thread::isWorking(); ++i)
        usleep(10000);
    return !findimages_thread::isWorking();
}

} // namespace

TEST(WorkerStart, AWorkerThatCannotStartEndsTheSearch)
{
    const std::string base = freshFolder("workerstart");
    testsupport::runProcess({ "mkdir", "-p", base + "/photos", base + "/data" });
    makeNoisePicture(base + "/photos/a.png", 1);
    // A byte-for-byte copy, which makes the one pair expected from the second search.
    testsupport::writeFile(base + "/photos/b.png", testsupport::readFile(base + "/photos/a.png"));
    vexo_useKelmImageServices();
    vexo_init(wide(base + "/data/"));
    g_min_file_size_kb = 1;
    const std::string folder = base + "/photos";
    const char* folders[] = { folder.c_str() };

    s_starts = 0;
    vexo_setWorkerStartStep(secondStartFails);
    EXPECT_FALSE(findimages_thread::initializeThreadsFinding(3, folders, 1, onProgress, "", VEXO_SEARCH_PICTURES,
                                                             false, -1, nullptr));
    // Back to the ordinary start for the search that follows.
    vexo_setWorkerStartStep(nullptr);
    EXPECT_EQ(s_starts.load(), 2) << "no worker is started after the one that failed";
    EXPECT_TRUE(workersGone()) << "a worker is left behind";

    {
        // The failed search may have reported an end too, and an old true would end the wait below
        // at once.
        std::lock_guard<std::mutex> guard(s_mutex);
        s_finished = false;
    }
    ASSERT_TRUE(findimages_thread::initializeThreadsFinding(3, folders, 1, onProgress, "", VEXO_SEARCH_PICTURES,
                                                            false, -1, nullptr));
    {
        std::unique_lock<std::mutex> lock(s_mutex);
        EXPECT_TRUE(s_changed.wait_for(lock, std::chrono::minutes(2), [] { return s_finished; }));
    }
    EXPECT_TRUE(workersGone());
    {
        tautolock guard(findimages_thread::result_lock());
        EXPECT_EQ(findimages_thread::result_getPairList(0)->size(), 1u);
    }
    findimages_thread::finalized();
    g_min_file_size_kb = 10;
}

TEST(WorkerStart, ASearchStoppedBeforeItBeganStillReportsItsEnd)
{
    const std::string base = freshFolder("workerstop");
    testsupport::runProcess({ "mkdir", "-p", base + "/photos", base + "/data" });
    makeNoisePicture(base + "/photos/a.png", 2);
    vexo_useKelmImageServices();
    vexo_init(wide(base + "/data/"));
    const std::string folder = base + "/photos";
    const char* folders[] = { folder.c_str() };

    {
        std::lock_guard<std::mutex> guard(s_mutex);
        s_finished = false;
    }
    vexo_setWorkerStartStep(stoppedBeforeItBegins);
    // A stop is not a failed start, so the answer is true here.
    EXPECT_TRUE(findimages_thread::initializeThreadsFinding(3, folders, 1, onProgress, "", VEXO_SEARCH_PICTURES,
                                                            false, -1, nullptr));
    vexo_setWorkerStartStep(nullptr);
    {
        std::unique_lock<std::mutex> lock(s_mutex);
        EXPECT_TRUE(s_changed.wait_for(lock, std::chrono::seconds(60), [] { return s_finished; }))
            << "the search's end was never reported";
    }
    // The end is reported before the workers have necessarily left, so wait for them before
    // finalizing.
    EXPECT_TRUE(workersGone());
    findimages_thread::finalized();
}
