#pragma once
// The binding host over real views: "@ct:" bindings and view actions reach
// views, windows and the application through it. It is the host in use
// whenever no other is installed (tests install recording stand-ins).
// Without an application "app" resolves to nothing. UI thread only.

#include "kelm/view/bindinghost.h"

namespace kelm {

class View;

class ViewBindingHost : public BindingHost {
public:
    // The process-wide host over views (made on first use, kept until exit).
    static ViewBindingHost& shared();

    Object* parentOf(Object* view) override;
    Object* windowOf(Object* view) override;
    Object* application() override;
    Object* findViewByName(Object* within, const char* name) override;
    std::vector<Object*> childrenOf(Object* view) override;
    Object* findViewById(Object* within, int id) override;
    int viewId(Object* view) override;
    bool isLoadingXml(Object* window) override;
    void registerNotify(Object* view, const char* name, const char* key, tListener listener) override;
    void unregisterNotify(Object* view, const char* name, const char* key) override;
    bool viewCommand(Object* view, const char* command, const char* const args[4]) override;
    bool applicationCommand(Object* view, const char* command, const char* const args[4]) override;
    void assignViewAttr(Object* view, const char* attribute, const tAttrValue& value) override;
    void assignApplicationAttr(const char* attribute, const tAttrValue& value) override;
    bool readViewAttr(Object* view, const char* attribute, tAttrValue& out) override;
    tAttrValue applicationValue(const char* name) override;
    tviewbindings* bindingsOf(Object* view, bool create) override;
    int bindingKindOf(Object* view, const char* attribute) override;
    void applyBindingValue(Object* view, const char* attribute, const tAttrValue& value) override;
    void requestLayout(Object* view) override;
    Object* findViewInWindows(int id) override;
};

} // namespace kelm
