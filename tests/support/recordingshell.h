#pragma once
// A desktop shell that records what it is asked to open or show instead of
// starting programs; installed while it lives.

#include <string>
#include <vector>

#include "zarn_common/tdesktopshell.h"
#include "zarn_common/tfileutils.h"

namespace testsupport {

class recordingShell : public tdesktopshell {
public:
    struct tcall {
        int action { -1 };
        std::string target; // UTF-8
        bool operator==(const tcall& other) const { return action == other.action && target == other.target; }
    };

    recordingShell() : m_previous(tdesktopshell::install(this)) {}
    ~recordingShell() override { tdesktopshell::install(m_previous); }
    recordingShell(const recordingShell&) = delete;
    recordingShell& operator=(const recordingShell&) = delete;

    bool perform(int action, const char16_t* target) override
    {
        calls.push_back({ action, tfileutils::pathBytes(target) });
        return answer;
    }

    std::vector<tcall> calls;
    bool answer { true }; // what perform answers

private:
    tdesktopshell* m_previous { nullptr };
};

} // namespace testsupport
