/*
 * Runs the media info code from several threads at once and checks that no thread disturbs
 * another. The first test keeps one open instance per thread alive at the same moment, with a
 * reusable barrier holding the threads in step, and each thread checks its own current instance,
 * requests and done flag. The second compares lookups made concurrently, with and without the
 * cache, against results taken beforehand on one thread. Worker threads only record failures or
 * mismatches; the expectations run on the main thread after the joins.
 */
#include "vexolib/mediafacts/tmediainfoinstance.h"

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include "vexolib/mediafacts/mediafacts.h"
#include "vexolib/mediafixtures.h"
#include "vexolib/mediafacts/mediainfocache.h"
#include "vexolib/mediafacts/tmediainfolist.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"

using namespace mediafixtures;

namespace {

// Set during static initialisation, before the tests start their threads, because the locale
// belongs to the whole process.
const bool s_utf8Locale = setlocale(LC_CTYPE, "C.UTF-8") != nullptr;

// Both threads wait here so that their instances are open at the same time.
class tbarrier {
public:
    explicit tbarrier(int count) : m_count(count) {}
    // With a count of 3, m_waiting falls 3, 2, 1, 0; the last arrival resets it to 3, moves the
    // generation on and wakes the others. Sleepers test the generation, not m_waiting, so a
    // spurious wakeup or a fast thread already entering the next wait cannot confuse them.
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        int generation = m_generation;
        if (--m_waiting == 0) {
            m_waiting = m_count;
            ++m_generation;
            m_cond.notify_all();
            return;
        }
        m_cond.wait(lock, [&] { return generation != m_generation; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_count;
    // Initialised from m_count, which therefore has to be declared first.
    int m_waiting { m_count };
    int m_generation { 0 };
};

struct tthreadcase {
    std::string path;
    int kind;
    std::vector<const char16_t*> fields;
    bool done;
};

// Needs no lock: each thread writes only its own element, and the main thread reads it after the
// join.
struct tthreadresult {
    int failures { 0 };
    std::string firstFailure;
    void fail(const std::string& what)
    {
        if (failures++ == 0)
            firstFailure = what;
    }
};

void runCase(const tthreadcase& c, tbarrier& barrier, int rounds, tthreadresult& result)
{
    TWideString path = fileNameToWide(c.path.c_str());
    for (int round = 0; round < rounds; ++round) {
        tmediainfoinstance mi;
        for (const char16_t* field : c.fields)
            mi.addRequestedField(c.kind, field);
        // A failure is recorded without leaving the loop, since a thread that skipped a wait would
        // block the others forever.
        if (mi.open(path.c_str()) != 1)
            result.fail("open " + c.path);
        barrier.wait();
        if (tmediainfoinstance::current() != &mi)
            result.fail("current instance is not this thread's");
        if (mi.requests().size() != c.fields.size())
            result.fail("request list changed");
        for (size_t i = 0; i < mi.requests().size(); ++i)
            if (mi.requests()[i].fieldName != c.fields[i])
                result.fail("foreign request");
        if (mi.isDone() != c.done)
            result.fail("done flag");
        // No thread closes its instance until all have finished their checks.
        barrier.wait();
        mi.close();
        if (tmediainfoinstance::current() != nullptr)
            result.fail("current instance left after close");
    }
}

} // namespace

TEST(MediaInfoInstanceThreads, EachThreadSeesOnlyItsOwnRequests)
{
    ASSERT_TRUE(s_utf8Locale);
    ASSERT_TRUE(fixtures().ok) << fixtures().error;
    const tfixtures& f = fixtures();
    // The same file on both threads: one request list completes, the other
    // never does.
    const tthreadcase cases[] = {
        { f.bigMp4, MEDIA_STREAM_VIDEO, { u"Width", u"Height" }, true },
        { f.bigMp4, MEDIA_STREAM_GENERAL, { u"XManafacture", u"Format" }, false },
        { f.bigJpeg, MEDIA_STREAM_IMAGE, { u"Width", u"Height", u"Format" }, true },
    };
    const int threadCount = 3;
    tbarrier barrier(threadCount);
    tthreadresult results[threadCount];
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it.
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&, i] { runCase(cases[i], barrier, 8, results[i]); });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < threadCount; ++i)
        EXPECT_EQ(0, results[i].failures) << "thread " << i << ": " << results[i].firstFailure;
    EXPECT_EQ(nullptr, tmediainfoinstance::current());
}

TEST(MediaFactsThreads, LookupsAndPutsFromManyThreads)
{
    ASSERT_TRUE(s_utf8Locale);
    ASSERT_TRUE(fixtures().ok) << fixtures().error;
    const tfixtures& f = fixtures();
    const std::string paths[] = { f.smallMp4, f.datedMp4, f.interlacedMpg, f.bigJpeg, f.exifJpeg };
    std::vector<tmediainfoitem> expected;
    for (const std::string& p : paths)
        expected.push_back(checkGetMediaInfo(fileNameToWide(p.c_str()).c_str(), true));
    mediainfo_cache_destroy();
    const int threadCount = 4;
    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 6; ++round) {
                for (size_t i = 0; i < expected.size(); ++i) {
                    // Each thread starts at a different file: thread 3 with i = 4 takes (4 + 3) %
                    // 5 = 2.
                    size_t k = (i + size_t(t)) % expected.size();
                    // Thread 0 passes true in rounds 0 and 3, thread 1 in rounds 2 and 5, so both
                    // kinds of lookup overlap.
                    bool noCache = (round + t) % 3 == 0;
                    tmediainfoitem r = checkGetMediaInfo(fileNameToWide(paths[k].c_str()).c_str(), noCache);
                    if (!(r == expected[k]))
                        ++mismatches;
                }
                tmediainfolist list;
                mediainfo_cache_findlist(&list, fileNameToWide((f.dir + "/*").c_str()).c_str());
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, mismatches.load());
    // Repeated lookups of a file by four threads must still leave one entry per file.
    EXPECT_EQ(int(expected.size()), mediainfo_cache_count());
    mediainfo_cache_destroy();
}
