#pragma once
// Fixture of the skin tests: the built skin archive, a headless window built from one of
// its layouts, list rows built from the row layout, and the texts of the language files.

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "ui/Container.h"
#include "ui/List.h"
#include "ui/WindowImplBase.h"

namespace skintest {

struct Language {
    const char* name;  // "English" or "Chinese"
    std::u16string mainLayout;
    std::u16string rowLayout;
    std::string iniFile;
    std::u16string dialogLayout;
};
const std::vector<Language>& Languages();
// Names a language in test output.
inline void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }

// Opens the built skin archive once for the process; false when it cannot be read.
bool UseSkinArchive();
// Every entry path of the archive.
std::vector<std::string> ArchiveEntries();
// Section "MessageBox" of a language file beside the sources.
std::map<std::string, std::u16string> LanguageTexts(const std::string& iniFile);
// Folder the page renders are written to (created on demand).
std::string RenderFolder();

void Pump();

class LayoutWindow : public ui::WindowImplBase {
public:
    explicit LayoutWindow(std::u16string skinFile) : m_skinFile(std::move(skinFile)) {}
    ~LayoutWindow() override;

    // Creates and shows the window; false when it could not be created.
    bool Open();
    ui::CControlUI* Find(const char16_t* name) { return m_PaintManager.FindControl(name); }
    ui::CPaintManagerUI& Manager() { return m_PaintManager; }

    // The page model of the main window: a page of "white" or a sub-page of "green".
    void ShowWhitePage(const char16_t* page);
    void ShowGreenPage(const char16_t* subPage);
    // Rows built from the row layout as the management area builds them, ids 1, 2, ...
    std::vector<ui::CContainerUI*> FillList(const std::u16string& rowLayout, const std::vector<std::u16string>& names);
    // Opens one row as a selection in the list does.
    void OpenRow(ui::CContainerUI* row);

protected:
    const char16_t* GetWindowClassName() const override { return u"TessalySkinTest"; }
    ui::CDuiString GetSkinFolder() override { return ui::CDuiString(); }
    ui::CDuiString GetSkinFile() override { return ui::CDuiString(m_skinFile); }

private:
    std::u16string m_skinFile;
};

// The PNG of the window's current frame, written to RenderFolder()/file; false on failure.
bool WriteFrame(LayoutWindow& window, const std::string& file);

}  // namespace skintest
