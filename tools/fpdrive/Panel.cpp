#include "tools/fpdrive/Panel.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/library.h"
#include "platform/native_window.h"
#include "tools/fpdrive/PanelWindow.h"
#include "ui/Fonts.h"
#include "ui/PaintManager.h"
#include "ui/automation/AutomationServer.h"

namespace fpdrive {
namespace {

struct Position {
    int x = 0, y = 0;
};

std::optional<Position> ParsePosition(const std::string& text) {
    Position p;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d,%d%c", &p.x, &p.y, &tail) != 2) return std::nullopt;
    return p;
}

// Without a place given, the right edge of the screen: the client opens centred, so the
// panel lies beside it rather than over it.
Position DefaultPosition(int width, int height) {
    const plat::RECT screen = plat::GetScreenWorkArea();
    constexpr int kMargin = 24;
    return {std::max(screen.left, screen.right - width - kMargin),
            std::max(screen.top, screen.top + (screen.bottom - screen.top - height) / 2)};
}

}  // namespace

int RunPanel(const std::vector<std::string>& words) {
    std::optional<Position> at;
    for (const std::string& word : words) {
        if (word.rfind("at=", 0) == 0 && (at = ParsePosition(word.substr(3)))) continue;
        std::fprintf(stderr, "usage: fpdrive panel [at=X,Y]\n");
        return 2;
    }
    ui::CPaintManagerUI::SetInstance(plat::GetModuleHandle(nullptr));
    ui::InstallFontAliases();
    // Tests and scripts press its buttons through automation.
    ui::StartAutomationFromEnvironment();
    PanelWindow panel(true);
    // A utility window that never takes the keyboard from the client: a finger is held
    // on a button while the user goes on typing there.
    if (!panel.Create(nullptr, u"Drive panel", plat::WS_POPUP | plat::WS_CLIPCHILDREN,
                      plat::WS_EX_TOOLWINDOW | plat::WS_EX_NOACTIVATE, 0, 0, 360, 480)) {
        std::fprintf(stderr, "fpdrive panel: the window could not be created\n");
        return 1;
    }
    plat::RECT rc;
    plat::GetWindowRect(panel.GetHWND(), &rc);
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    Position place = at ? *at : DefaultPosition(width, height);
    // Beside a client near the screen's edge the panel still stays on the screen.
    const plat::RECT screen = plat::GetScreenWorkArea();
    place.x = std::max(screen.left, std::min(place.x, screen.right - width));
    place.y = std::max(screen.top, std::min(place.y, screen.bottom - height));
    plat::MoveWindow(panel.GetHWND(), place.x, place.y, width, height, false);
    panel.ShowWindow(true, false);
    ui::CPaintManagerUI::MessageLoop();
    ui::CPaintManagerUI::Term();
    return 0;
}

}  // namespace fpdrive
