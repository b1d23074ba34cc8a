#pragma once
// Work list of the media-facts cache refresh: one task a cached file, in the
// order they were added, under the list's own lock.

#include <cstdint>
#include <memory>
#include <vector>
#include "zarn_common/tansistring.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tautolock.h"

struct tmediainfotask {
    int64_t iid { 0 };           // row of the media-facts table
    uint64_t hashId { 0 };       // file identity stored with the row
    int width { 0 };
    int height { 0 };
    uint8_t imageHash[16] {};
    TAnsiString path;            // UTF-8
    TAnsiString storedText;      // minfo text
};

class tmediainfolist {
public:
    tmediainfolist() = default;
    ~tmediainfolist();
    tmediainfolist(const tmediainfolist&) = delete;
    tmediainfolist& operator=(const tmediainfolist&) = delete;

    // Guards the tasks and whatever cursor the refresh keeps over them.
    tcriticalsection& lock() { return m_lock; }
    std::vector<std::unique_ptr<tmediainfotask>>& tasksNoLock()
    {
        ZASSERT_HELD(m_lock);
        return m_tasks;
    }
    void append(std::unique_ptr<tmediainfotask> task);
    void clear();
    int count();

private:
    tcriticalsection m_lock;
    std::vector<std::unique_ptr<tmediainfotask>> m_tasks;
};
