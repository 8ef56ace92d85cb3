// The process entry: start-up in its fixed order, one function a step, each early end
// returning 0; ends with -1 happen elsewhere, through exit.

#include "app/crash_dump.h"
#include "app/texts.h"
#include "mainwnd/MainWnd.h"
#include "platform/com.h"
#include "platform/crash.h"
#include "platform/device_change.h"
#include "platform/format_prompt.h"
#include "platform/kernel.h"
#include "platform/library.h"
#include "platform/message_box.h"
#include "platform/resource.h"
#include "platform/window.h"
#include "ui/Fonts.h"
#include "ui/PaintManager.h"
#include "ui/SystemDialogs.h"
#include "ui/automation/AutomationServer.h"

namespace {

constexpr int kSkinArchiveResource = 114;
constexpr unsigned kIconResource = 99;
constexpr uint32_t kMainWindowStyle = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CLIPSIBLINGS |
                                      plat::WS_CLIPCHILDREN | plat::WS_CAPTION | plat::WS_SYSMENU;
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

bool InitializeCom() { return plat::SUCCEEDED(plat::CoInitialize(nullptr)); }

void GiveToolkitInstance(plat::HINSTANCE instance) { ui::CPaintManagerUI::SetInstance(instance); }

// The host's message box and its prompt to format a disk are windows the toolkit draws.
void LetToolkitDrawHostDialogs() {
    ui::InstallMessageBoxPresenter();
    ui::InstallFormatPromptPresenter();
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

// When the environment names a socket, every window the process shows answers
// automation: the server runs before the first, which may be the Direct3D warning.
void StartAutomation() { ui::StartAutomationFromEnvironment(); }

// Only a warning: the toolkit draws without acceleration.
void WarnNoDirect3D() {
    plat::MessageBox(nullptr, LoadLocalText(u"MessageBoxLoadError"), LoadLocalText(u"MessageBoxPrompts"),
                     plat::MB_ICONWARNING);
}

// Whether the runtime is there decides the warning in its place, before the main window;
// mapping it (a millisecond or two, and a megabyte) waits for the first frame.
bool ProbeDirect3D() {
    if (plat::LibraryExists("d3d9.dll")) return true;
    WarnNoDirect3D();
    return false;
}

// The Direct3D runtime found at start-up is loaded once the first frame is on screen
// (timers come after paints); one that is there but does not load still warns.
class Direct3DLoader : public plat::WindowProcedure {
public:
    static constexpr plat::UINT_PTR kLoadDirect3D = 1;

    Direct3DLoader() {
        plat::CreateParams params;
        params.className = "TessalyDirect3DLoader";
        params.native = false;
        m_hwnd = plat::CreateWindowEx(params, this);
    }
    ~Direct3DLoader() override {
        if (m_hwnd) plat::DestroyWindow(m_hwnd);
    }

    void LoadAfterFirstFrame() { plat::SetTimer(m_hwnd, kLoadDirect3D, 0); }

    plat::LRESULT HandleMessage(plat::HWND, plat::UINT message, plat::WPARAM wParam, plat::LPARAM) override {
        if (message == plat::WM_TIMER && wParam == kLoadDirect3D) {
            plat::KillTimer(m_hwnd, kLoadDirect3D);
            // A loaded runtime stays loaded.
            if (!plat::LoadLibrary("d3d9.dll")) WarnNoDirect3D();
        }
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
    // The font configuration is the slowest part of reaching the first frame, and the
    // machine's volumes take a while on a machine of many sticks: each loads on a thread
    // of its own while the steps below run.
    ui::InstallFontAliases();
    plat::ReadVolumesAhead();
    plat::SetUnhandledExceptionFilter(CrashDumpFilter);
    SelectLanguage();
    if (!TakeSingleInstance()) return 0;
    if (!InitializeCom()) return 0;
    GiveToolkitInstance(instance);
    LetToolkitDrawHostDialogs();
    if (!HandSkinArchiveToToolkit()) return 0;
    StartAutomation();
    bool direct3d = ProbeDirect3D();
    plat::StartDeviceNotifications();
    // The system prompts to format a volume that arrives unformatted.
    plat::FormatPromptRelay formatPrompts;
    Direct3DLoader direct3DLoader;
    if (CreateMainWindow()) {
        if (direct3d) direct3DLoader.LoadAfterFirstFrame();
        ui::CPaintManagerUI::MessageLoop();
    }
    ui::CPaintManagerUI::Term();
    plat::CoUninitialize();
    return 0;
}

}  // namespace

int main() { return TessalyMain(plat::GetModuleHandle(nullptr)); }
