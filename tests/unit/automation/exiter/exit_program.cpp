// exit_program: serves automation (TESSALY_AUTOMATION) for one window whose closing ends
// the process with exit(-1) from inside the message loop, as the client's fatal notices
// do, whatever the connections are sending then; reports the threads left at exit.

#include <cstdio>
#include <cstdlib>

#include "platform/window.h"
#include "ui/automation/AutomationServer.h"
#include "unit/startup/threads_at_exit.h"

namespace {

class EndOnClose : public plat::WindowProcedure {
public:
    plat::LRESULT HandleMessage(plat::HWND, plat::UINT message, plat::WPARAM, plat::LPARAM) override {
        if (message == plat::WM_CLOSE) std::exit(-1);
        return 0;
    }
};

}  // namespace

int main() {
    test_support::ReportThreadsLeftAtExit();
    if (!ui::StartAutomationFromEnvironment()) return 2;
    EndOnClose procedure;
    plat::CreateParams params;
    params.className = "EndOnClose";
    params.native = false;
    if (!plat::CreateWindowEx(params, &procedure)) return 3;
    std::fprintf(stderr, "ready\n");
    plat::MSG msg;
    while (plat::GetMessage(&msg)) plat::DispatchMessage(msg);
    return 0;
}
