/*
 * Checks that callables wrapped behind one abstract invoke interface answer, pass arguments and
 * are deleted correctly, and that a list owning such callables stays consistent when its listeners
 * change it. Probe listeners write their names into vectors outside the list, once when called and
 * once when destroyed. The tests fire the list, let listener bodies add, remove, replace, clear or
 * fire again from inside the call, and then compare both records. The recurring rule is that a
 * listener removed while a fire runs is deleted only after that fire.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/tnotifylist.h"

using zarn::tNotifyFunction;
using zarn::tNotifyTmp;

TEST(NotifyImpl, EmptyFunctionAnswersTheZeroValue)
{
    // The wrappers hold a null std::function, and calling one directly would throw
    // std::bad_function_call. The wrapper must notice this and return false, 0 or nullptr instead.
    std::unique_ptr<tNotifyTmp<bool>> asBool(new tNotifyFunction<bool>(nullptr));
    std::unique_ptr<tNotifyTmp<int>> asInt(new tNotifyFunction<int>(nullptr));
    std::unique_ptr<tNotifyTmp<void*, int>> asPointer(new tNotifyFunction<void*, int>(nullptr));
    std::unique_ptr<tNotifyTmp<void>> asVoid(new tNotifyFunction<void>(nullptr));
    EXPECT_FALSE(asBool->invoke());
    EXPECT_EQ(asInt->invoke(), 0);
    EXPECT_EQ(asPointer->invoke(3), nullptr);
    asVoid->invoke();
}

TEST(NotifyImpl, InvokesWithArgumentsAndDeletesTheFunctionThroughTheBase)
{
    auto token = std::make_shared<int>(5);
    // The lambda copies token, so the use count shows whether the stored function is alive: 2
    // while the callable exists, 1 after deletion through the base pointer. The first call gives 2
    // * 5 + 3 = 13.
    tNotifyTmp<int, int, const std::string&>* callable =
        zarn::makeNotify<int, int, const std::string&>([token](int a, const std::string& b) {
            return a * *token + static_cast<int>(b.size());
        });
    EXPECT_EQ(token.use_count(), 2);
    EXPECT_EQ(callable->invoke(2, "abc"), 13);
    EXPECT_EQ(callable->invoke(0, ""), 0);
    delete callable;
    EXPECT_EQ(token.use_count(), 1);
}

namespace {

// A listener that counts its calls and its destruction; body runs on each call.
struct tprobe {
    std::vector<std::string> calls;
    std::vector<std::string> deleted;
};

// The list takes ownership of listeners made with new and deletes them. The destructor writes to
// the probe, so each test declares its probe before its list, which makes the list die first.
class tlistener : public tNotifyTmp<void, int> {
public:
    tlistener(tprobe* probe, std::string name, std::function<void(int)> body = nullptr)
        : m_probe(probe)
        , m_name(std::move(name))
        , m_body(std::move(body))
    {
    }
    ~tlistener() override { m_probe->deleted.push_back(m_name); }
    void invoke(int value) override
    {
        // The name is recorded before the body runs, so calls from a nested fire appear after the
        // listener that started it.
        m_probe->calls.push_back(m_name);
        if (m_body)
            m_body(value);
    }

private:
    tprobe* m_probe;
    std::string m_name;
    std::function<void(int)> m_body;
};

using tlist = zarn::tNotifyList<int>;
using tnames = std::vector<std::string>;

} // namespace

TEST(NotifyList, SameListenerTwiceKeepsOneEntryAndAnIdReplaces)
{
    tprobe probe;
    tlist list;
    auto* a = new tlistener(&probe, "a");
    list.add(a, "k");
    // The second add of the same pointer leaves the first id in place: "b" added under "k" still
    // replaces "a" below, and the size stays 1.
    list.add(a, "other");
    EXPECT_EQ(list.size(), 1u);
    list.add(new tlistener(&probe, "b"), "k");
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(probe.deleted, tnames({ "a" }));
    // A null or empty id never matches another entry, so "c" and "d" are both kept beside "b".
    list.add(new tlistener(&probe, "c"), nullptr);
    list.add(new tlistener(&probe, "d"), "");
    list.fire(0);
    EXPECT_EQ(probe.calls, tnames({ "b", "c", "d" }));
}

TEST(NotifyList, ListenerAddedDuringFireIsCalledFromTheNextFire)
{
    tprobe probe;
    tlist list;
    list.add(new tlistener(&probe, "a", [&](int) { list.add(new tlistener(&probe, "late"), "late"); }), "a");
    list.add(new tlistener(&probe, "b"), "b");
    list.fire(1);
    EXPECT_EQ(probe.calls, tnames({ "a", "b" }));
    probe.calls.clear();
    list.fire(2);
    // "a" adds under the same id again: that replaces, so one "late" stays.
    EXPECT_EQ(probe.calls, tnames({ "a", "b", "late" }));
    EXPECT_EQ(list.size(), 3u);
}

TEST(NotifyList, RemovalByIdDuringFireTakesEffectAfterIt)
{
    tprobe probe;
    tlist list;
    // The first fire finds "c" and removes one entry, the second finds none. "c" is still called
    // in the first fire, although "a" removed it before its turn.
    list.add(new tlistener(&probe, "a", [&](int value) { EXPECT_EQ(list.removeById("c"), value == 1 ? 1 : 0); }),
             "a");
    list.add(new tlistener(&probe, "b"), "b");
    list.add(new tlistener(&probe, "c"), "c");
    list.fire(1);
    EXPECT_EQ(probe.calls, tnames({ "a", "b", "c" }));
    EXPECT_EQ(probe.deleted, tnames({ "c" }));
    probe.calls.clear();
    list.fire(2);
    EXPECT_EQ(probe.calls, tnames({ "a", "b" }));
}

TEST(NotifyList, RemoveCurrentDropsTheListenerAfterItsCall)
{
    tprobe probe;
    tlist list;
    // Outside a fire there is no current listener, so nothing can be removed.
    EXPECT_FALSE(list.removeCurrent());
    list.add(new tlistener(&probe, "a"), "a");
    list.add(new tlistener(&probe, "b",
                            [&](int) {
                                EXPECT_TRUE(list.removeCurrent());
                                EXPECT_TRUE(probe.deleted.empty());
                            }),
             "b");
    list.add(new tlistener(&probe, "c"), "c");
    list.fire(1);
    EXPECT_EQ(probe.calls, tnames({ "a", "b", "c" }));
    EXPECT_EQ(probe.deleted, tnames({ "b" }));
    probe.calls.clear();
    list.fire(2);
    EXPECT_EQ(probe.calls, tnames({ "a", "c" }));
}

TEST(NotifyList, ListenerReplacedDuringItsOwnCallIsDeletedAfterTheFire)
{
    tprobe probe;
    tlist list;
    bool replaced = false;
    list.add(new tlistener(&probe, "a",
                            [&](int) {
                                if (replaced)
                                    return;
                                replaced = true;
                                // The replacement takes over the position of "a", so the second
                                // fire calls "a2" before "b". The old listener is still executing
                                // here and must not be deleted yet.
                                list.add(new tlistener(&probe, "a2"), "a");
                                EXPECT_TRUE(probe.deleted.empty());
                            }),
             "a");
    list.add(new tlistener(&probe, "b"), "b");
    list.fire(1);
    EXPECT_EQ(probe.calls, tnames({ "a", "b" }));
    EXPECT_EQ(probe.deleted, tnames({ "a" }));
    probe.calls.clear();
    list.fire(2);
    EXPECT_EQ(probe.calls, tnames({ "a2", "b" }));
}

TEST(NotifyList, ClearDuringFireSkipsTheRestAndEmptiesTheList)
{
    tprobe probe;
    tlist list;
    // Unlike removal by id, clearing also stops the running fire, so "b" is deleted without having
    // been called.
    list.add(new tlistener(&probe, "a", [&](int) { list.clear(); }), "a");
    list.add(new tlistener(&probe, "b"), "b");
    list.fire(1);
    EXPECT_EQ(probe.calls, tnames({ "a" }));
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(probe.deleted.size(), 2u);
}

TEST(NotifyList, NestedFireThatRemovesAnEarlierEntryKeepsTheOuterOrder)
{
    tprobe probe;
    tlist list;
    // The value serves as the nesting depth. fire(0) makes "b" start fire(1), in which "a" removes
    // itself; in the last fire(5) "b" starts no further fire because 5 is not 0.
    list.add(new tlistener(&probe, "a", [&](int depth) { if (depth > 0) list.removeCurrent(); }), "a");
    list.add(new tlistener(&probe, "b", [&](int depth) { if (depth == 0) list.fire(1); }), "b");
    list.add(new tlistener(&probe, "c"), "c");
    list.fire(0);
    // Outer: a, b (inner: a removed, b, c), then c once more.
    EXPECT_EQ(probe.calls, tnames({ "a", "b", "a", "b", "c", "c" }));
    EXPECT_EQ(probe.deleted, tnames({ "a" }));
    probe.calls.clear();
    list.fire(5);
    EXPECT_EQ(probe.calls, tnames({ "b", "c" }));
}

TEST(NotifyList, DestroyingTheListDeletesEveryListener)
{
    tprobe probe;
    {
        // The inner scope ends the list while the probe lives on to receive both names, in list
        // order.
        tlist list;
        list.add(new tlistener(&probe, "a"), "a");
        list.add(new tlistener(&probe, "b"), nullptr);
    }
    EXPECT_EQ(probe.deleted, tnames({ "a", "b" }));
}
