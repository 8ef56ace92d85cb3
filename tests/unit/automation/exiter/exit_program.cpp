// exit_program: serves automation (TESSALY_AUTOMATION) for one window whose closing ends
// the process with exit(-1) from inside the message loop, as the client's fatal notices
// do, whatever the connections are sending then. A function registered at exit before the
// server started runs after the server's own clean-up: it gives a thread that outlived the
// server time to run into what exit has destroyed, then reports the threads left.

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/window.h"
#include "ui/AutomationServer.h"

namespace {

class EndOnClose : public plat::WindowProcedure {
public:
    plat::LRESULT HandleMessage(plat::HWND, plat::UINT message, plat::WPARAM, plat::LPARAM) override {
        if (message == plat::WM_CLOSE) std::exit(-1);
        return 0;
    }
};

int CountThreads() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

void ReportThreadsLeft() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::fprintf(stderr, "threads left at exit: %d\n", CountThreads());
}

}  // namespace

int main() {
    std::atexit(ReportThreadsLeft);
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
