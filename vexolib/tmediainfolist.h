#pragma once
// The task list of a media-facts refresh: the rows to check, with the shared
// cursor of the workers that take them.

#include <cstdint>
#include <vector>
#include "zarn_common/tansistring.h"
#include "zarn_common/tautolock.h"

// One row of mediainfotb to check.
struct tmediainfotask {
    int64_t iid { 0 };
    uint64_t hashId { 0 };     // the file identity stored with the row
    int width { 0 };
    int height { 0 };
    uint8_t imageHash[16] {};
    TAnsiString path;          // UTF-8 (file-name bytes)
    TAnsiString storedText;    // the minfo text
};

class tmediainfolist {
public:
    tmediainfolist() = default;
    ~tmediainfolist();
    tmediainfolist(const tmediainfolist&) = delete;
    tmediainfolist& operator=(const tmediainfolist&) = delete;

    // Destroys every task; under the lock.
    void clear();

    // Guards the tasks, the cursor and the position.
    tcriticalsection lock;
    std::vector<tmediainfotask*> tasks;  // owned, in the order added
    size_t cursor { 0 };                 // the next task to take
    int position { 0 };                  // its index
};
