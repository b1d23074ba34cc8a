// The main window's result lists at scale: 100 000 pairs in the pair list and
// 30 000 groups (100 000 members' pairs) in the group list of a fixture
// model, on the null port with the program's own package. Prints the reload
// time of each list, the frame times (median, 99th percentile, worst) of
// scrolling each list while thumbnails arrive from the pool, and what the
// thumbnail pool keeps for 100 000 files.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "kelm/control/buttongroup.h"
#include "kelm/control/listview.h"
#include "kelm/graphics/timage.h"
#include "kelm/port/null/platformport_null.h"
#include "kelm/resource/resources.h"
#include "vexolib/search/findimages_impl.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/search/tvexopair.h"
#include "yarv.compare/appresources.h"
#include "yarv.compare/thumbnails.h"
#include "yarv.compare/tmainwindow.h"
#include "yarv.compare/tyarvcompareapp.h"
#include "zarn_common/tautolock.h"

namespace {

constexpr int kPairs = 100000;
constexpr int kGroups = 30000;
constexpr int kFrames = 600;
constexpr int kScrollStepPixels = 40;

using clockType = std::chrono::steady_clock;

double msSince(clockType::time_point start)
{
    return std::chrono::duration<double, std::milli>(clockType::now() - start).count();
}

TWideString widePath(const std::string& text)
{
    return TWideString().fromUtf8(text.c_str());
}

// 10 000 groups of a reference and 4 duplicates, 20 000 of a reference and 3:
// 30 000 groups, 100 000 pairs.
void fillModel()
{
    int pairs = 0;
    for (int g = 0; g < kGroups; ++g) {
        const int duplicates = g < 10000 ? 4 : 3;
        const std::string folder = "/photos/" + std::to_string(g % 400) + "/";
        for (int d = 0; d < duplicates; ++d) {
            tvexopair* pair = new tvexopair;
            pair->original.path = widePath(folder + "IMG_" + std::to_string(g) + ".JPG");
            pair->original.width = 4000;
            pair->original.height = 3000;
            pair->original.size = 3000000 + g;
            pair->original.time = 132000000000000000ULL + uint64_t(g) * 10000000ULL;
            pair->duplicate.path = widePath(folder + "copy/IMG_" + std::to_string(g) + "_" + std::to_string(d) + ".JPG");
            pair->duplicate.width = d % 2 ? 1000 : 4000;
            pair->duplicate.height = d % 2 ? 4000 : 3000;
            pair->duplicate.size = 2000000 + d;
            pair->duplicate.time = pair->original.time + 1;
            pair->similarity = 850 + (g * 7 + d) % 151;
            storePair(pair);
            ++pairs;
        }
    }
    std::printf("model: %d pairs, %lld groups\n", pairs, static_cast<long long>(findimages_thread::result_getGroupCount()));
}

kelm::tImage* solidThumbnail(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3, 0x70);
    kelm::tImage* image = new kelm::tImage();
    image->addRef();
    image->createPixelsFrom(pixels.data(), static_cast<int64_t>(pixels.size()), width, height, width * 3, 24, false);
    return image;
}

struct tframes {
    double median { 0 }, p99 { 0 }, worst { 0 };
    size_t count { 0 };
};

tframes summarise(std::vector<double> times)
{
    tframes out;
    out.count = times.size();
    if (times.empty())
        return out;
    std::sort(times.begin(), times.end());
    out.median = times[times.size() / 2];
    out.p99 = times[std::min(times.size() - 1, static_cast<size_t>(times.size() * 0.99))];
    out.worst = times.back();
    return out;
}

void printFrames(const char* what, const tframes& frames)
{
    std::printf("  %s: %zu frames, median %.2f ms, p99 %.2f ms, worst %.2f ms\n", what, frames.count, frames.median,
        frames.p99, frames.worst);
}

// Scrolls the list: `steps` frames of `step` pixels down, or (step 0) as
// many jumps spread over the whole list, as a drag of the scroll bar's
// thumb. A frame is the scroll, the thumbnail refreshes that arrived, layout
// and paint; frames that took a refresh are also counted apart.
void scroll(kelm::PlatformPort_Null* port, tmainwindow* window, kelm::ListView* list, int steps, int step,
    const char* what)
{
    std::vector<double> all;
    std::vector<double> refreshed;
    std::vector<double> plain;
    const int height = std::max(1, list->getItemsCount()) * 58;
    int y = 0;
    const int firstBefore = list->getFirstVisibleIndex();
    for (int frame = 0; frame < steps; ++frame) {
        const int refreshesBefore = window->thumbnails().refreshCount();
        const auto start = clockType::now();
        y = step > 0 ? y + step : static_cast<int>(static_cast<int64_t>(height) * (frame + 1) / (steps + 1));
        list->scrollTo(0, y);
        port->pumpUntilIdle();
        const double ms = msSince(start);
        all.push_back(ms);
        (window->thumbnails().refreshCount() != refreshesBefore ? refreshed : plain).push_back(ms);
        // The pool's threads deliver meanwhile, as between two frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Let the last thumbnails in, so that the count below is what was shown.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        port->pumpUntilIdle();
    }
    std::printf("%s: first visible row %d -> %d; thumbnails kept %lld\n", what, firstBefore, list->getFirstVisibleIndex(),
        static_cast<long long>(window->thumbnails().storedCount()));
    printFrames("all frames", summarise(all));
    printFrames("frames with thumbnails arriving", summarise(refreshed));
    printFrames("frames without", summarise(plain));
}

double reloadMs(tmainwindow* window, unsigned flags)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const auto start = clockType::now();
        window->doReloadResultList(true, false, flags);
        times.push_back(msSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void poolMemory()
{
    // A picture's thumbnail at 4:3 in the 56 x 56 square, as most photos.
    tlistthumbnails::setMakerForTesting([](const TWideString&, int edge) { return solidThumbnail(edge, edge * 3 / 4); });
    for (int edge : { 56, 84 }) {
        tlistthumbnails pool(0, edge);
        const auto start = clockType::now();
        for (int i = 0; i < kPairs; ++i)
            pool.queue(widePath("/pool/" + std::to_string(i) + ".jpg"));
        while (pool.finishedCount() < kPairs)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::printf("thumbnail pool, %d files at %d px (scale %.1f): %lld kept, %.1f MB of pixels (%.1f KB each), made "
                    "in %.0f ms\n",
            kPairs, edge, edge / 56.0, static_cast<long long>(pool.storedCount()), pool.storedBytes() / 1048576.0,
            pool.storedBytes() / 1024.0 / std::max<int64_t>(1, pool.storedCount()), msSince(start));
    }
    tlistthumbnails::setMakerForTesting(nullptr);
}

} // namespace

int main()
{
    kelm::PlatformPort_Null* port = kelm::PlatformPort_Null::instance();
    kelm::PlatformPort::setInstance(port);
    tyarvcompareApp* app = new tyarvcompareApp("@kelm:style/theme.default");
    if (!kelm::Resources::appResources()->initWithData(yarv_app_res, static_cast<int>(yarv_app_res_size)))
        return 1;
    app->prepareResContext();
    tlistthumbnails::setMakerForTesting([](const TWideString&, int edge) {
        // A decode's worth of work off the UI thread.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        return solidThumbnail(edge, edge * 3 / 4);
    });
    tmainwindow* window = new tmainwindow();
    window->addRef();
    window->load("mainwindow", app->getResContext());
    window->show();
    port->pumpUntilIdle();
    fillModel();

    auto* pages = static_cast<kelm::PageGroup*>(window->boundView("pagegroup"));
    kelm::View* pairView = window->boundView("filelistview");
    kelm::View* groupView = window->boundView("filegrouplistview");
    if (!pages || !pairView || !pairView->isKindOf(kelm::CLASSID_LISTVIEW)) {
        std::printf("the layout's lists are not list views in this build\n");
        return 1;
    }
    pages->setActiveIndex(1);
    port->pumpUntilIdle();
    std::printf("pair list reload (%d pairs): %.1f ms (median of 5)\n", kPairs, reloadMs(window, 1));
    auto* pairs = static_cast<kelm::ListView*>(pairView);
    std::printf("pair list: %d rows\n", pairs->getItemsCount());
    scroll(port, window, pairs, kFrames, kScrollStepPixels, "pair list, steps of 40 px");
    scroll(port, window, pairs, 200, 0, "pair list, 200 jumps over the whole list");

    if (groupView && groupView->isKindOf(kelm::CLASSID_GROUPLISTVIEW)) {
        pages->setActiveIndex(2);
        port->pumpUntilIdle();
        std::printf("group list reload (%d groups): %.1f ms (median of 5)\n", kGroups, reloadMs(window, 2));
        auto* groups = static_cast<kelm::ListView*>(groupView);
        std::printf("group list: %d rows\n", groups->getItemsCount());
        scroll(port, window, groups, kFrames, kScrollStepPixels, "group list, steps of 40 px");
        scroll(port, window, groups, 200, 0, "group list, 200 jumps over the whole list");
    } else {
        std::printf("group list: not a group list view in this build\n");
    }
    window->close(true);
    window->release();
    port->pumpUntilIdle();
    poolMemory();
    {
        tautolock guard(findimages_thread::result_lock());
        clearResults();
    }
    delete app;
    return 0;
}
