#pragma once
// "@ct:" bindings: a view attribute bound to an expression over attributes of
// other objects ("@ct:parent.rectWidth/5", "@ct:checkboxSelFolder.checked",
// "@ct:app.appName"). Layout bindings (sizes, positions and the like) follow
// their sources' rectangles; other bindings (enable, checked, visible, text,
// ...) follow control states, visibility and window state. A view records
// itself with every view its expressions read and is re-evaluated when one
// of them reports a change. Through BindingHost; log tag "kl.view....".
// UI thread only.

#include <cstdint>
#include <functional>
#include "kelm/view/tconstraitlist.h"
#include "kelm/view/tconstraittootherlist.h"
#include "kelm/core/ttimerresult.h"

namespace kelm {

class Object;
struct ExpressionToken;

enum tBindingKind { BINDING_LAYOUT = 0, BINDING_OTHER = 1 };

// A view's binding state; lists exist only once used.
struct tviewbindings {
    tviewbindings() = default;
    tviewbindings(const tviewbindings&) = delete;
    tviewbindings& operator=(const tviewbindings&) = delete;
    ~tviewbindings();

    tconstraitList* pendingLayoutBindings { nullptr };
    tconstraitToOtherList* layoutDependants { nullptr };
    tconstraitList* layoutBindings { nullptr };
    tconstraitList* pendingOtherBindings { nullptr };
    tconstraitToOtherList* otherDependants { nullptr };
    tconstraitList* otherBindings { nullptr };
    // Bit 0: a layout binding added by code waits for the next layout pass;
    // bit 1: an other binding was added by code.
    uint32_t bindingFlags { 0 };
    bool applyingLayoutBindings { false };
    bool applyingOtherBindings { false };
    bool updatingOtherDependants { false };
    bool updatingLayoutDependants { false };

    tconstraitList*& pending(int kind) { return kind == BINDING_LAYOUT ? pendingLayoutBindings : pendingOtherBindings; }
    tconstraitList*& active(int kind) { return kind == BINDING_LAYOUT ? layoutBindings : otherBindings; }
    tconstraitToOtherList*& dependants(int kind) { return kind == BINDING_LAYOUT ? layoutDependants : otherDependants; }
};

class ViewBindings {
public:
    // (target attribute, object or null, object path, attribute, item);
    // TIMER_END stops the walk.
    using tReferenceCallback = std::function<tTimerResult(const TAnsiString& target, Object* object,
        const TAnsiString& objectPath, const TAnsiString& attribute, tconstraitItem& item)>;

    // An attribute text read from XML for a property of that kind: a text
    // starting with "@ct:" becomes a pending binding (true); anything else
    // is left to the property (false).
    static bool addFromXml(Object* view, const char* attribute, int kind, const char* text, int mask);
    // A binding by code: target = (source's sourceAttribute, operator code
    // 0..6, operand). Replaces an existing binding of the target.
    static void addConstrait(Object* view, const TAnsiString& target, Object* source,
        const TAnsiString& sourceAttribute, int op, const tAttrValue& operand);
    static bool findConstrait(Object* view, const TAnsiString& target, Object** source);
    static void removeConstrait(Object* view, const TAnsiString& target);
    // Every binding of a kind goes, with the view's entries in its sources'
    // dependant lists (view destruction, a child detached to be destroyed).
    static void removeAllItems(Object* view, int kind);

    // The view's XML is complete: pending bindings become active; a window
    // also resolves its whole tree and applies and propagates every binding.
    static void onDidXmlLoaded(Object* view, bool isWindow);
    static void resolvePendingBindings(Object* view, bool finalPass);

    // Evaluates and applies one binding; false when the expression failed
    // (nothing applied).
    static bool applyConstraitItem(Object* view, tconstraitItem& item);
    static void doConstraitByName(Object* view, const TAnsiString& target, int kind);
    static void applyLayoutBindings(Object* view, bool recursive);
    static void applyOtherBindings(Object* view);
    // After a layout pass of the view: a layout binding added by code applies.
    static void afterLayoutPass(Object* view);
    static void updateLayoutDependants(Object* view);
    static void updateOtherDependants(Object* view);

    static bool enumerate_expression_tokenItems(Object* view, tconstraitItem& item,
        const tReferenceCallback& callback, bool requireResolved);
    // The current value a reference token reads.
    static tAttrValue calculateSrcAttrValue(Object* view, const ExpressionToken& reference);
};

} // namespace kelm
