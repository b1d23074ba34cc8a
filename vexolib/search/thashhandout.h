#pragma once
// The hashing of one file list, shared by the search workers. Files are
// handed out a small grab at a time through one cursor (largest first when
// asked), so that no worker idles while another still holds the big
// pictures. Their records come back to the hashed list in list order, each
// once every file ahead of it is done, so the hashed list is the one that
// hashing the list in slices, slice after slice, gives: pairs, groups and
// their order do not depend on which worker took which file.
//
// Two locks of the search guard it: the hashing-slice lock the plan and the
// cursor (plan, take, closeRest), the hashed-lists lock the records and the
// publishing (finish, giveUp). The caller takes them; this class takes none.

#include <cstdint>
#include <memory>
#include <vector>
#include "vexolib/search/tvexohashitem.h"

struct tvexoitem;

class thashhandout {
public:
    // Forgets the previous search's list (both locks held, or no worker running).
    void clear();

    // Slice lock. Plans the hand-out of `files` to `workers` workers once per
    // search; later calls keep the first plan.
    void plan(const std::vector<tvexoitem*>& files, int workers, bool largestFirst);
    // Slice lock. The list indexes of the next grab; empty when all are out.
    std::vector<int> take();
    // Slice lock. Hands out nothing more (a stop): answers the indexes that
    // were never handed out, for giveUp.
    std::vector<int> closeRest();

    // Hashed-lists lock. The record of the file at `index`, or null for a
    // file that gave none (unreadable, or given up on a stop). Appends to
    // `hashed` the records that are now complete in list order, in batches of
    // more than `batchSize` records (0: all at once when the list is done).
    // Answers whether it appended any.
    bool finish(int index, const tvexohashitem* record, std::vector<tvexohashitem>& hashed, int batchSize);
    // Hashed-lists lock. Files that will give no record (a stop); what is
    // complete goes to `hashed`, whatever the batch size.
    bool giveUp(const std::vector<int>& indexes, std::vector<tvexohashitem>& hashed);

private:
    // batchSize below 0: whatever is complete goes now.
    bool publish(std::vector<tvexohashitem>& hashed, int batchSize);

    // Slice lock.
    bool m_planned { false };
    std::vector<int> m_order;   // list indexes in hand-out order
    size_t m_cursor { 0 };
    size_t m_grab { 1 };
    // Hashed-lists lock; sized by the plan, which comes before any finish.
    std::vector<std::unique_ptr<tvexohashitem>> m_records;  // by list index
    std::vector<uint8_t> m_done;
    size_t m_doneUpTo { 0 };      // every file before it is done
    size_t m_publishedUpTo { 0 }; // every record before it is in the hashed list
    size_t m_waiting { 0 };       // records between the two
};
