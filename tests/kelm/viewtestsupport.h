#pragma once
// Stand-ins for the view tests: a window that records the messages it is
// sent, a view that counts its destruction, and a tree builder.

#include <functional>
#include <vector>
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"
#include "kelm/view/viewhooks.h"

namespace viewtest {

// Layout parameters of the layout tests.
const kelm::tLayoutParam kMatch { kelm::tLayoutParam::MODE_MATCH_PARENT, 0 };
const kelm::tLayoutParam kWrap { kelm::tLayoutParam::MODE_WRAP_CONTENT, 0 };
const kelm::tLayoutParam kUnset { kelm::tLayoutParam::MODE_NOT_SET, 0 };

inline kelm::tLayoutParam fixed(int value)
{
    return kelm::tLayoutParam { kelm::tLayoutParam::MODE_FIXED, value };
}

// Counts destructions so tests can tell a view was freed exactly once.
struct destroyCounter {
    int count { 0 };
};

class CountedView : public kelm::View {
public:
    explicit CountedView(destroyCounter* counter = nullptr, const char* name = nullptr) : m_counter(counter)
    {
        if (name)
            setName(name);
    }
    ~CountedView() override
    {
        if (m_counter)
            ++m_counter->count;
    }
    bool onMessage(kelm::Message& message) override
    {
        if (m_onMessage)
            m_onMessage(this, message);
        return View::onMessage(message);
    }
    std::function<void(CountedView*, kelm::Message&)> m_onMessage;

private:
    destroyCounter* m_counter;
};

// A top-level view that answers the window's class id and records messages.
class RecordingWindow : public kelm::View {
public:
    int classId() const override { return kelm::CLASSID_WINDOW; }
    const char* className() const override { return "RecordingWindow"; }
    bool isTopLevel() override { return true; }
    bool onMessage(kelm::Message& message) override
    {
        m_messages.push_back({ message.id, message.params[0], message.params[1] });
        return View::onMessage(message);
    }
    struct record {
        uint32_t id;
        int64_t p0;
        int64_t p1;
    };
    int countOf(uint32_t id) const
    {
        int n = 0;
        for (const record& r : m_messages)
            n += r.id == id ? 1 : 0;
        return n;
    }
    std::vector<record> m_messages;
};

// Installs hooks for a test and puts the previous ones back afterwards.
class hooksScope {
public:
    hooksScope() : m_saved(kelm::ViewHooks::instance()) {}
    ~hooksScope() { kelm::ViewHooks::instance() = m_saved; }
    kelm::ViewHooks& hooks() { return kelm::ViewHooks::instance(); }

private:
    kelm::ViewHooks m_saved;
};

// A view held by the test: one reference, released at scope end.
template <typename T = kelm::View>
class held {
public:
    template <typename... A>
    explicit held(A&&... args) : m_view(new T(std::forward<A>(args)...))
    {
        m_view->addRef();
    }
    ~held()
    {
        if (m_view)
            m_view->release();
    }
    held(const held&) = delete;
    held& operator=(const held&) = delete;
    T* operator->() const { return m_view; }
    T* get() const { return m_view; }

private:
    T* m_view;
};

// The names of a view's children in order, joined by spaces.
inline std::string childNames(kelm::View* parent)
{
    std::string names;
    for (kelm::View* child = parent->firstChild(); child; child = child->nextSibling()) {
        if (!names.empty())
            names += ' ';
        names += child->getName().c_str();
    }
    return names;
}

inline kelm::View* namedChild(kelm::View* parent, const char* name, bool isFloat = false, bool topMost = false,
    int index = -1)
{
    auto* child = new kelm::View();
    child->setName(name);
    child->impl()->isFloat = isFloat;
    child->impl()->topMost = topMost;
    parent->addChild(child, index);
    return child;
}

} // namespace viewtest
