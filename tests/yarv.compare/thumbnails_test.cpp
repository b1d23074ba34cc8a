// The list thumbnails: placeholders of the thumbnail's final shape drawn on a
// real canvas, the video mark, a failed thumbnail never queued again, and one
// refresh for a burst of finished thumbnails.

#include <atomic>
#include <memory>

#include "gk/canvas.h"
#include "kelm/control/textview.h"
#include "kelm/drawable/drawable.h"
#include "kelm/drawable/imagedrawable.h"
#include "kelm/graphics/canvas.h"
#include "kelm/graphics/timage.h"
#include "resultsfixture.h"

namespace apptest {
namespace {

// The rows (top, bottom exclusive) and columns a drawable inks in an
// edge x edge square.
struct tinked {
    // A value of -1 means that no pixel was inked. The first inked pixel sets all four fields, so
    // they are either all -1 or all valid.
    int left { -1 }, top { -1 }, right { -1 }, bottom { -1 };
};

// Draws the drawable into a transparent square and scans the result. Only pixels with full alpha
// count as ink, so a translucent or antialiased edge does not widen the measured block.
tinked inkOf(kelm::Drawable* drawable, int edge)
{
    gk::Bitmap bitmap(edge, edge);
    EXPECT_TRUE(bitmap.allocPixels());
    // Every pixel starts with alpha 0, so only what the drawable paints can reach the 0xFF checked
    // below.
    bitmap.eraseColor(0);
    gk::Ref<gk::Canvas> kit = gk::makeRef<gk::Canvas>(bitmap);
    kelm::Canvas canvas(kit.get());
    drawable->setBounds(0, 0, edge, edge);
    drawable->draw(canvas);
    // The scan reads the bitmap directly and not through the canvas, so the drawing has to be
    // finished first.
    kit->flush();
    tinked ink;
    // Rows are visited in ascending order, so the first hit fixes the top and the latest hit moves
    // the bottom. Columns restart on each row and need a real minimum and maximum. A block on rows
    // 21 to 34 gives top 21 and bottom 35.
    for (int y = 0; y < edge; ++y)
        for (int x = 0; x < edge; ++x)
            if ((bitmap.getPixel(x, y) >> 24) == 0xFF) {
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y + 1;
                if (ink.left < 0 || x < ink.left)
                    ink.left = x;
                if (x + 1 > ink.right)
                    ink.right = x + 1;
            }
    return ink;
}

// The reference added here is not released in this function; it passes to the caller along with
// the pointer.
kelm::tImage* solidImage(int width, int height)
{
    // Three bytes per pixel with no row padding, matching the stride of width * 3 and the 24 bits
    // given below. A 56x42 image takes 7056 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3, 0x80);
    kelm::tImage* image = new kelm::tImage();
    image->addRef();
    EXPECT_TRUE(image->createPixelsFrom(pixels.data(), static_cast<int64_t>(pixels.size()), width, height, width * 3,
        24, false));
    return image;
}

// Each test binds paths to one shared view, so it can check what a second bind changes or clears
// on a view already in use.
class thumbnails : public resultsTest {
protected:
    // Created on first use, because the app it takes its resource context from belongs to the
    // fixture. The fixture holds its own reference until TearDown.
    kelm::TextView* view()
    {
        if (!m_view) {
            m_view = new kelm::TextView(app->getResContext());
            m_view->addRef();
        }
        return m_view;
    }
    void TearDown() override
    {
        // Null when a test never asked for the view. It is released before the base TearDown
        // because it was made with the app's resource context.
        if (m_view)
            m_view->release();
        resultsTest::TearDown();
    }
    kelm::TextView* m_view { nullptr };
};

TEST(thumbnailPlaceholder, TheRectangleTheThumbnailWillTake)
{
    // The longer side fills the edge, the shorter one is scaled and the block is centred, with
    // fractions dropped. For 4000x1000 at 84 the height is 84 * 1000 / 4000 = 21 and y is (84 -
    // 21) / 2 = 31.5, so 31. For 1x100000 the width falls to 0 and x is 56 / 2 = 28.
    const struct {
        int width, height, edge, x, y, w, h;
    } cases[] = {
        { 4000, 1000, 56, 0, 21, 56, 14 },
        { 1000, 4000, 56, 21, 0, 14, 56 },
        { 640, 480, 56, 0, 7, 56, 42 },
        { 100, 100, 56, 0, 0, 56, 56 },
        { 0, 0, 56, 0, 0, 56, 56 },       // size unknown: the whole square
        { 4000, 1000, 84, 0, 31, 84, 21 }, // scale 1.5
        { 1, 100000, 56, 28, 0, 0, 56 },   // a sliver
    };
    for (const auto& c : cases) {
        const tplaceholderrect r = thumbnailPlaceholderRect(c.width, c.height, c.edge);
        EXPECT_EQ(c.x, r.x) << c.width << "x" << c.height;
        EXPECT_EQ(c.y, r.y) << c.width << "x" << c.height;
        EXPECT_EQ(c.w, r.width) << c.width << "x" << c.height;
        EXPECT_EQ(c.h, r.height) << c.width << "x" << c.height;
    }
}

TEST_F(thumbnails, AWidePictureShowsACentredGreyBlockOfItsShape)
{
    std::atomic<int> made { 0 };
    tlistthumbnails::setMakerForTesting([&made](const TWideString&, int) -> kelm::tImage* {
        ++made;
        return nullptr;
    });
    tlistthumbnails pool(window->getId(), 56);
    // The UI loop is not turned between this bind and the checks, so they see the placeholder and
    // not the outcome of the maker.
    setthumbItem(pool, view(), 4000, 1000, u"/pics/wide.jpg");
    kelm::Drawable* background = view()->getBackground();
    ASSERT_NE(nullptr, background);
    EXPECT_STREQ("ShapeDrawable", background->className());
    const tinked ink = inkOf(background, 56);
    EXPECT_EQ(0, ink.left);
    EXPECT_EQ(56, ink.right);
    EXPECT_EQ(21, ink.top);
    EXPECT_EQ(35, ink.bottom);
    // The centre drawable is the video mark, and a still picture has none.
    EXPECT_EQ(nullptr, view()->getDrawable(kelm::TextView::DRAWABLE_CENTER));
    EXPECT_TRUE(pool.knows(u"/pics/wide.jpg"));
}

TEST_F(thumbnails, AVideoGetsThePlayMarkOverPlaceholderAndThumbnail)
{
    tlistthumbnails::setMakerForTesting([](const TWideString&, int) { return solidImage(56, 32); });
    tlistthumbnails pool(window->getId(), 56);
    setthumbItem(pool, view(), 1920, 1080, u"/v/clip.mp4");
    kelm::Drawable* mark = view()->getDrawable(kelm::TextView::DRAWABLE_CENTER);
    ASSERT_NE(nullptr, mark);
    EXPECT_EQ(191, mark->getAlpha());
    // The finished thumbnail reaches the pool through the UI loop. Without this wait the next bind
    // could still find nothing stored and show the placeholder again.
    ASSERT_TRUE(pumpUntil([&pool] { return pool.refreshCount() == 1; }));
    // Binding the same path again is what replaces the placeholder on this view with the stored
    // image.
    setthumbItem(pool, view(), 1920, 1080, u"/v/clip.mp4");
    EXPECT_STREQ("ImageDrawable", view()->getBackground()->className());
    EXPECT_NE(nullptr, view()->getDrawable(kelm::TextView::DRAWABLE_CENTER));
    // A picture on the same view clears the mark.
    setthumbItem(pool, view(), 100, 100, u"/v/still.png");
    EXPECT_EQ(nullptr, view()->getDrawable(kelm::TextView::DRAWABLE_CENTER));
}

TEST_F(thumbnails, AFailedThumbnailIsNotQueuedAgainAndKeepsItsPlaceholder)
{
    // Atomic because the maker runs off the UI thread: the burst test below sees thumbnails finish
    // while its own thread only sleeps.
    std::atomic<int> made { 0 };
    tlistthumbnails::setMakerForTesting([&made](const TWideString&, int) -> kelm::tImage* {
        ++made;
        return nullptr;
    });
    tlistthumbnails pool(window->getId(), 56);
    setthumbItem(pool, view(), 300, 200, u"/bad/broken.jpg");
    // A null result counts as finished too and causes a refresh, so the same wait works for a
    // failure.
    ASSERT_TRUE(pumpUntil([&pool] { return pool.refreshCount() == 1; }));
    // Each bind is a new chance to queue the path, and the pump lets any pending work go on. The
    // maker's count must still be 1 afterwards.
    for (int i = 0; i < 3; ++i) {
        setthumbItem(pool, view(), 300, 200, u"/bad/broken.jpg");
        port->pumpUntilIdle();
    }
    EXPECT_EQ(1, made.load());
    EXPECT_STREQ("ShapeDrawable", view()->getBackground()->className());
    EXPECT_EQ(0, pool.storedCount());
}

TEST_F(thumbnails, TwentyThumbnailsFinishingTogetherCauseOneRefresh)
{
    tlistthumbnails::setMakerForTesting([](const TWideString&, int) { return solidImage(56, 42); });
    tlistthumbnails pool(window->getId(), 56);
    int refreshes = 0;
    size_t finished = 0;
    // The callback runs while the UI loop is pumped on this thread, so plain counters are enough.
    pool.setOnRefresh([&](const std::vector<TWideString>& paths) {
        ++refreshes;
        finished += paths.size();
    });
    for (int i = 0; i < 20; ++i)
        pool.queue(TWideString().fromUtf8(("/burst/" + std::to_string(i) + ".jpg").c_str()));
    // Nothing reaches the window before the UI loop turns.
    for (int i = 0; i < 1000 && pool.finishedCount() < 20; ++i)
        usleep(5000);
    // The wait above gives up after 1000 * 5 ms = 5 s. All twenty must be finished before the loop
    // turns, or they could be delivered in more than one refresh.
    ASSERT_EQ(20, pool.finishedCount());
    EXPECT_EQ(0, refreshes);
    ASSERT_TRUE(pumpUntil([&] { return finished == 20; }));
    EXPECT_EQ(1, refreshes);
    // Storage is counted at four bytes per pixel although the maker's source data has three: 20 *
    // 56 * 42 * 4 = 188160.
    EXPECT_EQ(20 * 56 * 42 * 4, pool.storedBytes());
}

// The rows of the list shown that show an arrived picture are bound again:
// a pair row's duplicate, a group member's own file.
TEST_F(thumbnails, TheWindowRebindsItsRowsWhenThumbnailsArrive)
{
    tlistthumbnails::setMakerForTesting([](const TWideString&, int) { return solidImage(56, 42); });
    const struct {
        int page;
        const char *original, *duplicate; // files not seen before
        int row; // flat row: the group list's row 0 is the first group's header
        const char* cell;
    } cases[] = { { 1, "/w/a.jpg", "/w/b.jpg", 0, "dfilethumb" }, { 2, "/w/c.jpg", "/w/d.jpg", 2, "sfilethumb" } };
    // The scores are 991 and then 992, so the pair added in the second round sorts above the first
    // one and takes the rows under test.
    for (const auto& c : cases) {
        // The more similar pair comes first on both lists.
        resultfixtures::addPair(c.original, c.duplicate, 990 + c.page);
        showPage(c.page);
        window->doReloadResultList(true, false, 3);
        port->pumpUntilIdle();
        kelm::ListView* list = c.page == 1 ? window->pairs() : window->groups();
        ASSERT_NE(nullptr, list->getItemView(c.row)) << c.page;
        // The row and its cell are looked up on every try, because a rebind may replace the views.
        // A missing row, cell or background counts as not ready yet.
        ASSERT_TRUE(pumpUntil([&] {
            kelm::View* current = list->getItemView(c.row);
            kelm::View* cell = current ? current->findViewByName(c.cell, true) : nullptr;
            return cell && cell->getBackground() && strcmp(cell->getBackground()->className(), "ImageDrawable") == 0;
        })) << c.page;
    }
}

} // namespace
} // namespace apptest
