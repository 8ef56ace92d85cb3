// The process entry: start-up in its fixed order, one function a step, each early end
// returning 0; ends with -1 happen elsewhere, through exit.

#include "app/crash_dump.h"
#include "app/texts.h"
#include "platform/com.h"
#include "platform/crash.h"
#include "platform/kernel.h"
#include "platform/library.h"
#include "platform/message_box.h"
#include "platform/resource.h"
#include "ui/PaintManager.h"

namespace {

constexpr int kSkinArchiveResource = 114;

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
    ui::CPaintManagerUI::SetResourceZip(plat::LockResource(loaded), size);
    return true;
}

// Only a warning: the toolkit draws without acceleration. A loaded runtime stays loaded.
void ProbeDirect3D() {
    if (plat::LoadLibrary("d3d9.dll")) return;
    plat::MessageBox(nullptr, LoadLocalText(u"MessageBoxLoadError"), LoadLocalText(u"MessageBoxPrompts"),
                     plat::MB_ICONWARNING);
}

int TessalyMain(plat::HINSTANCE instance) {
    plat::SetUnhandledExceptionFilter(CrashDumpFilter);
    SelectLanguage();
    if (!TakeSingleInstance()) return 0;
    if (!InitializeCom()) return 0;
    GiveToolkitInstance(instance);
    if (!HandSkinArchiveToToolkit()) return 0;
    ProbeDirect3D();
    return 0;
}

}  // namespace

int main() {
    return TessalyMain(plat::GetModuleHandle(nullptr));
}
