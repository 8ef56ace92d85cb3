/*
 * Prepares skin tests: it loads the skin archive into the paint manager, builds a window from one
 * layout, switches the window's pages, fills its list and saves its frames as PNG files. Open
 * loads the archive before it creates the window, so the page, list and render helpers come after
 * Open. The archive bytes are shared by the whole process, while the controls belong to one
 * window's paint manager. The helpers that change controls finish with a layout update on their
 * normal path.
 */
#include "skin_window.h"

#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/utf8.h"
#include "platform/window.h"
#include "ui/DialogBuilder.h"
#include "ui/Fonts.h"
#include "ui/Inspect.h"
#include "ui/PaintManager.h"

namespace skintest {
namespace {

// Before SDL starts: the tests need no display.
const bool g_headless = [] {
    // The final 1 overwrites a driver already set in the environment, so a desktop setting cannot
    // win.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return true;
}();

// Non-empty bytes also serve as the mark that the archive was loaded.
std::string& ArchiveBytes() {
    static std::string bytes;
    return bytes;
}

// Strips a trailing carriage return too, so files with Windows line ends parse alike: " a b \r"
// becomes "a b".
std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    size_t start = s.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : s.substr(start);
}

}  // namespace

const std::vector<Language>& Languages() {
    static const std::vector<Language> languages = {
        {"English", u"language/main_English.xml", u"language/listitem_English.xml", "English.ini",
         u"language/messagedlg_English.xml"},
        {"Chinese", u"language/main_Chinese.xml", u"language/listitem_Chinese.xml", "Chinese.ini",
         u"language/messagedlg_Chinese.xml"},
    };
    return languages;
}

// Once bytes are held, later calls return at the first check. A missing or empty file leaves the
// buffer empty, so the next call tries again.
bool UseSkinArchive() {
    std::string& bytes = ArchiveBytes();
    if (!bytes.empty()) return true;
    std::ifstream in(TESSALY_SKIN_ARCHIVE_FILE, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes.empty()) return false;
    ui::CPaintManagerUI::SetInstance(nullptr);
    ui::InstallFontAliases();
    return ui::CPaintManagerUI::SetResourceZip(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// Reads the file through libzip, independently of the buffer above. An archive that cannot be
// opened gives an empty list.
std::vector<std::string> ArchiveEntries() {
    std::vector<std::string> entries;
    int error = 0;
    zip_t* archive = zip_open(TESSALY_SKIN_ARCHIVE_FILE, ZIP_RDONLY, &error);
    if (!archive) return entries;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // The name belongs to the archive, so it is copied before zip_close.
        if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0)) entries.emplace_back(name);
    }
    zip_close(archive);
    return entries;
}

std::map<std::string, std::u16string> LanguageTexts(const std::string& iniFile) {
    std::map<std::string, std::u16string> texts;
    std::ifstream in(std::string(TESSALY_LANG_SOURCE_DIR) + "/" + iniFile);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        line = Trim(line);
        // A byte order mark would hide the '[' of a header on the first line.
        if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[MessageBox]";
            continue;
        }
        // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c".
        size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos) continue;
        std::string value = Trim(line.substr(eq + 1));
        // The profile reader drops one pair of enclosing quotes, keeping the spaces inside.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // A repeated key keeps its last value.
        texts[Trim(line.substr(0, eq))] = plat::FromUtf8Replacing(value);
    }
    return texts;
}

std::string RenderFolder() {
    const char* env = std::getenv("TESSALY_SKIN_RENDER_DIR");
    std::string folder = env && *env ? env : TESSALY_SKIN_RENDER_DEFAULT;
    std::filesystem::create_directories(folder);
    return folder;
}

// Handles queued messages until none is left; the cap of 10000 ends the loop when handlers keep
// posting new ones.
void Pump() {
    plat::MSG msg;
    for (int guard = 0; guard < 10000 && plat::PeekMessage(&msg, true); ++guard) {
        if (!ui::CPaintManagerUI::TranslateMessage(&msg)) plat::DispatchMessage(msg);
    }
}

LayoutWindow::~LayoutWindow() {
    if (m_hWnd) plat::DestroyWindow(m_hWnd);
    Pump();
}

bool LayoutWindow::Open() {
    if (!UseSkinArchive()) return false;
    if (!Create(nullptr, u"Tessaly", plat::WS_POPUP | plat::WS_CLIPCHILDREN, 0, 0, 0, 900, 600)) return false;
    ShowWindow(true, true);
    Pump();
    return true;
}

// Hides all seven pages before showing the wanted one, which is itself in the list, so just one
// stays visible. The layout must hold every name used here, because the results of Find are used
// directly.
void LayoutWindow::ShowWhitePage(const char16_t* page) {
    Find(u"green")->SetVisible(false);
    auto* white = static_cast<ui::CContainerUI*>(Find(u"white"));
    white->SetVisible(true);
    for (const char16_t* name :
         {u"zhuce", u"setpasswd", u"setname", u"setzhiwen", u"checkzhiwen", u"checkpasswd", u"modifypasswd"}) {
        Find(name)->SetVisible(false);
    }
    Find(page)->SetVisible(true);
    m_PaintManager.UpdateLayout();
}

void LayoutWindow::ShowGreenPage(const char16_t* subPage) {
    Find(u"white")->SetVisible(false);
    Find(u"green")->SetVisible(true);
    Find(u"operator_zhiwen")->SetVisible(false);
    Find(u"operator_udisk")->SetVisible(false);
    Find(subPage)->SetVisible(true);
    m_PaintManager.UpdateLayout();
}

// Row i gets the id i + 1 and the text names[i]. A missing list gives no rows; a row that cannot
// be built ends the filling, and the rows finished so far are returned.
std::vector<ui::CContainerUI*> LayoutWindow::FillList(const std::u16string& rowLayout,
                                                      const std::vector<std::u16string>& names) {
    std::vector<ui::CContainerUI*> rows;
    auto* list = static_cast<ui::CListUI*>(Find(u"list_zhiwen"));
    if (!list) return rows;
    // Ids restart at 1 on each call, so old rows must go first or two rows would share a name.
    list->RemoveAll();
    for (size_t i = 0; i < names.size(); ++i) {
        ui::CDialogBuilder builder;
        ui::CControlUI* row = builder.Create(rowLayout.c_str(), nullptr, this, &m_PaintManager);
        if (!row) return rows;
        std::u16string id = plat::FromUtf8Replacing(std::to_string(i + 1));
        row->SetName(id.c_str());
        list->Add(row);
        auto* container = static_cast<ui::CContainerUI*>(row->GetInterface(u"Container"));
        if (!container) return rows;
        if (ui::CControlUI* label = container->FindSubControl(u"lab_listitem_name")) label->SetText(names[i].c_str());
        rows.push_back(container);
    }
    m_PaintManager.UpdateLayout();
    return rows;
}

void LayoutWindow::OpenRow(ui::CContainerUI* row) {
    row->SetAttribute(u"height", u"100");
    if (ui::CControlUI* bottom = row->FindSubControl(u"hl_bottom")) bottom->SetVisible(true);
    m_PaintManager.UpdateLayout();
}

// The stream state at the end also covers a file that could not be opened.
bool WriteFrame(LayoutWindow& window, const std::string& file) {
    window.Manager().UpdateLayout();
    std::string png;
    if (!ui::inspect::CaptureFramePng(window.GetHWND(), &png)) return false;
    std::ofstream out(RenderFolder() + "/" + file, std::ios::binary);
    out << png;
    return static_cast<bool>(out);
}

}  // namespace skintest
