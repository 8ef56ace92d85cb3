// Fingerprint management budget: the main window fills its management page from the
// drive and repaints it, with six fingerprints enrolled against one. The figure is what
// each row added costs over the page with one row: 1 + (six / one - 1) / 5. CPU time of
// the UI thread, median of repetitions; the drive's list is switched between the two
// outside the timed part.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/texts.h"
#include "bench/BenchReport.h"
#include "bench/MedianRun.h"
#include "mainwnd/MainWnd.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "platform/time.h"
#include "platform/window.h"
#include "sim/Devices.h"
#include "sim/MachineStore.h"
#include "ui/Fonts.h"
#include "ui/PaintManager.h"
#include "ui/SystemDialogs.h"

namespace {

// A limit of 1.2 lets the page with six rows cost at most twice the page with one: 1 + (2 - 1) / 5
// = 1.2.
constexpr double kBudget = 1.2;
constexpr int kSkinArchiveResource = 114;
constexpr uint32_t kMainWindowStyle = 0x96C80000;
constexpr int kRowsAdded = 5;

// Handles queued messages until none is left. The guard stops after 10000, so a window that keeps
// posting to itself cannot hang the run, and a quit message is passed over so that draining
// continues.
void Pump() {
    plat::MSG msg;
    for (int guard = 0; guard < 10000 && plat::PeekMessage(&msg, true); ++guard) {
        if (msg.message == plat::WM_QUIT) continue;
        if (!ui::CPaintManagerUI::TranslateMessage(&msg)) plat::DispatchMessage(msg);
    }
}

// Gives the paint manager its module, fonts and message box presenter, then the skin archive from
// the module's resources. main calls it before OpenWindow, so the skin is set when the window is
// created.
bool OpenSkin() {
    ui::CPaintManagerUI::SetInstance(plat::GetModuleHandle(nullptr));
    ui::InstallFontAliases();
    ui::InstallMessageBoxPresenter();
    plat::HINSTANCE module = ui::CPaintManagerUI::GetResourceDll();
    plat::HRSRC resource = plat::FindResource(module, plat::MAKEINTRESOURCE(kSkinArchiveResource), "ZIPRES");
    plat::HGLOBAL loaded = resource ? plat::LoadResource(module, resource) : nullptr;
    if (!loaded) return false;
    return ui::CPaintManagerUI::SetResourceZip(plat::LockResource(loaded), plat::SizeofResource(module, resource));
}

CMainWnd* g_window = nullptr;
// The full list as read back from the drive. Enroll cuts the stored list down to one entry, so
// this copy is what the other five are restored from.
std::vector<sim::Fingerprint> g_six;

// The drive's enrolled fingerprints: the first of the six, or all of them.
bool Enroll(size_t count) {
    // count must not exceed g_six.size(), since the end of the range is not checked.
    return sim::UpdateMachine([count](sim::Machine& m) {
               if (m.drives.empty()) return false;
               m.drives[0].fingers.assign(g_six.begin(), g_six.begin() + static_cast<std::ptrdiff_t>(count));
               return true;
           })
        .ok();
}

// Started on a drive with fingerprints, the window checks a finger on a worker; that
// check is stopped as the link to password login does, so nothing else runs.
bool OpenWindow() {
    g_window = new CMainWnd();
    if (!g_window->Create(nullptr, u"Tessaly", kMainWindowStyle, 0, 0, 0, 900, 600)) return false;
    g_window->m_FingerModuleHandle.StopRunningCommand();
    // WaitForWorker(0) asks without blocking. Messages are pumped between the tries because the
    // worker may be waiting for this thread to handle one; a plain blocking wait could then never
    // end. The loop is bounded at 5000 tries.
    for (int guard = 0; guard < 5000; ++guard) {
        if (g_window->m_FingerModuleHandle.WaitForWorker(0)) break;
        Pump();
        plat::Sleep(1);
    }
    Pump();
    return true;
}

void FillAndRepaint(benchmark::State& state) {
    // Index 0 is the page with one row and index 1 the page with six, here and in counts.
    int64_t spent[2] = {};
    const size_t counts[2] = {1, g_six.size()};
    bool rowsRight = true;
    int turn = 0;
    while (rowsRight && state.KeepRunning()) {
        for (int k = 0; k < 2; ++k) {
            // On turn 0 one row is timed before six, on turn 1 six before one, so neither gains
            // from its place in the order.
            const int which = (turn + k) % 2;
            if (!Enroll(counts[which])) {
                state.SkipWithError("the drive's list could not be changed");
                return;
            }
            const int64_t start = bench::ThreadCpuNs();
            g_window->ShowManagerArea();
            // The whole window is marked for repainting; Pump then delivers the paint inside the
            // timed span.
            plat::InvalidateRect(g_window->GetHWND(), nullptr);
            Pump();
            spent[which] += bench::ThreadCpuNs() - start;
            // Checked after the clock has stopped. A page that did not fill would be quick to
            // draw, so a wrong row count ends the run instead of giving a good figure.
            rowsRight = rowsRight && g_window->m_pListZhiwen->GetCount() == static_cast<int>(counts[which]);
        }
        turn = 1 - turn;
    }
    if (!rowsRight) {
        state.SkipWithError("the list does not hold a row per fingerprint");
        return;
    }
    const double n = static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["one_us"] = spent[0] / n / 1000;
    state.counters["six_us"] = spent[1] / n / 1000;
    // With one row at 300 us and six at 450 us this is 1 + (1.5 - 1) / 5 = 1.1.
    state.counters["per_row"] = spent[0] > 0 ? 1 + (static_cast<double>(spent[1]) / spent[0] - 1) / kRowsAdded : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaly-bench-manage-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return 1;
    const std::string host = buffer.data();
    setenv("TESSALY_HOST", host.c_str(), 1);
    setenv("TESSALY_LANGID", "0x0409", 1);
    setenv("TESSALY_TIME_SCALE", "1", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The settings above must be in the environment before this reload, and SelectLanguage follows
    // it because it fixes the language file. 0x0409 is not among the Chinese ids, so that file is
    // English.ini.
    plat::ReloadHostSettings();
    SelectLanguage();
    sim::DriveSpec spec;
    spec.capacity = 16LL << 30;
    spec.password = "abc123";
    // The number of entries has to stay kRowsAdded + 1, as per_row divides by kRowsAdded.
    spec.fingers = {{"A", "admin"},       {"B", "Right thumb"}, {"C", "Left index"},
                    {"D", "Right index"}, {"E", "Left thumb"},  {"F", "Little finger"}};
    sim::Machine machine;
    // The conditions run from left to right: the drive is added and read back before the window
    // opens, so the window starts with the six fingerprints enrolled.
    if (!OpenSkin() || !sim::AddDrive(spec).ok() || !sim::ReadMachine(machine).ok() || machine.drives.empty() ||
        !OpenWindow()) {
        std::fprintf(stderr, "no main window over a drive with six fingerprints\n");
        return 1;
    }
    g_six = machine.drives[0].fingers;

    benchmark::RegisterBenchmark("management page", FillAndRepaint);
    std::map<std::string, std::map<std::string, double>> medians;
    bool ran = bench::RunMedians(argc, argv, 9, &medians);
    // The window is closed and its last messages are handled while the host folder still exists.
    plat::DestroyWindow(g_window->GetHWND());
    Pump();
    std::filesystem::remove_all(host);
    if (!ran || medians.count("management page") == 0) return 1;
    const auto& counters = medians["management page"];
    char detail[96];
    std::snprintf(detail, sizeof detail, "six rows %.0f us, one row %.0f us", counters.at("six_us"),
                  counters.at("one_us"));
    bench::Figure figure{"management page, per row added", counters.at("per_row"), kBudget, "x", detail};
    bench::Report(figure);
    return figure.Passed() ? 0 : 1;
}
