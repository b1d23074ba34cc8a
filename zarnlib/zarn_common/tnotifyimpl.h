#pragma once
// The one implementation of zarn::tNotifyTmp: wraps a function object.

#include <functional>
#include <type_traits>
#include <utility>
#include "zarn_common/tnotifytmp.h"

namespace zarn {

// F is a function-object type callable as R(Args...), usually std::function.
// An empty function object (one that tests false) is not called: invoke then
// answers the value-initialised R (false, 0, null).
template <typename F, typename R, typename... Args>
class tNotifyImpl : public tNotifyTmp<R, Args...> {
public:
    explicit tNotifyImpl(F function) : m_function(std::move(function)) {}

    R invoke(Args... args) override
    {
        if constexpr (std::is_constructible_v<bool, const F&>) {
            if (!static_cast<bool>(m_function))
                return R();
        }
        return m_function(std::forward<Args>(args)...);
    }

    const F& function() const { return m_function; }

private:
    F m_function;
};

// The common case: a std::function of the same signature.
template <typename R, typename... Args>
using tNotifyFunction = tNotifyImpl<std::function<R(Args...)>, R, Args...>;

// Heap callable for the raw-pointer hand-over: makeNotify<void>([] { ... }).
template <typename R, typename... Args, typename Fn>
tNotifyTmp<R, Args...>* makeNotify(Fn&& function)
{
    return new tNotifyFunction<R, Args...>(std::function<R(Args...)>(std::forward<Fn>(function)));
}

} // namespace zarn
