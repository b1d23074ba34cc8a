/*
 * Deals out the indexes of one file list and brings the records, finished in whatever order, back
 * into list order. The plan sizes the record slots, so it must come before a finish can count.
 * Both finish and giveUp only mark files done and leave the appending to publish, which moves a
 * front over the unbroken run of done files.
 */
#include "vexolib/search/thashhandout.h"

#include <algorithm>
#include <numeric>
#include "vexolib/core/tvexoitem.h"

namespace {

// A grab is one file while the files are few against the workers, and up to
// 16 for long lists of cheap files (hashes served from the cache), so the
// cursor's lock stays cold.
const size_t kGrabsPerWorker = 32;
const size_t kLargestGrab = 16;

} // namespace

void thashhandout::clear()
{
    m_planned = false;
    m_order.clear();
    m_cursor = 0;
    m_grab = 1;
    m_records.clear();
    m_done.clear();
    m_doneUpTo = 0;
    m_publishedUpTo = 0;
    m_waiting = 0;
}

void thashhandout::plan(const std::vector<tvexoitem*>& files, int workers, bool largestFirst)
{
    if (m_planned)
        return;
    m_planned = true;
    const size_t n = files.size();
    m_order.resize(n);
    std::iota(m_order.begin(), m_order.end(), 0);
    // File size stands for the decoding work; equal sizes keep list order.
    if (largestFirst)
        std::stable_sort(m_order.begin(), m_order.end(),
                         [&files](int a, int b) { return files[size_t(a)]->size > files[size_t(b)]->size; });
    // With 8 workers, 1000 files give 1000 / 256 = 3 per grab; 100 files give 0, raised to 1, and
    // 10000 give 39, cut to 16.
    m_grab = std::clamp(n / (size_t(std::max(workers, 1)) * kGrabsPerWorker), size_t(1), kLargestGrab);
    m_records.resize(n);
    m_done.assign(n, 0);
}

std::vector<int> thashhandout::take()
{
    const size_t end = std::min(m_cursor + m_grab, m_order.size());
    std::vector<int> grab(m_order.begin() + long(m_cursor), m_order.begin() + long(end));
    m_cursor = end;
    return grab;
}

std::vector<int> thashhandout::closeRest()
{
    std::vector<int> rest(m_order.begin() + long(m_cursor), m_order.end());
    m_cursor = m_order.size();
    return rest;
}

bool thashhandout::finish(int index, const tvexohashitem* record, std::vector<tvexohashitem>& hashed, int batchSize)
{
    // A negative index turns into a huge one and fails the range check. A second report of a file
    // is dropped, so its record cannot be appended twice.
    const size_t at = size_t(index);
    if (at >= m_done.size() || m_done[at])
        return false;
    m_done[at] = 1;
    if (record)
        m_records[at] = std::make_unique<tvexohashitem>(*record);
    return publish(hashed, batchSize);
}

bool thashhandout::giveUp(const std::vector<int>& indexes, std::vector<tvexohashitem>& hashed)
{
    for (int index : indexes)
        if (size_t(index) < m_done.size())
            m_done[size_t(index)] = 1;
    return publish(hashed, -1);
}

bool thashhandout::publish(std::vector<tvexohashitem>& hashed, int batchSize)
{
    // With files 0, 1 and 3 done the front stops at 2; finishing 2 moves it to 4 in one call.
    for (; m_doneUpTo < m_done.size() && m_done[m_doneUpTo]; ++m_doneUpTo)
        if (m_records[m_doneUpTo])
            ++m_waiting;
    // With a batchSize of 10 the eleventh waiting record makes the batch due.
    const bool due = m_doneUpTo == m_done.size() || batchSize < 0 ||
                     (batchSize > 0 && m_waiting > size_t(batchSize));
    if (m_waiting == 0 || !due)
        return false;
    for (; m_publishedUpTo < m_doneUpTo; ++m_publishedUpTo) {
        std::unique_ptr<tvexohashitem>& record = m_records[m_publishedUpTo];
        if (record)
            hashed.push_back(*record);
        record.reset();
    }
    m_waiting = 0;
    return true;
}
