#pragma once
// A scroll bar stand-in until the control exists: a View with the scroll bar
// interface that keeps the range and position as the control does and
// records what the owner asked of it. Layout names starting with 'h' make a
// horizontal bar, others a vertical one, `size` pixels thick.

#include <string>
#include "kelm/view/scrollbarcontrol.h"
#include "kelm/view/view.h"
#include "kelm/view/viewhooks.h"

namespace viewtest {

class StandinScrollbar : public kelm::View, public kelm::ScrollbarControl {
public:
    StandinScrollbar(kelm::ResContext* context, const char* layout, int size) : m_layout(layout ? layout : "")
    {
        m_context = context;
        const kelm::tLayoutParam thick { kelm::tLayoutParam::MODE_FIXED, size };
        const kelm::tLayoutParam along { kelm::tLayoutParam::MODE_WRAP_CONTENT, 0 };
        if (isHorizontal()) {
            setWidthParam(along);
            setHeightParam(thick);
        } else {
            setWidthParam(thick);
            setHeightParam(along);
        }
    }
    const char* className() const override { return "StandinScrollbar"; }

    void setParams(int64_t page, int64_t min, int64_t max) override
    {
        ++m_setParamsCalls;
        if (page == m_page && min == m_min && max == m_max)
            return;
        m_page = page;
        m_min = min;
        m_max = max;
        m_position = clamp(m_position);
    }
    void setPosition(int64_t position, bool relayout, bool notify) override
    {
        (void)relayout;
        m_position = clamp(position);
        if (notify && m_onPositionChanged)
            m_onPositionChanged(this);
    }
    int64_t getPosition() const override { return m_position; }
    void setOnPositionChanged(std::function<void(kelm::View*)> callback) override
    {
        m_onPositionChanged = std::move(callback);
    }
    void setStep(int64_t step) override { m_step = step; }
    void setFloating(bool floating) override { m_floating = floating; }

    bool isHorizontal() const { return !m_layout.empty() && m_layout[0] == 'h'; }
    int64_t clamp(int64_t value) const { return value < m_min ? m_min : (value > m_max ? m_max : value); }

    std::string m_layout;
    kelm::ResContext* m_context { nullptr };
    int64_t m_page { 10 };
    int64_t m_min { 0 };
    int64_t m_max { 100 };
    int64_t m_position { 0 };
    int64_t m_step { 1 };
    bool m_floating { false };
    int m_setParamsCalls { 0 };
    std::function<void(kelm::View*)> m_onPositionChanged;
};

// Installs the stand-in as the scroll bar factory; counts the bars made.
inline void installStandinScrollbars(kelm::ViewHooks& hooks, int size, int* made = nullptr)
{
    hooks.newScrollbar = [size, made](kelm::ResContext* context, const char* layout) -> kelm::View* {
        if (made)
            ++*made;
        return new StandinScrollbar(context, layout, size);
    };
}

} // namespace viewtest
