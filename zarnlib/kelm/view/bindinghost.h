#pragma once
// What "@ct:" bindings and view actions reach of the view tree, the windows
// and the application. The implementation over real views is in use unless
// another is installed; tests install a recording stand-in. Objects are views (a window is a
// view) or the application, told apart by their class ids. UI thread only.

#include <cstdint>
#include <functional>
#include <vector>
#include "kelm/core/tattrvalue.h"

namespace kelm {

class Object;
struct tviewbindings;

class BindingHost {
public:
    virtual ~BindingHost() = default;

    // The installed host, else the host over views; never null.
    static BindingHost* instance();
    // Does not take ownership; null puts the host over views back.
    static void setInstance(BindingHost* host);
    // The view's component id through the installed host; 0 without a host
    // or a view.
    static int idOf(Object* view);

    // The view tree.
    virtual Object* parentOf(Object* view) = 0;
    // The window the view is attached to (a window's own window for a
    // window); null without one.
    virtual Object* windowOf(Object* view) = 0;
    virtual Object* application() = 0;
    // Deep search of the view's descendants; null when there is none.
    virtual Object* findViewByName(Object* within, const char* name) = 0;

    virtual std::vector<Object*> childrenOf(Object* view) = 0;
    // Deep search by component id, the view itself included.
    virtual Object* findViewById(Object* within, int id) = 0;
    virtual int viewId(Object* view) = 0;
    // True while the window reads its XML.
    virtual bool isLoadingXml(Object* window) = 0;
    // A named notification listener of a view (View::registerNotify); a
    // listener may unregister itself while it is called.
    using tListener = std::function<void(Object* view, int64_t value)>;
    virtual void registerNotify(Object* view, const char* name, const char* key, tListener listener) = 0;
    virtual void unregisterNotify(Object* view, const char* name, const char* key) = 0;

    // View::doCommand and Application::doCommand; missing arguments are null.
    virtual bool viewCommand(Object* view, const char* command, const char* const args[4]) = 0;
    virtual bool applicationCommand(Object* view, const char* command, const char* const args[4]) = 0;
    // initAttr of a view, then measure, layout and repaint it; of the
    // application (its resource context made first).
    virtual void assignViewAttr(Object* view, const char* attribute, const tAttrValue& value) = 0;
    virtual void assignApplicationAttr(const char* attribute, const tAttrValue& value) = 0;

    // The current value of a view's attribute; false when the view does not
    // know it.
    virtual bool readViewAttr(Object* view, const char* attribute, tAttrValue& out) = 0;
    // The value the application reports for a name ("appName", "versiontext").
    virtual tAttrValue applicationValue(const char* name) = 0;

    // The view's binding state; null when it has none yet and create is
    // false.
    virtual tviewbindings* bindingsOf(Object* view, bool create) = 0;
    // 1 when the view's property of that name takes layout bindings, 2 when
    // it takes other bindings, 0 when it takes none.
    virtual int bindingKindOf(Object* view, const char* attribute) = 0;
    // Applies a binding's value as if written in the XML; when the view's
    // margins, layout parameters or weight changed, the parent and the view
    // are marked for measure and layout.
    virtual void applyBindingValue(Object* view, const char* attribute, const tAttrValue& value) = 0;
    // Marks the view for layout and requests a layout pass.
    virtual void requestLayout(Object* view) = 0;
    // A view of that id in any window of the application.
    virtual Object* findViewInWindows(int id) = 0;
};

} // namespace kelm
