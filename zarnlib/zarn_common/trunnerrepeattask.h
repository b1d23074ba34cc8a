#pragma once
// A task whose owned callable decides whether it runs again: a result of 1
// keeps a repeating entry queued, anything else (or no callable) ends it.
// The UI framework's interval timers post these.

#include <memory>
#include "zarn_common/tnotifytmp.h"
#include "zarn_common/ttask.h"

class tRunnerRepeatTask : public ttask {
public:
    // Takes ownership of the callable; null is allowed.
    explicit tRunnerRepeatTask(zarn::tNotifyTmp<int>* callable) : m_callable(callable) {}

    bool run() override { return m_callable && m_callable->invoke() == 1; }

private:
    std::unique_ptr<zarn::tNotifyTmp<int>> m_callable;
};
