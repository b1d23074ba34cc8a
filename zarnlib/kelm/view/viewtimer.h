#pragma once
// A timer whose life is bound to a view: it goes with the view at the
// latest. When the view is destroyed the timer stops and lets go of the
// view; it is destroyed then unless someone else holds a reference, in which
// case the last release destroys it. Repeat count always 0. UI thread only.

#include "kelm/core/timer.h"

namespace kelm {

class View;

class ViewTimer : public Timer {
public:
    ViewTimer(View* view, tNotify* notify, int interval, int startmode, int releaseMode, const char* name);
    ~ViewTimer() override;

    const char* className() const override { return "ViewTimer"; }
    // Null once the view was destroyed.
    View* getView() const { return m_view; }

protected:
    // Stops without calling back once the view is gone: a holder may have
    // started the timer again after the view died.
    tTimerResult onTimer() override;

private:
    View* m_view { nullptr };
    TAnsiString m_listenerName;

    void onViewDestroyed();
};

} // namespace kelm
