// The process entry: start-up in its fixed order, one function a step, each early end
// returning 0; ends with -1 happen elsewhere, through exit.

#include <future>

#include "app/crash_dump.h"
#include "app/texts.h"
#include "mainwnd/MainWnd.h"
#include "platform/com.h"
#include "platform/crash.h"
#include "platform/device_change.h"
#include "platform/kernel.h"
#include "platform/library.h"
#include "platform/message_box.h"
#include "platform/resource.h"
#include "platform/window.h"
#include "ui/Fonts.h"
#include "ui/PaintManager.h"
#include "ui/SystemDialogs.h"

namespace {

constexpr int kSkinArchiveResource = 114;
constexpr unsigned kIconResource = 99;
constexpr uint32_t kMainWindowStyle = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CLIPSIBLINGS | plat::WS_CLIPCHILDREN |
                                      plat::WS_CAPTION | plat::WS_SYSMENU;
static_assert(kMainWindowStyle == 0x96C80000);

// False when a first instance runs; without a mutex at all start-up goes on unprotected.
// The handle is never closed: the first instance holds it until it ends.
bool TakeSingleInstance() {
    plat::SetLastError(plat::ERROR_SUCCESS);
    plat::HANDLE mutex = plat::CreateMutex("ORVEX");
    if (mutex && plat::GetLastError() == plat::ERROR_ALREADY_EXISTS) {
        plat::CloseHandle(mutex);
        return false;
    }
    return true;
}

bool InitializeCom() {
    return plat::SUCCEEDED(plat::CoInitialize(nullptr));
}

void GiveToolkitInstance(plat::HINSTANCE instance) {
    ui::CPaintManagerUI::SetInstance(instance);
}

// The archive stays in the executable's memory; the toolkit reads it in place.
bool HandSkinArchiveToToolkit() {
    plat::HINSTANCE module = ui::CPaintManagerUI::GetResourceDll();
    plat::HRSRC resource = plat::FindResource(module, plat::MAKEINTRESOURCE(kSkinArchiveResource), "ZIPRES");
    if (!resource) return false;
    plat::HGLOBAL loaded = plat::LoadResource(module, resource);
    if (!loaded) return false;
    plat::DWORD size = plat::SizeofResource(module, resource);
    if (size == 0) return false;
    // An archive the toolkit cannot read (cut short, say) is as good as none.
    return ui::CPaintManagerUI::SetResourceZip(plat::LockResource(loaded), size);
}

// Loading the runtime takes a millisecond or two, so it loads on a thread from the start
// and the probe in its place waits for the outcome (with no thread to be had, it loads
// there). A loaded runtime stays loaded.
std::future<bool> LoadDirect3D() {
    return std::async(std::launch::async | std::launch::deferred,
                      [] { return plat::LoadLibrary("d3d9.dll") != nullptr; });
}

// Only a warning: the toolkit draws without acceleration.
void ProbeDirect3D(std::future<bool>& loaded) {
    if (loaded.get()) return;
    plat::MessageBox(nullptr, LoadLocalText(u"MessageBoxLoadError"), LoadLocalText(u"MessageBoxPrompts"),
                     plat::MB_ICONWARNING);
}

// The system prompts to format a volume that arrives unformatted. The watcher reports it
// on its own thread; the prompt is a window, so it is shown from the UI thread.
class FormatPromptRelay : public plat::WindowProcedure {
public:
    static constexpr plat::UINT kShowPrompt = plat::WM_USER + 1;

    FormatPromptRelay() {
        plat::CreateParams params;
        params.className = "TessalyFormatPromptRelay";
        params.native = false;
        m_hwnd = plat::CreateWindowEx(params, this);
        plat::HWND hwnd = m_hwnd;
        plat::SetUnformattedVolumeListener(
            [hwnd](char letter) { plat::PostMessage(hwnd, kShowPrompt, static_cast<unsigned char>(letter), 0); });
    }
    ~FormatPromptRelay() override {
        plat::SetUnformattedVolumeListener(nullptr);
        if (m_hwnd) plat::DestroyWindow(m_hwnd);
    }

    plat::LRESULT HandleMessage(plat::HWND, plat::UINT message, plat::WPARAM wParam, plat::LPARAM) override {
        if (message == kShowPrompt) ui::ShowFormatPrompt(static_cast<char>(wParam));
        return 0;
    }

private:
    plat::HWND m_hwnd = nullptr;
};

// The window deletes itself when it is closed (its final message also ends the loop). A
// window that went during its creation may have deleted the object already, so a failed
// creation leaves it alone.
bool CreateMainWindow() {
    auto* window = new CMainWnd();
    if (!window->Create(nullptr, LoadLocalText(u"AppName").c_str(), kMainWindowStyle, 0, 0, 0, 900, 600)) {
        return false;
    }
    window->SetIcon(kIconResource);
    window->CenterWindow();
    return true;
}

int TessalyMain(plat::HINSTANCE instance) {
    // The font configuration is the slowest part of reaching the first frame; it loads on
    // a thread of its own while the steps below run.
    ui::InstallFontAliases();
    std::future<bool> direct3d = LoadDirect3D();
    plat::SetUnhandledExceptionFilter(CrashDumpFilter);
    SelectLanguage();
    if (!TakeSingleInstance()) return 0;
    if (!InitializeCom()) return 0;
    GiveToolkitInstance(instance);
    if (!HandSkinArchiveToToolkit()) return 0;
    ProbeDirect3D(direct3d);
    plat::StartDeviceNotifications();
    FormatPromptRelay formatPrompts;
    if (CreateMainWindow()) ui::CPaintManagerUI::MessageLoop();
    ui::CPaintManagerUI::Term();
    plat::CoUninitialize();
    return 0;
}

}  // namespace

int main() {
    return TessalyMain(plat::GetModuleHandle(nullptr));
}
