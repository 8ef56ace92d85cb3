// The floor of the idle fingerprint check: the least a check that waits for a finger
// must do. The first drive's sensor is switched on and polled every 200 ms from a
// thread, which sends one message per poll to a window of the UI thread and waits for
// it to be handled, as the check must. Writes the CLOCK_MONOTONIC nanoseconds to MARK
// once it polls, then runs until killed.
//
//   tessaly-bench-idle-floor MARK

#include <cstdio>
#include <string>
#include <thread>

#include "bench/MonotonicMark.h"
#include "device/ovFPDll.h"
#include "platform/kernel.h"
#include "platform/time.h"
#include "platform/window.h"

namespace {

constexpr plat::UINT kPollMessage = plat::WM_USER + 1101;
constexpr plat::DWORD kPollMs = 200;
constexpr unsigned char kFingerprintMode = 5;

class PollWindow : public plat::WindowProcedure {
public:
    plat::LRESULT HandleMessage(plat::HWND, plat::UINT message, plat::WPARAM, plat::LPARAM) override {
        if (message == kPollMessage) ++polls;
        return 0;
    }
    unsigned polls = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MARK\n", argv[0]);
        return 2;
    }
    _deviceConnectInfo drive{};
    char symbol[256] = {};
    int64_t capacity = 0;
    if (vsRefreshDeviceList() < 1 || vsGetADeviceFromDeviceList(0, &drive) != SDK_OK ||
        !vsInitFP(drive.accessoryType, symbol, &capacity)) {
        std::fprintf(stderr, "no drive\n");
        return 1;
    }
    const std::string path(symbol);
    if (!vsEnterFPMode(path.c_str(), kFingerprintMode) || !vsSetFingerPrintPower(path.c_str(), true)) {
        std::fprintf(stderr, "the sensor does not switch on\n");
        return 1;
    }
    PollWindow procedure;
    plat::CreateParams params;
    params.className = "TessalyIdleFloor";
    params.style = plat::WS_POPUP | plat::WS_VISIBLE;
    params.width = 432;
    params.height = 472;
    plat::HWND hwnd = plat::CreateWindowEx(params, &procedure);
    if (!hwnd) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    std::thread([hwnd, path, mark = std::string(argv[1])] {
        bench::WriteMonotonicMark(mark.c_str());
        while (!vsIsFingerOnSensor(path.c_str())) {
            plat::Sleep(kPollMs);
            plat::SendMessage(hwnd, kPollMessage, 1, 0);
        }
    }).detach();
    plat::MSG msg;
    while (plat::GetMessage(&msg)) plat::DispatchMessage(msg);
    return 0;
}
