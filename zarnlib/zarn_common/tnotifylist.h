#pragma once
// A list of owned listeners, each registered under an optional id, that
// tolerates listeners adding, replacing and removing listeners (their own
// entry included) while the list is calling them. UI-thread only: the
// tolerance is for re-entrance from listeners, not for other threads.
//
// - add: the same listener object twice keeps one entry; a listener under an
//   id that an entry already has replaces that entry's listener at once; while
//   the list is calling, new entries wait and are first called by the next fire.
// - removeById while calling: the entries are still called in this fire and go
//   away when it ends; removeCurrent drops the running listener right after
//   its call.
// - A listener object is never deleted while it runs: one removed or replaced
//   during its own call (also from a nested fire of the same list) is deleted
//   when the outermost fire ends.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>
#include "zarn_common/tnotifytmp.h"

namespace zarn {

template <typename... Args>
class tNotifyList {
public:
    using tListener = tNotifyTmp<void, Args...>;

    tNotifyList() = default;
    ~tNotifyList() { clear(); }
    tNotifyList(const tNotifyList&) = delete;
    tNotifyList& operator=(const tNotifyList&) = delete;

    // Takes ownership of the listener; id may be null or empty (no id).
    void add(tListener* listener, const char* id);
    void fire(Args... args);
    // Answers the number of entries removed now or marked for removal.
    int removeById(const char* id);
    // From inside a listener: remove it right after its call. False when idle.
    bool removeCurrent();
    // While calling, the rest of the fire is skipped and the list empties when
    // the outermost fire ends.
    void clear();

    bool isCalling() const { return !m_callStack.empty(); }
    bool contains(const tListener* listener) const;
    std::size_t size() const { return m_entries.size(); }

private:
    struct tentry {
        std::unique_ptr<tListener> listener;
        std::string id;
    };
    using tentries = std::vector<std::unique_ptr<tentry>>;

    static bool hasId(const char* id) { return id && id[0]; }
    tentry* findByListener(const tentries& entries, const tListener* listener) const;
    tentry* findById(const tentries& entries, const char* id) const;
    bool isRunning(const tListener* listener) const;
    void replaceListener(tentry* entry, tListener* listener);
    void eraseAt(std::size_t index);
    std::size_t callEntry(std::size_t index, Args... args);
    void finishOutermostFire();
    void clearNow();

    tListener* m_current { nullptr };
    bool m_removeCurrent { false };
    bool m_clearRequested { false };
    tentries m_entries;
    std::vector<tListener*> m_pendingRemovals;
    tentries m_pendingAdditions;
    // Listeners being called, outermost first (a nested fire pushes again).
    std::vector<tListener*> m_callStack;
    // Entries and listeners taken out while a fire may still run them.
    tentries m_retiredEntries;
    std::vector<std::unique_ptr<tListener>> m_retiredListeners;
};

template <typename... Args>
void tNotifyList<Args...>::add(tListener* listener, const char* id)
{
    if (!listener)
        return;
    if (findByListener(m_entries, listener) || findByListener(m_pendingAdditions, listener))
        return;
    if (hasId(id)) {
        tentry* same = findById(m_entries, id);
        if (!same)
            same = findById(m_pendingAdditions, id);
        if (same) {
            replaceListener(same, listener);
            return;
        }
    }
    auto entry = std::make_unique<tentry>();
    entry->listener.reset(listener);
    if (hasId(id))
        entry->id = id;
    if (isCalling())
        m_pendingAdditions.push_back(std::move(entry));
    else
        m_entries.push_back(std::move(entry));
}

template <typename... Args>
void tNotifyList<Args...>::fire(Args... args)
{
    std::size_t index = 0;
    while (index < m_entries.size() && !m_clearRequested)
        index = callEntry(index, args...);
    if (m_callStack.empty())
        finishOutermostFire();
}

// Calls the entry at index and answers the index of the next one to call.
// The entry is found again by address after the call, since a nested fire of
// this list may have taken entries out in front of it.
template <typename... Args>
std::size_t tNotifyList<Args...>::callEntry(std::size_t index, Args... args)
{
    tentry* entry = m_entries[index].get();
    tListener* listener = entry->listener.get();
    tListener* savedCurrent = m_current;
    bool savedRemove = m_removeCurrent;
    m_current = listener;
    m_removeCurrent = false;
    m_callStack.push_back(listener);
    listener->invoke(args...);
    m_callStack.pop_back();
    bool remove = m_removeCurrent;
    m_current = savedCurrent;
    m_removeCurrent = savedRemove;

    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [entry](const std::unique_ptr<tentry>& e) { return e.get() == entry; });
    if (it == m_entries.end())
        return std::min(index, m_entries.size());
    std::size_t position = static_cast<std::size_t>(it - m_entries.begin());
    if (remove && entry->listener.get() == listener) {
        eraseAt(position);
        return position;
    }
    return position + 1;
}

template <typename... Args>
int tNotifyList<Args...>::removeById(const char* id)
{
    if (!hasId(id))
        return 0;
    int count = 0;
    if (isCalling()) {
        for (auto& entry : m_entries) {
            if (entry->id == id) {
                m_pendingRemovals.push_back(entry->listener.get());
                ++count;
            }
        }
        return count;
    }
    for (std::size_t i = 0; i < m_entries.size();) {
        if (m_entries[i]->id == id) {
            eraseAt(i);
            ++count;
        } else {
            ++i;
        }
    }
    return count;
}

template <typename... Args>
bool tNotifyList<Args...>::removeCurrent()
{
    if (!m_current)
        return false;
    m_removeCurrent = true;
    return true;
}

template <typename... Args>
void tNotifyList<Args...>::clear()
{
    if (isCalling())
        m_clearRequested = true;
    else
        clearNow();
}

template <typename... Args>
bool tNotifyList<Args...>::contains(const tListener* listener) const
{
    return findByListener(m_entries, listener) != nullptr;
}

template <typename... Args>
typename tNotifyList<Args...>::tentry* tNotifyList<Args...>::findByListener(const tentries& entries,
                                                                              const tListener* listener) const
{
    for (auto& entry : entries) {
        if (entry->listener.get() == listener)
            return entry.get();
    }
    return nullptr;
}

template <typename... Args>
typename tNotifyList<Args...>::tentry* tNotifyList<Args...>::findById(const tentries& entries,
                                                                        const char* id) const
{
    for (auto& entry : entries) {
        if (entry->id == id)
            return entry.get();
    }
    return nullptr;
}

template <typename... Args>
bool tNotifyList<Args...>::isRunning(const tListener* listener) const
{
    return std::find(m_callStack.begin(), m_callStack.end(), listener) != m_callStack.end();
}

template <typename... Args>
void tNotifyList<Args...>::replaceListener(tentry* entry, tListener* listener)
{
    std::unique_ptr<tListener> old(entry->listener.release());
    entry->listener.reset(listener);
    if (isRunning(old.get()))
        m_retiredListeners.push_back(std::move(old));
}

template <typename... Args>
void tNotifyList<Args...>::eraseAt(std::size_t index)
{
    std::unique_ptr<tentry> entry = std::move(m_entries[index]);
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    if (isCalling())
        m_retiredEntries.push_back(std::move(entry));
}

template <typename... Args>
void tNotifyList<Args...>::finishOutermostFire()
{
    std::vector<tListener*> removals;
    removals.swap(m_pendingRemovals);
    for (tListener* listener : removals) {
        for (std::size_t i = 0; i < m_entries.size();) {
            if (m_entries[i]->listener.get() == listener)
                eraseAt(i);
            else
                ++i;
        }
    }
    for (auto& entry : m_pendingAdditions)
        m_entries.push_back(std::move(entry));
    m_pendingAdditions.clear();
    if (m_clearRequested) {
        m_clearRequested = false;
        clearNow();
    }
    // Moved out first: a listener's destructor may use the list again.
    tentries retiredEntries;
    retiredEntries.swap(m_retiredEntries);
    std::vector<std::unique_ptr<tListener>> retiredListeners;
    retiredListeners.swap(m_retiredListeners);
}

template <typename... Args>
void tNotifyList<Args...>::clearNow()
{
    for (auto& entry : m_pendingAdditions)
        m_entries.push_back(std::move(entry));
    m_pendingAdditions.clear();
    m_pendingRemovals.clear();
    tentries doomed;
    doomed.swap(m_entries);
}

} // namespace zarn
