#pragma once
// The callable interface behind every callback, listener and posted task body.
//
// A callable is made on the heap by the side that supplies the code and handed
// over by pointer; the receiver owns it from then on, invokes it any number of
// times and deletes it through the virtual destructor.

namespace zarn {

template <typename R, typename... Args>
class tNotifyTmp {
public:
    virtual R invoke(Args... args) = 0;
    virtual ~tNotifyTmp() {}
};

} // namespace zarn
