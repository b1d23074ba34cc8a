// A result list of 100 000 pairs in a 1054 x 600 window on the null port:
// rows like the main window's pair rows (a 56-px thumbnail cell drawn from a
// solid image, two file-name cells of Chinese and Latin names, a similarity
// cell). After a warm-up it scrolls by one row, by one page and by a random
// jump, each followed by the window's layout, redraw and compose. Prints the
// median and 99th-percentile time per frame, the item views made and the heap
// allocations per frame after the warm-up, and the live allocations and
// resident memory before and after 10 000 frames.
//
// Then the same for a group list of 30 000 groups of 2 to 5 rows, each group
// under a 44-px heading row.
//
// Usage: listview_scroll_bench [frames per kind, default 10000]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "kelm/control/grouplistview.h"
#include "kelm/control/listview.h"
#include "kelm/core/tobjectref.h"
#include "kelm/graphics/canvas.h"
#include "kelm/graphics/timage.h"
#include "kelm/port/null/platformport_null.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/core/style.h"
#include "kelm/view/layertree.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/window/application.h"
#include "kelm/window/window.h"

// ---- Allocation counting: every operator new of the process.

namespace {
// Atomic because any thread may allocate, and constant-initialized, so allocations made by static
// constructors are counted properly too.
std::atomic<long long> g_allocations { 0 };
std::atomic<long long> g_frees { 0 };
}

// malloc(0) may return null, which would look like exhausted memory here, so a zero size asks for
// one byte.
void* operator new(size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, which does the counting, so an array counts once.
void* operator new[](size_t size)
{
    return operator new(size);
}
// Deleting null is legal and frees nothing. Counting it would pull allocations minus frees below
// the number of live blocks.
void operator delete(void* p) noexcept
{
    if (p) {
        ++g_frees;
        std::free(p);
    }
}
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
// Compilers may call the sized forms instead of the plain ones, so these forward as well to keep
// both counters in step.
void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, size_t) noexcept
{
    operator delete(p);
}

using namespace kelm;

namespace {

constexpr int kWidth = 1054;
constexpr int kHeight = 600;
constexpr int kRows = 100000;
constexpr int kRowHeight = 64;
constexpr int kGroups = 30000;
constexpr int kHeadingHeight = 44;

// The list hands out pointers to these records as item data, so the vector holding them must not
// be resized while the list is in use.
struct pairRow {
    TWideString left;
    TWideString right;
    TWideString similarity;
};

// The thumbnail cell: a solid picture drawn into its box.
class thumbCell : public View {
public:
    // Keeps a bare pointer and takes no reference: the image must outlive every cell that draws
    // it.
    explicit thumbCell(tImage* image) : m_image(image) {}
    bool onDrawBackground(Canvas& canvas, const RectInt&) override
    {
        m_image->draw(canvas, RectInt { 0, 0, getRect().width, getRect().height }, 1);
        return true;
    }

private:
    tImage* m_image;
};

// A positive width is fixed, while 0 selects MATCH_PARENT. In a 1054-pixel row the thumbnail with
// its margins takes 64 and the two name cells 840, which leaves 150 for the similarity cell.
View* cell(View* row, int width, int align)
{
    auto* view = new View();
    view->setWidthParam(tLayoutParam { width > 0 ? tLayoutParam::MODE_FIXED : tLayoutParam::MODE_MATCH_PARENT,
        width });
    view->setHeightParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    view->setAlign(align);
    view->impl()->textAlign = 0x104;
    view->impl()->singleline = true;
    view->impl()->textEllipsis = true;
    view->setPaddings(tBoxSides { 6, 0, 6, 0 });
    row->addChild(view);
    return view;
}

// The order of the children matters: the bind callbacks reach the texts as childAt(1), childAt(2)
// and childAt(3), after the thumbnail at 0. The thumbnail's 56 pixels plus margins of 4 above and
// below fill kRowHeight exactly.
View* makeRow(ResContext* context, tImage* image)
{
    auto* row = new View(context);
    row->setWidthParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    row->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, kRowHeight });
    auto* thumb = new thumbCell(image);
    thumb->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, 56 });
    thumb->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, 56 });
    thumb->setMargins(tBoxSides { 4, 4, 4, 4 });
    thumb->setAlign(0x100);
    row->addChild(thumb);
    cell(row, 420, 0x100)->setName("left");
    cell(row, 420, 0x100)->setName("right");
    cell(row, 0, 0x100)->setName("similarity");
    return row;
}

// The second field of statm is the resident set in pages, and the factor 4 takes a page as 4 kB.
// Returns 0 when the file cannot be opened or parsed.
long residentKb()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

struct frameStats {
    std::vector<double> ms;
    long long allocations { 0 };
    int created { 0 };
};

// Sorts the samples in place, so their frame order is lost. Needs at least one sample, which the
// minimum of 100 frames in main guarantees.
void report(const char* name, frameStats& stats)
{
    std::sort(stats.ms.begin(), stats.ms.end());
    const size_t n = stats.ms.size();
    const double median = stats.ms[n / 2];
    // With 10000 frames this is index 9900. With 100 it is index 99, the slowest frame, so p99 and
    // max then agree.
    const double p99 = stats.ms[std::min(n - 1, n * 99 / 100)];
    const double p90 = stats.ms[std::min(n - 1, n * 90 / 100)];
    // upper_bound stops at the first sample greater than 16.0, so a frame of exactly 16 ms is not
    // counted as over.
    const size_t over = static_cast<size_t>(stats.ms.end() - std::upper_bound(stats.ms.begin(), stats.ms.end(), 16.0));
    std::printf("%-12s frames %6zu  median %7.3f ms  p90 %7.3f ms  p99 %7.3f ms  max %7.3f ms  over 16 ms %zu  "
                "views made %d  allocations/frame %.1f\n",
        name, n, median, p90, p99, stats.ms.back(), over, stats.created, double(stats.allocations) / double(n));
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, and the lower bound turns that, like any small
    // count, into 100 frames.
    const int frames = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    PlatformPort_Null* port = PlatformPort_Null::instance();
    PlatformPort::setInstance(port);
    auto* app = new Application();
    port->pumpUntilIdle();
    Resources* builtin = Resources::builtinResources();
    ResContext* context = ResContextCache::abtainContext(builtin, builtin->getStyle("theme.default"));

    tImage image;
    // The image is a local object, not a heap one, so this reference is given back with
    // releaseKeepingObject at the end of main, after the window is gone.
    image.addRef();
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 0x40;
        pixels[i + 1] = 0x90;
        pixels[i + 2] = 0xD0;
        pixels[i + 3] = 0xFF;
    }
    image.createPixelsFrom(pixels.data(), static_cast<int64_t>(pixels.size()), 64, 64, 64 * 4, 32, false);

    std::vector<pairRow> rows(kRows);
    const char16_t* chinese[] = { u"旅行照片", u"家庭聚会", u"海边日落", u"山间小路", u"城市夜景" };
    for (int i = 0; i < kRows; ++i) {
        std::u16string left = std::u16string(u"D:/照片/") + chinese[i % 5] + u"/IMG_" + std::u16string(1, char16_t(u'0' + i % 10))
            + u"_20230915_184512.jpg";
        std::u16string right = std::u16string(u"E:/backup/photos/2023/september/IMG_") + std::u16string(1, char16_t(u'0' + i % 10))
            + u"_copy (" + chinese[(i + 2) % 5] + u").jpg";
        rows[static_cast<size_t>(i)].left = TWideString(left.c_str());
        rows[static_cast<size_t>(i)].right = TWideString(right.c_str());
        char text[16];
        // Row 7 becomes "92.7%" (85 + 7, then 7) and row 29 "99.9%", the highest value. The file
        // names repeat every 10 rows, so adjacent rows always differ and a rebound view gets new
        // text.
        std::snprintf(text, sizeof(text), "%d.%d%%", 85 + i % 15, i % 10);
        rows[static_cast<size_t>(i)].similarity.fromUtf8(text);
    }

    auto* window = new Window();
    window->addRef();
    window->setSize(kWidth, kHeight);
    auto* list = new ListView(context);
    list->setWidthParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    list->setHeightParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    list->impl()->hasLayer = true;
    window->addChild(list);
    int created = 0;
    list->setItemHeight(kRowHeight);
    // Returns an address inside rows, which the bind callback below casts back to pairRow.
    list->setOnGetItemData([&](ListView*, int index) -> void* { return &rows[static_cast<size_t>(index)]; });
    // Counts only the views really made. A view that the list reuses goes through the bind
    // callback alone, so the counter shows how well recycling works.
    list->setOnCreateItemView([&](ListView*, int) -> View* {
        ++created;
        return makeRow(context, &image);
    });
    list->setOnBindItemView([](ListView* l, View* view, int index, tBindItemType) {
        auto* row = static_cast<pairRow*>(l->getItemData(index));
        view->childAt(1)->setText(row->left);
        view->childAt(2)->setText(row->right);
        view->childAt(3)->setText(row->similarity);
    });
    list->setItemsCount(kRows, 0);
    window->show();
    port->pumpUntilIdle();

    // The fixed seed repeats the same jumps in each run of the program. Both lists draw from this
    // one generator, so the second continues the sequence where the first stopped.
    std::mt19937 random(7);
    // Scrolls `scrolled` through the three kinds of frames and prints them.
    auto measure = [&](const char* title, ListView* scrolled, int contentHeight) {
        std::printf("%s\n", title);
        // 600 - 2 * 64 = 472 pixels, so two rows' height stays in view from one page to the next.
        const int page = kHeight - 2 * kRowHeight;
        // 6399400 for the flat list. It must be positive, since it is the clamp's upper bound and
        // the divisor for the random jumps.
        const int maxScroll = contentHeight - kHeight;
        int y = 0;
        // Runs layout, redraw and compose directly instead of waiting for the message loop, so the
        // caller's clock covers the whole frame. The position is kept in y, from which the step
        // functions below work out their next target.
        auto frame = [&](int nextY) {
            y = std::clamp(nextY, 0, maxScroll);
            scrolled->scrollTo(0, y);
            window->layoutIfNeeded(false);
            window->getLayerTree().redrawAndCompose();
        };
        // Warm-up: down and back up a few pages, some jumps.
        for (int i = 0; i < 200; ++i)
            frame(i < 100 ? y + page : (i < 150 ? y - page : static_cast<int>(random() % maxScroll)));
        // Back to the top, so that the first timed run starts at 0 whatever the last random jump
        // was.
        frame(0);

        // Taken after the warm-up, so views and buffers made by then belong to the baseline, and
        // growth in the final figures comes from the timed frames.
        const long long liveBefore = g_allocations - g_frees;
        const long residentBefore = residentKb();
        auto run = [&](const char* name, const std::function<int()>& next) {
            frameStats stats;
            // Reserved before the allocation counter is read: storing the samples then never
            // allocates inside the measured stretch.
            stats.ms.reserve(static_cast<size_t>(frames));
            const int createdBefore = created;
            const long long allocationsBefore = g_allocations;
            for (int i = 0; i < frames; ++i) {
                // The target is worked out before the clock starts, which keeps the random
                // generator and the turning logic out of the frame time.
                const int target = next();
                const auto start = std::chrono::steady_clock::now();
                frame(target);
                const auto end = std::chrono::steady_clock::now();
                stats.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            }
            stats.created = created - createdBefore;
            stats.allocations = g_allocations - allocationsBefore;
            report(name, stats);
        };
        // Shared by the row and page runs, which turn round at either end instead of sticking at
        // the clamp. In the flat list 10000 row steps go from 0 to 640000, and the page run
        // carries on from there to 5360000 without a turn.
        int direction = 1;
        run("one row", [&]() {
            if (y + kRowHeight * direction > maxScroll || y + kRowHeight * direction < 0)
                direction = -direction;
            return y + kRowHeight * direction;
        });
        run("one page", [&]() {
            if (y + page * direction > maxScroll || y + page * direction < 0)
                direction = -direction;
            return y + page * direction;
        });
        // The remainder is 0 to maxScroll - 1, so the clamp leaves a jump unchanged.
        run("random jump", [&]() { return static_cast<int>(random() % static_cast<unsigned>(maxScroll)); });
        const long long liveAfter = g_allocations - g_frees;
        std::printf("live allocations %lld -> %lld, resident %ld kB -> %ld kB over %d frames\n", liveBefore, liveAfter,
            residentBefore, residentKb(), 3 * frames);
        // After the group list's run this total takes in heading views too, as both of its
        // creation callbacks raise the same counter.
        std::printf("item views made in all: %d (working %d..%d)\n", created, scrolled->getFirstVisibleIndex(),
            scrolled->getLastVisibleIndex());
    };
    measure("list of 100 000 rows", list, kRows * kRowHeight);

    // The group list in the list's place.
    list->hide();
    // The first list is only hidden and stays a child of the window, so its views remain part of
    // the live allocations and resident memory reported for the groups.
    auto* groups = new GroupListView(context);
    groups->setWidthParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    groups->setHeightParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    groups->impl()->hasLayer = true;
    window->addChild(groups);
    // Starts the total afresh for the group list. The lambda in measure reads this same variable
    // by reference.
    created = 0;
    groups->setOnCreateGroupHeaderView([&](GroupListView*, int) -> View* {
        ++created;
        auto* heading = new View(context);
        heading->setWidthParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
        heading->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, kHeadingHeight });
        heading->impl()->textAlign = 0x104;
        heading->setPaddings(tBoxSides { 10, 0, 10, 0 });
        return heading;
    });
    groups->setOnCreateItemView([&](GroupListView*, int, int) -> View* {
        ++created;
        return makeRow(context, &image);
    });
    groups->setOnBindGroupHeader([](GroupListView* l, View* view, int group, tBindItemType) {
        view->setText(l->getGroup(group)->getCaption());
    });
    groups->setOnBindItemView([&](GroupListView*, View* view, int group, int item, int, tBindItemType) {
        // Groups have at most 5 items, so each takes its own block of five records: group 3, item
        // 2 shows record 17. From group 20000 on the index wraps back to record 0.
        const pairRow& row = rows[static_cast<size_t>((group * 5 + item) % kRows)];
        view->childAt(1)->setText(row.left);
        view->childAt(2)->setText(row.right);
        view->childAt(3)->setText(row.similarity);
    });
    std::mt19937 sizes(11);
    int groupRows = 0;
    for (int g = 0; g < kGroups; ++g) {
        // The remainder 0 to 3 gives groups of 2 to 5 rows, and the fixed seed gives the same
        // sizes in each run.
        const int count = 2 + static_cast<int>(sizes() % 4);
        groupRows += count;
        char caption[48];
        std::snprintf(caption, sizeof(caption), "第 %d 组 · %d 个文件", g + 1, count);
        TWideString text;
        text.fromUtf8(caption);
        groups->addGroup(count, text, TWideString());
    }
    // Carries out a rebuild still pending from the added groups now, so that its cost stays out of
    // the measured frames.
    groups->rebuildIfPending();
    port->pumpUntilIdle();
    char title[96];
    std::snprintf(title, sizeof(title), "group list of %d groups, %d rows", kGroups, groupRows + kGroups);
    // The height is computed here, not asked of the list, so it must match the views made above:
    // 64 for each row and 44 for each heading. At the most, with 5 rows in every group, it is
    // 10920000, well within an int.
    measure(title, groups, groupRows * kRowHeight + kGroups * kHeadingHeight);

    // The order matters: the window goes first, as its cells point to the image and its callbacks
    // to locals of main. The application follows once the queue is drained, and the port is unset
    // last.
    window->close(true);
    window->release();
    port->pumpUntilIdle();
    delete app;
    image.releaseKeepingObject();
    PlatformPort::setInstance(nullptr);
    return 0;
}
