// A big list of 100 million rows of 40 px in a 300 x 400 list, headless:
// the time to set the count, then 10 000 scrolls of one row, of one page and
// to random 64-bit positions (each loads and places the rows around a new
// anchor); prints the median and 99th-percentile time per scroll, the item
// views made, the item-record pages made and the resident memory before and
// after (the rows ask for their data as they are bound).
//
// Usage: biglist_bench [scrolls per kind, default 10000]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kelm/control/biglistview.h"
#include "kelm/control/listview_impl.h"
#include "kelm/view/tviewimpl.h"

using namespace kelm;

namespace {

constexpr int kRows = 100000000;
constexpr int kRowHeight = 40;

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int scrolls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const long before = residentKb();
    auto* list = new BigListView(nullptr);
    list->addRef();
    list->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, 300 });
    list->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, 400 });
    list->setItemHeight(kRowHeight);
    int made = 0;
    list->setOnCreateItemView([&made](ListView*, int) -> View* {
        ++made;
        return new View();
    });
    list->setOnGetItemData([](ListView*, int index) -> void* { return reinterpret_cast<void*>(intptr_t { index } + 1); });
    list->setOnBindItemView([](ListView* l, View* view, int index, tBindItemType) {
        view->setWidthParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
        l->getItemData(index);
    });
    const auto start = std::chrono::steady_clock::now();
    list->setItemsCount(kRows, 0);
    list->measure(tMeasureSpec { tMeasureSpec::MODE_EXACT, 300 }, tMeasureSpec { tMeasureSpec::MODE_EXACT, 400 }, 0);
    list->layout(RectInt { 0, 0, 300, 400 }, 0);
    const double countMs
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("big list: %d rows of %d px, extent %lld px; count set and first rows placed in %.2f ms\n", kRows,
        kRowHeight, static_cast<long long>(list->getContentExtent()), countMs);

    std::mt19937_64 random(7);
    const int64_t last = list->getMaxScrollPosition();
    const struct {
        const char* name;
        int kind;
    } kinds[] = { { "one row", 0 }, { "one page", 1 }, { "random jump", 2 } };
    for (const auto& k : kinds) {
        std::vector<double> times;
        times.reserve(static_cast<size_t>(scrolls));
        const int madeBefore = made;
        int64_t position = k.kind == 2 ? 0 : last / 2;
        for (int i = 0; i < scrolls; ++i) {
            if (k.kind == 0)
                position += kRowHeight;
            else if (k.kind == 1)
                position += 400;
            else
                position = static_cast<int64_t>(random() % static_cast<uint64_t>(last + 1));
            const auto t0 = std::chrono::steady_clock::now();
            list->scrollToPosition(std::min(position, last));
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        std::printf("  %-12s median %7.1f us  p99 %7.1f us  views made %d\n", k.name, percentile(times, 0.5),
            percentile(times, 0.99), made - madeBefore);
    }
    std::printf("item-record pages made: %zu of %d; resident memory %ld kB before, %ld kB after\n",
        list->listImpl()->m_items.pagesMade(), (kRows + 1023) / 1024, before, residentKb());
    list->setOnCreateItemView(nullptr);
    list->setOnGetItemData(nullptr);
    list->setOnBindItemView(nullptr);
    list->release();
    return 0;
}
