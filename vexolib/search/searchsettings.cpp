/*
 * Holds the defaults of the search settings and turns the clock marks and counters of the search
 * state into phase lengths.
 */
#include "vexolib/search/searchsettings.h"

#include <algorithm>
#include "vexolib/search/findimages_impl.h"
#include "zarn_common/tmonotonicclock.h"

int g_minsim = 85;
int g_hamming_limit = 19;
int g_min_file_size_kb = 10;

tvexosearchstats vexo_getSearchStats()
{
    tsearchstate& state = searchState();
    tvexosearchstats stats;
    double start = state.startSeconds.load();
    double scanEnd = state.scanEndSeconds.load();
    // Raised to the scan's end, so a hash mark still at 0 gives hashSeconds 0 and not a negative
    // length.
    double hashEnd = std::max(state.hashEndSeconds.load(), scanEnd);
    double end = state.endSeconds.load();
    // Without an end mark the comparison is measured up to now.
    if (end <= 0)
        end = zarn::monotonicSeconds();
    stats.scanSeconds = scanEnd - start;
    stats.hashSeconds = hashEnd - scanEnd;
    stats.compareSeconds = std::max(0.0, end - hashEnd);
    stats.pairThreadSeconds = double(state.pairNanoseconds.load()) / 1e9;
    stats.confirmThreadSeconds = double(state.confirmNanoseconds.load()) / 1e9;
    // The lists are sized only after the ready flag is set; until then the count is 0.
    stats.files = int64_t(state.fileListReady.load() ? state.allFiles.size() + state.compareFilesOwn.size() : 0);
    stats.candidates = state.candidates.load();
    stats.scored = state.scored.load();
    return stats;
}
