/*
 * Gives each thread its own CppSQLite3DB per store, kept in a thread_local list of key and pointer
 * pairs. connection looks up the store's key and, on a miss, creates, lists and opens an object;
 * the list holds the one reference, which releaseInThread or the list's destructor gives up. No
 * lock is needed because a thread touches just its own list.
 */
#include "CppSQLite/cppsqlite3threadstore.h"

#include <atomic>
#include <utility>
#include <vector>

#include "CppSQLite/cppsqlite3db.h"
#include "zarn_common/mlog.h"

namespace {

std::atomic<uint64_t> g_nextStoreKey { 1 };

// The calling thread's connections, one per store; released at thread exit.
class tthreadslots {
public:
    ~tthreadslots()
    {
        // Release may log, and the logger may not touch this list.
        std::vector<std::pair<uint64_t, CppSQLite3DB*>> slots;
        slots.swap(m_slots);
        for (auto& slot : slots)
            slot.second->Release();
    }

    CppSQLite3DB* find(uint64_t key) const
    {
        for (const auto& slot : m_slots)
            if (slot.first == key)
                return slot.second;
        return nullptr;
    }

    // Does not look for duplicates; connection calls it only after find has missed.
    void set(uint64_t key, CppSQLite3DB* db) { m_slots.emplace_back(key, db); }

    CppSQLite3DB* take(uint64_t key)
    {
        for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
            if (it->first == key) {
                CppSQLite3DB* db = it->second;
                m_slots.erase(it);
                return db;
            }
        }
        return nullptr;
    }

private:
    std::vector<std::pair<uint64_t, CppSQLite3DB*>> m_slots;
};

thread_local tthreadslots t_slots;

} // namespace

CppSQLite3ThreadStore::CppSQLite3ThreadStore(topener opener, void* context)
    : m_opener(opener)
    , m_context(context)
    , m_key(g_nextStoreKey.fetch_add(1))
{
}

CppSQLite3DB* CppSQLite3ThreadStore::connection()
{
    if (CppSQLite3DB* db = t_slots.find(m_key))
        return db;
    CppSQLite3DB* db = new CppSQLite3DB();
    t_slots.set(m_key, db);
    if (m_opener && m_opener(db, m_context) >= 0 && db->isOpen())
        return db;
    MLOG_E("sqlcpp", "CppSQLite3ThreadStore::connection(),open failed.");
    // Taken by key rather than through db: if the opener already called releaseInThread, the slot
    // is empty and the object must not be released twice.
    if (CppSQLite3DB* failed = t_slots.take(m_key))
        failed->Release();
    return nullptr;
}

CppSQLite3DB* CppSQLite3ThreadStore::current() const
{
    return t_slots.find(m_key);
}

void CppSQLite3ThreadStore::releaseInThread()
{
    if (CppSQLite3DB* db = t_slots.take(m_key))
        db->Release();
}
