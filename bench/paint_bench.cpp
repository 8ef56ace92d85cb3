// Repaint budget: a full repaint of the main window on each of its pages, through the
// window system as the client paints (invalidate, WM_PAINT, present), against the least
// that puts the same frame on screen: replaying a cairo recording of it straight into an
// SDL window surface of the same size and presenting that surface as the client presents
// its own (the floor: rasterisation and the present, without layout, lookups, decoding or
// copies). CPU time, median of repetitions. "drawing" is the repaint without the window
// system, drawn straight into a surface.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/MedianRun.h"
#include "platform/library.h"
#include "platform/native_window.h"
#include "platform/resource.h"
#include "platform/window.h"
#include "ui/Container.h"
#include "ui/DialogBuilder.h"
#include "ui/Fonts.h"
#include "ui/Inspect.h"
#include "ui/List.h"
#include "ui/PaintManager.h"
#include "ui/WindowImplBase.h"

namespace {

// Limit handed to each figure for repaint CPU time over floor CPU time. A floor of 400 us and a
// repaint of 480 us give 1.2, under the limit.
constexpr double kBudget = 1.25;
constexpr int kSkinArchiveResource = 114;

// Drains the message queue on this thread. A message that TranslateMessage takes is not dispatched
// again. The guard ends the loop after 10000 messages, so a window that keeps posting to itself
// cannot hang the program.
void Pump() {
    plat::MSG msg;
    for (int guard = 0; guard < 10000 && plat::PeekMessage(&msg, true); ++guard) {
        if (!ui::CPaintManagerUI::TranslateMessage(&msg)) plat::DispatchMessage(msg);
    }
}

bool OpenSkin() {
    ui::CPaintManagerUI::SetInstance(plat::GetModuleHandle(nullptr));
    ui::InstallFontAliases();
    plat::HINSTANCE module = ui::CPaintManagerUI::GetResourceDll();
    plat::HRSRC resource = plat::FindResource(module, plat::MAKEINTRESOURCE(kSkinArchiveResource), "ZIPRES");
    // A resource that was not found stays null through this step, so the one test below covers
    // both a failed lookup and a failed load.
    plat::HGLOBAL loaded = resource ? plat::LoadResource(module, resource) : nullptr;
    if (!loaded) return false;
    return ui::CPaintManagerUI::SetResourceZip(plat::LockResource(loaded), plat::SizeofResource(module, resource));
}

// The main window's layout, shown page by page as the main window's page model does.
class MainLayout : public ui::WindowImplBase {
public:
    // Both paths are kept because they are used at different times: the layout when the window is
    // created, the row layout when FillList builds the rows.
    MainLayout(std::u16string layout, std::u16string rowLayout)
        : m_layout(std::move(layout)), m_rowLayout(std::move(rowLayout)) {}

    bool Open() {
        if (!Create(nullptr, u"Tessaly", plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CLIPCHILDREN, 0, 0, 0, 900, 600))
            return false;
        ShowWindow(true, true);
        // Handles the messages that creating and showing the window have queued before anything
        // else touches it.
        Pump();
        return true;
    }

    // The page name is compared by content, and the names that do not match are hidden, so one
    // call moves from any white page to any other. A name outside the list would leave all seven
    // hidden.
    void ShowWhite(const char16_t* page) {
        Find(u"green")->SetVisible(false);
        Find(u"white")->SetVisible(true);
        for (const char16_t* name :
             {u"zhuce", u"setpasswd", u"setname", u"setzhiwen", u"checkzhiwen", u"checkpasswd", u"modifypasswd"})
            Find(name)->SetVisible(name == std::u16string_view(page));
    }

    // The counterpart of ShowWhite for the two operator pages. The white pages keep their own
    // visibility flags here; hiding their parent is enough, and ShowWhite sets the flags again.
    void ShowGreen(const char16_t* page) {
        Find(u"white")->SetVisible(false);
        Find(u"green")->SetVisible(true);
        for (const char16_t* name : {u"operator_zhiwen", u"operator_udisk"})
            Find(name)->SetVisible(name == std::u16string_view(page));
    }

    // Three fingerprints, the second one opened, as a selection leaves the list.
    void FillList() {
        auto* list = static_cast<ui::CListUI*>(Find(u"list_zhiwen"));
        // The window is reused for every run of the page, so a list that already has rows is left
        // as it is. Without this each visit would add three more rows and the page would cost more
        // each time.
        if (list->GetCount() > 0) return;
        const char16_t* names[] = {u"admin", u"Right thumb", u"Left index finger"};
        for (int i = 0; i < 3; ++i) {
            ui::CDialogBuilder builder;
            // Each row gets a builder of its own and is created against this window's paint
            // manager, with this window as the callback.
            ui::CControlUI* row = builder.Create(m_rowLayout.c_str(), nullptr, this, &m_PaintManager);
            auto* container = static_cast<ui::CContainerUI*>(row->GetInterface(u"Container"));
            // Rows are named "1", "2" and "3": a string of one character, counted up from u'1'.
            std::u16string id(1, static_cast<char16_t>(u'1' + i));
            row->SetName(id.c_str());
            list->Add(row);
            if (ui::CControlUI* label = container->FindSubControl(u"lab_listitem_name")) label->SetText(names[i]);
            if (i == 1) {
                // The row with index 1 is the opened one: it is given a height of 100 and its
                // lower part is made visible. The selection after the loop uses the same index, so
                // the two must change together.
                row->SetAttribute(u"height", u"100");
                if (ui::CControlUI* bottom = container->FindSubControl(u"hl_bottom")) bottom->SetVisible(true);
            }
        }
        list->SelectItem(1);
    }

    // The page switches and FillList use the result without a test, so the names they pass must
    // exist in the layouts of both languages.
    ui::CControlUI* Find(const char16_t* name) { return m_PaintManager.FindControl(name); }
    plat::HWND Hwnd() const { return m_hWnd; }

protected:
    const char16_t* GetWindowClassName() const override { return u"TessalyBenchMain"; }
    ui::CDuiString GetSkinFolder() override { return ui::CDuiString(); }
    // The layout comes from the instance, which lets one class serve both languages.
    ui::CDuiString GetSkinFile() override { return ui::CDuiString(m_layout); }

private:
    std::u16string m_layout;
    std::u16string m_rowLayout;
};

// A benchmark case: the label that goes into its name, and the switch that brings the window to
// that page.
struct Page {
    const char* name;
    std::function<void(MainLayout&)> show;
};

const std::vector<Page>& Pages() {
    static const std::vector<Page> pages = {
        {"zhuce", [](MainLayout& w) { w.ShowWhite(u"zhuce"); }},
        {"setpasswd", [](MainLayout& w) { w.ShowWhite(u"setpasswd"); }},
        {"setname", [](MainLayout& w) { w.ShowWhite(u"setname"); }},
        {"setzhiwen", [](MainLayout& w) { w.ShowWhite(u"setzhiwen"); }},
        {"checkzhiwen", [](MainLayout& w) { w.ShowWhite(u"checkzhiwen"); }},
        {"checkpasswd", [](MainLayout& w) { w.ShowWhite(u"checkpasswd"); }},
        {"modifypasswd", [](MainLayout& w) { w.ShowWhite(u"modifypasswd"); }},
        {"operator_zhiwen",
         [](MainLayout& w) {
             // The list is filled after its page is shown. Only the first visit to this page in
             // each window does the filling.
             w.ShowGreen(u"operator_zhiwen");
             w.FillList();
         }},
        {"operator_udisk", [](MainLayout& w) { w.ShowGreen(u"operator_udisk"); }},
    };
    return pages;
}

struct Language {
    const char* name;
    const char16_t* layout;
    const char16_t* rowLayout;
};
const Language kLanguages[] = {
    {"English", u"language/main_English.xml", u"language/listitem_English.xml"},
    {"Chinese", u"language/main_Chinese.xml", u"language/listitem_Chinese.xml"},
};

// Windows by language name. main adds each window before it registers that language's benchmarks,
// and Settle dereferences the entry without a test, so this order must stay.
std::map<std::string, MainLayout*> g_windows;

// The page on screen and fully painted, so that what follows repaints a settled frame.
MainLayout& Settle(const Language& language, const Page& page) {
    MainLayout& window = *g_windows[language.name];
    page.show(window);
    // The layout is brought up to date before the queue is drained, so the cost of switching pages
    // falls here and not in the measured repaints.
    window.GetPaintManager().UpdateLayout();
    Pump();
    return window;
}

// Runs the window's own drawing against a recording surface, which keeps the drawing operations
// instead of pixels. The surface holds its own reference after the context is destroyed, and the
// caller must destroy it.
cairo_surface_t* Record(MainLayout& window, int width, int height) {
    cairo_rectangle_t extents{0, 0, static_cast<double>(width), static_cast<double>(height)};
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_t* cr = cairo_create(recording);
    ui::inspect::RenderFrame(window.Hwnd(), cr);
    cairo_destroy(cr);
    return recording;
}

// A window of the frame's size that the floor draws into and presents.
class FloorWindow {
public:
    // Any failure leaves m_target null, which Ready reports. The surface must be 32 bits per pixel
    // with the channel order of cairo's ARGB32, and exactly the requested size, because cairo
    // draws straight into its memory.
    FloorWindow(int width, int height) {
        m_window = SDL_CreateWindow("floor", 0, 0, width, height, SDL_WINDOW_BORDERLESS);
        SDL_Surface* surface = m_window ? SDL_GetWindowSurface(m_window) : nullptr;
        const bool argb = surface && (surface->format->format == SDL_PIXELFORMAT_ARGB8888 ||
                                      surface->format->format == SDL_PIXELFORMAT_RGB888);
        if (!argb || surface->w != width || surface->h != height) return;
        m_surface = surface;
        m_target = cairo_image_surface_create_for_data(static_cast<unsigned char*>(surface->pixels),
                                                       CAIRO_FORMAT_ARGB32, width, height, surface->pitch);
    }
    ~FloorWindow() {
        // The cairo surface points into pixels that belong to the SDL window, so it goes first.
        if (m_target) cairo_surface_destroy(m_target);
        if (m_window) SDL_DestroyWindow(m_window);
    }
    FloorWindow(const FloorWindow&) = delete;
    FloorWindow& operator=(const FloorWindow&) = delete;

    bool Ready() const { return m_target != nullptr; }

    // Needs Ready to be true, as neither the surface nor the target is tested here.
    void Present(cairo_surface_t* recording) {
        if (SDL_MUSTLOCK(m_surface)) SDL_LockSurface(m_surface);
        cairo_t* cr = cairo_create(m_target);
        // SOURCE replaces the old pixels, alpha included. The default operator would blend each
        // frame over the one before.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, recording, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Cairo must finish its writes before SDL reads the same memory.
        cairo_surface_flush(m_target);
        if (SDL_MUSTLOCK(m_surface)) SDL_UnlockSurface(m_surface);
        SDL_UpdateWindowSurface(m_window);
    }

    // Whether it holds the pixels the window presented.
    bool Holds(const plat::WindowFrame& frame) const {
        bool same = true;
        // Rows are compared one at a time because the surface may pad them: row 2 starts at byte 2
        // * pitch in the surface, but at element 2 * width in the frame, which is packed with one
        // element per pixel. The first differing row ends the loop.
        for (int y = 0; y < frame.height && same; ++y)
            same = std::memcmp(
                       static_cast<const unsigned char*>(m_surface->pixels) + static_cast<size_t>(y) * m_surface->pitch,
                       frame.pixels.data() + static_cast<size_t>(y) * frame.width,
                       static_cast<size_t>(frame.width) * 4) == 0;
        return same;
    }

private:
    SDL_Window* m_window = nullptr;
    SDL_Surface* m_surface = nullptr;
    cairo_surface_t* m_target = nullptr;
};

// One iteration repaints the window, draws the same frame straight into a surface and
// puts the recording on screen, in turns, so that the three share the machine's load.
// Also checks that the floor shows the window's frame: else they would not measure the same.
void RepaintPage(benchmark::State& state, const Language& language, const Page& page) {
    MainLayout& window = Settle(language, page);
    plat::WindowFrame frame;
    // The captured frame sets the size of all that follows and is the reference for the floor's
    // pixels. Returning here leaks nothing, as no surface exists yet.
    if (!plat::CaptureWindowFrame(window.Hwnd(), &frame) || frame.width <= 0) {
        state.SkipWithError("no frame");
        return;
    }
    cairo_surface_t* recording = Record(window, frame.width, frame.height);
    cairo_surface_t* drawn = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.width, frame.height);
    FloorWindow floor(frame.width, frame.height);
    auto repaint = [&] {
        // A null rectangle invalidates the whole window, and Pump then delivers the paint message,
        // so both belong to the measured step.
        plat::InvalidateRect(window.Hwnd(), nullptr);
        Pump();
    };
    auto draw = [&] {
        cairo_t* cr = cairo_create(drawn);
        ui::inspect::RenderFrame(window.Hwnd(), cr);
        cairo_destroy(cr);
        cairo_surface_flush(drawn);
    };
    auto present = [&] { floor.Present(recording); };
    // A failed check clears this instead of returning, so that the surfaces are still destroyed at
    // the end.
    bool ready = true;
    // Readiness is tested first because Present relies on it. The second condition presents once
    // through the comma operator, and only then compares the pixels.
    if (!floor.Ready()) {
        state.SkipWithError("no 32-bit window surface for the floor");
        ready = false;
    } else if (present(), !floor.Holds(frame)) {
        state.SkipWithError("the recording does not show the painted frame");
        ready = false;
    }

    const std::function<void()> steps[] = {repaint, draw, present};
    int64_t spent[3] = {};
    int turn = 0;
    while (ready && state.KeepRunning()) {
        for (int k = 0; k < 3; ++k) {
            // The starting step moves on each iteration: 0 1 2, then 1 2 0, then 2 0 1. No step
            // always follows the same neighbour.
            const int step = (turn + k) % 3;
            const int64_t start = bench::ThreadCpuNs();
            steps[step]();
            spent[step] += bench::ThreadCpuNs() - start;
        }
        turn = (turn + 1) % 3;
    }
    // At least 1, so a skipped run does not divide by zero. The sums are nanoseconds: 3,000,000
    // over 10 iterations is 300 us.
    const double n = static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["repaint_us"] = spent[0] / n / 1000;
    state.counters["drawing_us"] = spent[1] / n / 1000;
    state.counters["floor_us"] = spent[2] / n / 1000;
    state.counters["ratio"] = spent[2] > 0 ? static_cast<double>(spent[0]) / spent[2] : 0;
    cairo_surface_destroy(drawn);
    cairo_surface_destroy(recording);
}

}  // namespace

int main(int argc, char** argv) {
    // Set before any window exists, because SDL picks its video driver when video starts. The last
    // argument overrides a value from the caller's environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!OpenSkin()) {
        std::fprintf(stderr, "the skin archive is not in this program\n");
        return 1;
    }
    for (const Language& language : kLanguages) {
        auto* window = new MainLayout(language.layout, language.rowLayout);
        if (!window->Open()) {
            std::fprintf(stderr, "no window from %s\n", language.name);
            return 1;
        }
        // The window must outlive this loop: the benchmarks registered here run later, inside
        // RunMedians, and find it through the map.
        g_windows[language.name] = window;
        for (const Page& page : Pages()) {
            std::string suffix = std::string(language.name) + "/" + page.name;
            benchmark::RegisterBenchmark(suffix.c_str(), RepaintPage, language, page);
        }
    }
    std::map<std::string, std::map<std::string, double>> medians;
    bool ran = bench::RunMedians(argc, argv, 9, &medians);

    // Every page must keep the budget; the table shows the page furthest from it.
    bool passed = ran && !medians.empty();
    // An empty name means that no figure has been taken yet, so the first page is accepted
    // whatever its ratio.
    bench::Figure worst;
    for (const auto& [name, counters] : medians) {
        // The counter names read here must match the ones RepaintPage sets, as at() throws for a
        // missing key.
        char detail[96];
        std::snprintf(detail, sizeof detail, "%.0f us, of it drawing %.0f us; floor %.0f us", counters.at("repaint_us"),
                      counters.at("drawing_us"), counters.at("floor_us"));
        bench::Figure figure{"repaint " + name, counters.at("ratio"), kBudget, "x", detail};
        bench::Print(figure);
        passed = figure.Passed() && passed;
        if (worst.name.empty() || figure.value > worst.value) worst = figure;
    }
    if (!worst.name.empty()) {
        // Drops the 8 characters of "repaint " to get the page back: "repaint English/zhuce"
        // becomes "English/zhuce". It has to happen before the name is replaced below.
        worst.detail =
            worst.name.substr(8) + ", the worst of " + std::to_string(medians.size()) + " pages: " + worst.detail;
        worst.name = "repaint";
        bench::Report(worst);
    }
    return passed ? 0 : 1;
}
