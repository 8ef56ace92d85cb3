#include "ui/accessibility/Activation.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/library.h"
#include "platform/window.h"
#include "ui/PaintManager.h"
#include "ui/accessibility/AccessibleTree.h"
#include "ui/accessibility/BusProbe.h"

namespace ui::accessibility {

ToolkitObserver* g_observer = nullptr;
bool g_framePresented = false;

namespace {

constexpr plat::UINT kEnable = plat::WM_USER + 1;
constexpr plat::UINT kRefresh = plat::WM_USER + 2;
constexpr plat::UINT kDispatch = plat::WM_USER + 3;
constexpr plat::UINT kWork = plat::WM_USER + 4;
constexpr plat::UINT_PTR kAnnounceTimer = 1;
// The bus tells the bridge who listens a moment after it joins; what it says before goes
// unheard.
constexpr unsigned kAnnounceDelayMs = 500;

// The main window's title names the application; a process showing only a message box
// goes by its program name.
std::u16string ApplicationName() {
    for (plat::HWND hwnd : plat::EnumTopLevelWindows()) {
        if (CPaintManagerUI::FromWindow(hwnd) && !plat::GetWindowOwner(hwnd) && plat::GetClassName(hwnd) != "#32770" &&
            !plat::GetWindowText(hwnd).empty()) {
            return plat::GetWindowText(hwnd);
        }
    }
    const std::string program = program_invocation_short_name;
    return std::u16string(program.begin(), program.end());
}

class Activator final : public plat::WindowProcedure, public TreeHost {
public:
    plat::HWND relay = nullptr;
    std::unique_ptr<BusProbe> probe;
    std::unique_ptr<AccessibleTree> tree;
    Bridge* bridge = nullptr;
    plat::HMODULE module = nullptr;
    std::deque<std::function<void()>> work;
    bool refused = false;

    bool EnsureRelay() {
        if (relay) return true;
        plat::CreateParams params;
        params.className = kRelayClass;
        params.native = false;
        relay = plat::CreateWindowEx(params, this);
        return relay != nullptr;
    }

    bool Load() {
        if (bridge) return true;
        if (refused) return false;
        refused = true;  // one attempt: a missing module is reported once, not at every ask
        module = plat::LoadLibrary("TessalyAtk");
        auto factory =
            module ? reinterpret_cast<BridgeFactory>(plat::GetProcAddress(module, kBridgeFactoryName)) : nullptr;
        if (!factory || !EnsureRelay()) {
            std::fprintf(stderr, "accessibility: the bridge module could not be loaded\n");
            return false;
        }
        tree = std::make_unique<AccessibleTree>(this, ApplicationName());
        // The bridge finds the whole tree when it registers; events start after that.
        tree->Refresh();
        bridge = factory(tree.get(), kBridgeVersion, true);
        if (!bridge) {
            std::fprintf(stderr, "accessibility: no accessibility bus to join\n");
            tree.reset();
            return false;
        }
        refused = false;
        tree->SetBridge(bridge);
        plat::SetTimer(relay, kAnnounceTimer, kAnnounceDelayMs);
        g_observer = tree.get();
        return true;
    }

    void Unload() {
        g_observer = nullptr;
        if (tree) tree->SetBridge(nullptr);
        delete bridge;
        bridge = nullptr;
        tree.reset();
        work.clear();
    }

    plat::LRESULT HandleMessage(plat::HWND, plat::UINT message, plat::WPARAM, plat::LPARAM) override {
        switch (message) {
            case kEnable: Load(); break;
            case kRefresh:
                if (tree) tree->Refresh();
                break;
            case kDispatch:
                if (bridge) {
                    // A request must see what has changed since the last refresh.
                    tree->RefreshIfChanged();
                    bridge->Dispatch();
                }
                break;
            case plat::WM_TIMER:
                plat::KillTimer(relay, kAnnounceTimer);
                if (tree) tree->AnnounceFocus();
                break;
            case kWork:
                if (!work.empty()) {
                    std::function<void()> next = std::move(work.front());
                    work.pop_front();
                    next();
                }
                break;
            default: break;
        }
        return 0;
    }

    void ScheduleRefresh() override { plat::PostMessage(relay, kRefresh, 0, 0); }
    void ScheduleDispatch() override { plat::PostMessage(relay, kDispatch, 0, 0); }
    void Post(std::function<void()> job) override {
        work.push_back(std::move(job));
        plat::PostMessage(relay, kWork, 0, 0);
    }
};

// Never destroyed: the probe's thread may post to it until Deactivate has joined it.
Activator& TheActivator() {
    static Activator* activator = new Activator;
    return *activator;
}

}  // namespace

void FirstFramePresented() {
    g_framePresented = true;
    const char* mode = std::getenv("TESSALY_A11Y");
    if (mode && std::strcmp(mode, "0") == 0) return;
    Activator& a = TheActivator();
    if (mode && std::strcmp(mode, "1") == 0) {
        // After this frame, from the loop: the paint under way finishes first.
        if (a.EnsureRelay()) plat::PostMessage(a.relay, kEnable, 0, 0);
        return;
    }
    const std::string address = BusProbe::SessionBusAddress();
    if (address.empty() || !a.EnsureRelay()) return;
    a.probe = std::make_unique<BusProbe>(address, [relay = a.relay] { plat::PostMessage(relay, kEnable, 0, 0); });
}

void Deactivate() {
    Activator& a = TheActivator();
    a.probe.reset();
    a.Unload();
    if (a.relay) plat::DestroyWindow(a.relay);
    a.relay = nullptr;
}

}  // namespace ui::accessibility
