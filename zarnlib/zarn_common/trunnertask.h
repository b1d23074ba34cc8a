#pragma once
// A task that invokes one owned callable once.

#include <memory>
#include "zarn_common/tnotifytmp.h"
#include "zarn_common/ttask.h"

class tRunnerTask : public ttask {
public:
    // Takes ownership of the callable; null is allowed and runs nothing.
    explicit tRunnerTask(zarn::tNotifyTmp<void>* callable) : m_callable(callable) {}

    bool run() override
    {
        if (m_callable)
            m_callable->invoke();
        return true;
    }

private:
    std::unique_ptr<zarn::tNotifyTmp<void>> m_callable;
};
