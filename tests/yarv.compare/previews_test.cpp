// The previews: a quick run of selections decodes only the newest, the wait
// animation shows after 700 ms of a slow decode and never for a fast one, an
// exchanged pair swaps its pictures without decoding, the same files again
// decode nothing.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "kelm/graphics/timage.h"
#include "resultsfixture.h"
#include "support/testprocess.h"
#include "vexolib/search/tvexopair.h"

namespace apptest {
namespace {

using steadyClock = std::chrono::steady_clock;

// A decoder the test holds back; it records what it was asked for.
class heldDecoder {
public:
    // Runs on the thread the window decodes on, not on the test's: showPreviewSides() returns
    // while a call is still held here. The path is recorded before the wait, so waitAsked() can
    // see a request that is still blocked. The asked size is ignored.
    kelm::tImage* decode(const TWideString& path, int, int)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_asked.push_back(path.toUtf8().c_str());
        m_changed.notify_all();
        // Waiting releases m_lock, so open(), waitAsked() and asked() can run meanwhile. Nothing
        // sets m_open back to false, so after open() later calls pass straight through.
        m_changed.wait(lock, [this] { return m_open; });
        // 40 x 30 pixels of 3 bytes make 3600 bytes, which must agree with the 120-byte rows (40 *
        // 3) and the 24 bits per pixel passed below.
        std::vector<uint8_t> pixels(40 * 30 * 3, 0x50);
        kelm::tImage* image = new kelm::tImage();
        image->addRef();
        image->createPixelsFrom(pixels.data(), static_cast<int64_t>(pixels.size()), 40, 30, 120, 24, false);
        return image;
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    // Returns false when fewer than count requests have come within ten seconds, so a decoder that
    // is not called fails the test instead of hanging it.
    bool waitAsked(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Shares m_changed with decode(), which waits for another condition. Both notifiers
        // therefore use notify_all(): waking a single waiter could pick the one whose condition
        // has not changed.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_asked.size() >= count; });
    }
    std::vector<std::string> asked()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A copy made under the lock, so the caller can compare it while decode() may still be
        // appending on another thread.
        return m_asked;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_asked;
    bool m_open { false };
};

class previews : public resultsTest {
protected:
    void SetUp() override
    {
        resultsTest::SetUp();
        // The hook is static while the lambda refers to this fixture's decoder, so TearDown() has
        // to take it out again before the fixture is destroyed.
        tmainwindow::setPreviewDecoderForTesting(
            [this](const TWideString& path, int width, int height) { return decoder.decode(path, width, height); });
    }
    void TearDown() override
    {
        // Lets a decode that is still held return before the base class tears down, also when a
        // failed ASSERT left the test before its own open().
        decoder.open();
        resultsTest::TearDown();
        tmainwindow::setPreviewDecoderForTesting(nullptr);
    }
    // Makes a real file in the tree and describes it as 800 x 600. The held decoder's pictures are
    // 40 x 30 whatever is claimed here, so a test can tell the two sizes apart.
    tvexopairside file(const std::string& relative)
    {
        tvexopairside side;
        side.path = fileNameToWide(tree.make(relative).c_str());
        side.width = 800;
        side.height = 600;
        return side;
    }
    // Does not wait: it reports whether the wait view is shown at this moment, and answers false
    // for a name with no bound view.
    bool waitVisible(const char* name)
    {
        kelm::View* view = window->boundView(name);
        return view && view->getVisibility() == kelm::VISIBILITY_SHOWN;
    }
    std::string shown(bool left)
    {
        return (left ? window->shownSrcFile() : window->shownDupFile()).toUtf8().c_str();
    }
    heldDecoder decoder;
};

TEST_F(previews, AQuickRunOfSelectionsDecodesTheOneInProgressAndTheLast)
{
    // Ten files make five pairs, pair i being sides[2 * i] and sides[2 * i + 1]; the last pair is
    // 8.jpg and 9.jpg.
    std::vector<tvexopairside> sides;
    for (int i = 0; i < 10; ++i)
        sides.push_back(file("run/" + std::to_string(i) + ".jpg"));
    window->showPreviewSides(sides[0], sides[1]);
    // The first decode must have begun before the other pairs are selected. Otherwise they could
    // replace pair 0 while it was still waiting, and 0.jpg would be missing from the decoded
    // files.
    ASSERT_TRUE(decoder.waitAsked(1));
    for (int i = 1; i < 5; ++i)
        window->showPreviewSides(sides[2 * i], sides[2 * i + 1]);
    decoder.open();
    ASSERT_TRUE(pumpUntil([&] { return shown(true) == tree.path("run/8.jpg") && shown(false) == tree.path("run/9.jpg"); }));
    // Pairs 1 to 3, the files 2.jpg to 7.jpg, were replaced while pair 0 was held and are not
    // decoded. 1.jpg is, because a pair once begun is finished even when newer ones wait.
    EXPECT_EQ(std::vector<std::string>({ tree.path("run/0.jpg"), tree.path("run/1.jpg"), tree.path("run/8.jpg"),
                  tree.path("run/9.jpg") }),
        decoder.asked());
    // Replaced requests count too: five selections give five requests, though only two pairs were
    // decoded.
    EXPECT_EQ(5, window->previewRequests());
}

TEST_F(previews, TheWaitViewShowsAfter700MsOfASlowDecode)
{
    const tvexopairside left = file("slow/a.jpg");
    const tvexopairside right = file("slow/b.jpg");
    // Taken before the request, so the measured time includes the window's whole delay and cannot
    // come out shorter than it.
    const auto start = steadyClock::now();
    window->showPreviewSides(left, right);
    EXPECT_FALSE(waitVisible("srcWaitView"));
    ASSERT_TRUE(pumpUntil([&] { return waitVisible("srcWaitView"); }));
    const double ms = std::chrono::duration<double, std::milli>(steadyClock::now() - start).count();
    // Allows 10 ms below the 700 for timer rounding. There is no upper limit here, as a busy
    // machine may show the view late.
    EXPECT_GE(ms, 690.0);
    EXPECT_TRUE(waitVisible("dupWaitView"));
    decoder.open();
    // Waits for the right side only; the checks below need the left picture in place and both wait
    // views hidden by then.
    ASSERT_TRUE(pumpUntil([&] { return shown(false) == tree.path("slow/b.jpg"); }));
    EXPECT_FALSE(waitVisible("srcWaitView"));
    EXPECT_FALSE(waitVisible("dupWaitView"));
    EXPECT_EQ(tree.path("slow/a.jpg"), shown(true));
}

TEST_F(previews, AFastDecodeNeverShowsTheWaitView)
{
    decoder.open();
    window->showPreviewSides(file("fast/a.jpg"), file("fast/b.jpg"));
    bool everShown = false;
    const auto start = steadyClock::now();
    // Runs 1200 ms, well past the 700 ms delay, so a timer still armed after the pictures arrived
    // would show itself. The state is gathered on every turn because a check at the end would miss
    // a short flash.
    while (std::chrono::duration<double, std::milli>(steadyClock::now() - start).count() < 1200) {
        port->pumpUntilIdle();
        everShown = everShown || waitVisible("srcWaitView") || waitVisible("dupWaitView");
        port->waitForEvents(10);
    }
    EXPECT_FALSE(everShown);
    EXPECT_EQ(tree.path("fast/b.jpg"), shown(false));
}

TEST_F(previews, AnExchangedPairSwapsItsPicturesWithoutDecoding)
{
    decoder.open();
    const tvexopairside a = file("swap/a.jpg");
    const tvexopairside b = file("swap/b.jpg");
    window->showPreviewSides(a, b);
    ASSERT_TRUE(pumpUntil([&] { return shown(true) == tree.path("swap/a.jpg") && shown(false) == tree.path("swap/b.jpg"); }));
    // The drawables are compared by address. Both decoded pictures have the same pixels, so only
    // their identity can prove that they changed sides.
    kelm::Drawable* leftPicture = window->boundView("srcImageView")->getBackground();
    kelm::Drawable* rightPicture = window->boundView("dupImageView")->getBackground();
    const int requests = window->previewRequests();

    window->showPreviewSides(b, a);
    // Checked without pumping first: the exchange has to be complete when showPreviewSides()
    // returns.
    EXPECT_EQ(requests, window->previewRequests());
    EXPECT_EQ(tree.path("swap/b.jpg"), shown(true));
    EXPECT_EQ(tree.path("swap/a.jpg"), shown(false));
    EXPECT_EQ(rightPicture, window->boundView("srcImageView")->getBackground());
    EXPECT_EQ(leftPicture, window->boundView("dupImageView")->getBackground());
    // The same files again: nothing.
    window->showPreviewSides(b, a);
    EXPECT_EQ(requests, window->previewRequests());
    // Runs whatever the last two calls may have posted before counting. The two decodes are those
    // of the first showing, one for each file.
    port->pumpUntilIdle();
    EXPECT_EQ(2u, decoder.asked().size());
}

// A decoded picture shows at its own size, on both sides, also after the
// list's thumbnail stood in for it.
TEST_F(previews, ADecodedPictureShowsAtItsSize)
{
    decoder.open();
    window->showPreviewSides(file("size/a.jpg"), file("size/b.jpg"));
    ASSERT_TRUE(pumpUntil([&] { return shown(true) == tree.path("size/a.jpg") && shown(false) == tree.path("size/b.jpg"); }));
    for (int i = 0; i < 5; ++i) {
        port->pumpUntilIdle();
        window->layoutIfNeeded(false);
    }
    // 40 x 30 is the size of the decoded picture; the 800 x 600 that file() claims must not become
    // the view's size.
    for (const char* name : { "srcImageView", "dupImageView" }) {
        const kelm::RectInt rect = window->boundView(name)->getRect();
        EXPECT_EQ(40, rect.width) << name;
        EXPECT_EQ(30, rect.height) << name;
    }
}

TEST_F(previews, CaptionsSayTheSizeFileSizeAndDate)
{
    // The caption shows the date in local time, so the zone is fixed for the test; tzset() makes
    // the C library read the changed TZ.
    testsupport::scopedEnv zone { "TZ", "UTC" };
    tzset();
    decoder.open();
    tvexopairside left = file("cap/a.jpg");
    left.size = 2048;
    // The time counts units of 100 ns from the year 1601. 11644473600 seconds lie between 1601 and
    // 1970, and ten million units make a second; 1619872245 seconds after 1970 is 2021-05-01
    // 12:30:45 UTC.
    left.time = (1619872245ULL + 11644473600ULL) * 10000000ULL;
    window->showPreviewSides(left, file("cap/b.jpg"));
    // The size is the 800x600 of the pair side, not that of the decoded picture, and 2048 bytes
    // read as 2KB. The caption is there as soon as the call returns, without waiting for the
    // decode.
    EXPECT_EQ("尺寸:800x600,大小:2KB,日期:2021-05-01 12:30:45",
        std::string(window->boundView("srcCaption")->getText().toUtf8().c_str()));
}

} // namespace
} // namespace apptest
