/*
 * Implements BindingHost over fakeView trees that a test builds with add() and set(). Constructing
 * the host installs it as the BindingHost instance, so it must exist before the code under test
 * asks for one. Requests are answered from the tree, and commands, assignments, applied values and
 * layout requests are appended to calls as text for the test to compare. Listeners are stored on
 * the view they watch and run when the test calls fire().
 */
#pragma once
// A stand-in view tree, windows and application behind BindingHost that
// records what bindings and actions ask of them.

#include <map>
#include <memory>
#include <string>
#include <vector>
#include "kelm/view/bindinghost.h"
#include "kelm/core/classid.h"
#include "kelm/core/object.h"
#include "kelm/view/tviewbindings.h"

namespace kelmtest {

// A parent owns its children, while parent and ownerWindow are plain pointers that own nothing.
// The class id given at construction decides whether the host treats the view as a window.
class fakeView : public kelm::Object {
public:
    fakeView(const char* name, int id, int classId = kelm::CLASSID_VIEW) : m_classId(classId), id(id)
    {
        setName(name);
    }

    int classId() const override { return m_classId; }
    const char* className() const override { return "fakeView"; }

    // Takes ownership and returns a plain pointer for building further down. It stays valid when
    // the vector grows, because only the unique_ptr moves, not the view.
    fakeView* add(std::unique_ptr<fakeView> child)
    {
        child->parent = this;
        children.push_back(std::move(child));
        return children.back().get();
    }
    fakeView* add(const char* name, int childId, int classId = kelm::CLASSID_VIEW)
    {
        return add(std::make_unique<fakeView>(name, childId, classId));
    }
    void set(const char* attribute, int64_t number)
    {
        // Starts from a fresh value, so nothing of an earlier one, such as its text, stays behind.
        attrs[attribute] = kelm::tAttrValue();
        attrs[attribute].setInt(kelm::TYPE_INT_DEC, number);
    }

    int m_classId;
    int id;
    // Null for the root of a tree, which ends the climb in windowOf().
    fakeView* parent { nullptr };
    // A window that is no view's descendant (a popup) names its owner here.
    kelm::Object* ownerWindow { nullptr };
    bool loadingXml { false };
    std::vector<std::unique_ptr<fakeView>> children;
    std::map<std::string, kelm::tAttrValue> attrs;
    // Created on demand by bindingsOf(). Members are destroyed in reverse order, so a view's
    // bindings go before its children do.
    std::unique_ptr<kelm::tviewbindings> bindings;
    // Notification name to key and listener. Entries with the same name keep their order of
    // insertion, so fire() calls them in the order they were registered.
    std::multimap<std::string, std::pair<std::string, kelm::BindingHost::tListener>> listeners;
};

class fakeApplication : public kelm::Object {
public:
    fakeApplication() { setName("app"); }
    int classId() const override { return kelm::CLASSID_APPLICATION; }
};

class fakeBindingHost : public kelm::BindingHost {
public:
    // There is a single instance slot, and the destructor clears it whichever host set it, so two
    // hosts must not be alive at once.
    fakeBindingHost() { setInstance(this); }
    ~fakeBindingHost() override { setInstance(nullptr); }

    // An unchecked cast: the object must be a fakeView. The application object is not one and must
    // not be passed here.
    static fakeView* view(kelm::Object* object) { return static_cast<fakeView*>(object); }

    kelm::Object* parentOf(kelm::Object* v) override { return view(v)->parent; }
    // A window answers with its owner if it has one, otherwise with itself. Other views climb to
    // the nearest window above them, whose owner is not followed: a button in a popup gets the
    // popup, the popup itself gets its owner. A view outside a window gets null.
    kelm::Object* windowOf(kelm::Object* v) override
    {
        fakeView* current = view(v);
        if (current->isKindOf(kelm::CLASSID_WINDOW))
            return current->ownerWindow ? current->ownerWindow : current;
        for (fakeView* up = current->parent; up; up = up->parent) {
            if (up->isKindOf(kelm::CLASSID_WINDOW))
                return up;
        }
        return nullptr;
    }
    kelm::Object* application() override { return &app; }
    // Searches depth first, a child's whole subtree before its next sibling, and the first match
    // wins. Unlike findViewById(), it does not test the starting view itself.
    kelm::Object* findViewByName(kelm::Object* within, const char* name) override
    {
        for (auto& child : view(within)->children) {
            if (child->getName() == name)
                return child.get();
            if (kelm::Object* found = findViewByName(child.get(), name))
                return found;
        }
        return nullptr;
    }
    std::vector<kelm::Object*> childrenOf(kelm::Object* v) override
    {
        std::vector<kelm::Object*> list;
        for (auto& child : view(v)->children)
            list.push_back(child.get());
        return list;
    }
    kelm::Object* findViewById(kelm::Object* within, int id) override
    {
        if (view(within)->id == id)
            return within;
        for (auto& child : view(within)->children) {
            if (kelm::Object* found = findViewById(child.get(), id))
                return found;
        }
        return nullptr;
    }
    int viewId(kelm::Object* v) override { return view(v)->id; }
    bool isLoadingXml(kelm::Object* window) override { return view(window)->loadingXml; }
    void registerNotify(kelm::Object* v, const char* name, const char* key, tListener listener) override
    {
        // A null key is stored as "", which is also how unregisterNotify() reads it, so a listener
        // registered without a key can be removed without one.
        view(v)->listeners.emplace(name, std::make_pair(std::string(key ? key : ""), std::move(listener)));
    }
    // Renames the key of the first match and leaves the entry in place until fire() sweeps it out.
    // With duplicates, each call removes one, as a renamed entry no longer matches.
    void unregisterNotify(kelm::Object* v, const char* name, const char* key) override
    {
        auto range = view(v)->listeners.equal_range(name);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second.first == (key ? key : "")) {
                // removed after the firing loop, as a notification list does
                // for a listener that unregisters itself
                it->second.first = "\x01removed";
                return;
            }
        }
    }
    // Fires a notification the way a view does.
    void fire(kelm::Object* v, const char* name)
    {
        // Listeners are copied first, so one that registers or unregisters during its call can't
        // upset the loop. One added meanwhile waits for the next firing, and one removed meanwhile
        // still runs this time. This local list hides the member of the same name.
        std::vector<tListener> calls;
        auto range = view(v)->listeners.equal_range(name);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second.first != "\x01removed")
                calls.push_back(it->second.second);
        }
        for (auto& call : calls)
            call(v, 0);
        // The sweep covers the view's other notifications too, not just the one fired. It reads
        // the view after the calls, so a listener must not destroy it.
        for (auto it = view(v)->listeners.begin(); it != view(v)->listeners.end();) {
            if (it->second.first == "\x01removed")
                it = view(v)->listeners.erase(it);
            else
                ++it;
        }
    }
    // Counts entries marked as removed as well, until the next fire() on that view.
    size_t listenerCount(kelm::Object* v, const char* name) { return view(v)->listeners.count(name); }

    // Logs the command and reports it as handled, whatever it is.
    bool viewCommand(kelm::Object* v, const char* command, const char* const args[4]) override
    {
        record("view", v, command, args);
        return true;
    }
    bool applicationCommand(kelm::Object* v, const char* command, const char* const args[4]) override
    {
        record("app", v, command, args);
        return true;
    }
    // Logs without touching attrs, so a later readViewAttr() doesn't see the value.
    // applyBindingValue() does both.
    void assignViewAttr(kelm::Object* v, const char* attribute, const kelm::tAttrValue& value) override
    {
        calls.push_back("assign " + std::string(v->getName().c_str()) + "." + attribute + "=" + textOf(value));
    }
    void assignApplicationAttr(const char* attribute, const kelm::tAttrValue& value) override
    {
        calls.push_back("assign app." + std::string(attribute) + "=" + textOf(value));
    }
    // Leaves out untouched when the view has no such attribute.
    bool readViewAttr(kelm::Object* v, const char* attribute, kelm::tAttrValue& out) override
    {
        auto it = view(v)->attrs.find(attribute);
        if (it == view(v)->attrs.end())
            return false;
        out = it->second;
        return true;
    }
    kelm::tAttrValue applicationValue(const char* name) override
    {
        // Echoes the name back, "x" giving "app:x", so a test can tell which name was asked for.
        kelm::tAttrValue value;
        value.setString(kelm::TYPE_STRING, (std::string("app:") + name).c_str());
        return value;
    }
    // Null if the view has none and create is false. The view keeps ownership of what is returned.
    kelm::tviewbindings* bindingsOf(kelm::Object* v, bool create) override
    {
        fakeView* target = view(v);
        if (!target->bindings && create)
            target->bindings = std::make_unique<kelm::tviewbindings>();
        return target->bindings.get();
    }
    int bindingKindOf(kelm::Object*, const char* attribute) override
    {
        std::string name(attribute);
        return name == "width" || name == "height" ? 1 : 2;
    }
    void applyBindingValue(kelm::Object* v, const char* attribute, const kelm::tAttrValue& value) override
    {
        view(v)->attrs[attribute] = value;
        calls.push_back("apply " + std::string(v->getName().c_str()) + "." + attribute + "=" + textOf(value));
    }
    void requestLayout(kelm::Object* v) override { calls.push_back("layout " + std::string(v->getName().c_str())); }
    kelm::Object* findViewInWindows(int id) override
    {
        for (fakeView* window : windows) {
            if (kelm::Object* found = findViewById(window, id))
                return found;
        }
        return nullptr;
    }

    // Numbers come before text, so a number that also carries its text is logged as a number.
    // Floats lose their fraction: 7.9 is logged as 7 and 0.5 as 0.
    static std::string textOf(const kelm::tAttrValue& value)
    {
        if (value.isIntClass())
            return std::to_string(value.value.i);
        if (value.isFloatClass())
            return std::to_string(static_cast<int>(value.value.f));
        if (value.stringValue())
            return value.stringValue();
        if (value.text)
            return value.text;
        return "<empty>";
    }

    fakeApplication app;
    // The trees findViewInWindows() searches, in this order. The test fills the list and keeps the
    // windows alive.
    std::vector<fakeView*> windows;
    // Grows in the order of the requests. Nothing here empties it, so a test that checks in stages
    // clears it itself.
    std::vector<std::string> calls;

private:
    // Writes the four argument slots even when they are null, since building a std::string from
    // null is undefined. A command "show" with one argument "a" on view "title" gives "view title
    // show a <null> <null> <null>".
    void record(const char* kind, kelm::Object* v, const char* command, const char* const args[4])
    {
        std::string line = std::string(kind) + " " + v->getName().c_str() + " " + (command ? command : "<null>");
        for (int i = 0; i < 4; ++i)
            line += std::string(" ") + (args[i] ? args[i] : "<null>");
        calls.push_back(line);
    }
};

} // namespace kelmtest
