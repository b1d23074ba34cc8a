// The hooks views start with: animations play on the view through its
// attributes; "@ct:" bindings and the "action" text go to their code over the
// binding host; layers are the private record's. The others stay empty until
// their parts install them.

#include "kelm/view/viewhooks.h"

#include "kelm/animation/animation.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"
#include "kelm/animation/objectanimator.h"
#include "kelm/view/tviewbindings.h"
#include "kelm/view/viewaction.h"

namespace kelm {

namespace {

Animation* animationOf(Object* object)
{
    return object && object->isKindOf(CLASSID_ANIMATION) ? static_cast<Animation*>(object) : nullptr;
}

// Each object animator writes through the view's attribute handling, with an
// invalidation before and after and a layout request in between, and reads
// the view's current value.
void bindAnimators(Animation* animation, View* view)
{
    animation->enumAnimations([view](Animation& part) {
        if (!part.isKindOf(CLASSID_OBJECTANIMATOR))
            return;
        auto& animator = static_cast<ObjectAnimator&>(part);
        if (!view) {
            animator.setPropertySetter(nullptr);
            animator.setPropertyGetter(nullptr);
            return;
        }
        animator.setPropertySetter([view](const TAnsiString& name, tAttrValue& value) {
            view->invalidate();
            view->onInitWithAttrObject(name.c_str(), value, view->getResContext());
            view->markNeedsMeasure(true);
            view->markNeedsLayout(true);
            view->requestLayout();
            view->invalidate();
        });
        animator.setPropertyGetter(
            [view](const TAnsiString& name, tAttrValue& value) { view->getAttrValue(name.c_str(), value); });
    });
}

ViewHooks makeDefaultHooks()
{
    ViewHooks hooks;
    installLayerHooks(hooks);
    hooks.stopAnimation = [](Object* object) {
        if (Animation* animation = animationOf(object))
            animation->stop();
    };
    hooks.cloneAnimation = [](Object* object) -> Object* {
        Animation* animation = animationOf(object);
        if (!animation)
            return nullptr;
        Animation* copy = animation->clone();
        if (copy)
            copy->addRef();
        return copy;
    };
    hooks.repeatCount = [](Object* object) {
        Animation* animation = animationOf(object);
        return animation ? animation->getRepeatCount() : -1;
    };
    hooks.playAnimation = [](Object* object, View* view, bool start) {
        Animation* animation = animationOf(object);
        if (!animation)
            return;
        animation->loadWithContext(view->getResContext());
        bindAnimators(animation, view);
        if (start)
            animation->start();
        else
            animation->resume();
    };
    hooks.unbindAnimation = [](Object* object) {
        if (Animation* animation = animationOf(object)) {
            animation->stop();
            bindAnimators(animation, nullptr);
        }
    };
    hooks.removeBindings = [](View* view) {
        ViewBindings::removeAllItems(view, BINDING_LAYOUT);
        ViewBindings::removeAllItems(view, BINDING_OTHER);
    };
    hooks.bindingsLoaded = [](View* view) { ViewBindings::onDidXmlLoaded(view, view->isKindOf(CLASSID_WINDOW)); };
    hooks.reevaluateOtherDependants = [](View* view) { ViewBindings::updateOtherDependants(view); };
    hooks.bindAction = [](View* view, const char* action) { ViewAction::updateActionText(view, action); };
    return hooks;
}

} // namespace

ViewHooks& ViewHooks::instance()
{
    static ViewHooks hooks = makeDefaultHooks();
    return hooks;
}

} // namespace kelm
