#pragma once
// Fonts by layout id, and the one pango context all text is shaped in.

#include <map>
#include <string>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;

namespace ui {

struct FontInfo {
    std::u16string face;
    int size = 12;  // pixels, as the layouts give it
    bool bold = false;
    bool underline = false;
    bool italic = false;
};

// The layouts name Windows faces; fontconfig learns once which installed fonts stand in.
// The system's font configuration loads meanwhile on a thread of its own, which then
// prepares the fonts windows queue for their shown text: on the shared context until it
// is first asked for, then the rest on a context of its own.
void InstallFontAliases();
// Queues a font for that thread, in the order text will need them; a copy is taken.
// Nothing once text has been shaped.
void PrepareFont(const PangoFontDescription* font);
// Waits for the thread to let go of it on first use; lives for the process.
PangoContext* SharedPangoContext();
// For text in that font drawn at that many pixels to a unit: the context the font was
// prepared on (the shared one unless the thread prepared it on its own), with metrics and
// hinting fitted to the pixels rather than to units; that context itself at 1. Lives for
// the process. UI thread only.
PangoContext* ScaledPangoContext(double scale, const PangoFontDescription* font);

class FontTable {
public:
    FontTable() = default;
    ~FontTable();
    FontTable(const FontTable&) = delete;
    FontTable& operator=(const FontTable&) = delete;

    void Add(int id, const FontInfo& info, bool isDefault);
    bool Has(int id) const { return m_fonts.count(id) != 0; }
    const FontInfo* Find(int id) const;
    int DefaultId() const { return m_defaultId; }
    // The description for an id; the default font for -1 or an unknown id. Owned here
    // and stable until the table changes that id.
    const PangoFontDescription* Description(int id) const;
    // A free id above every one in use, for fonts of sub-layouts that would collide.
    int UnusedId() const;
    // The lowest id of a font the same as info; -1 when there is none.
    int IdOf(const FontInfo& info) const;
    void Clear();

private:
    struct Entry {
        FontInfo info;
        PangoFontDescription* description = nullptr;
    };
    std::map<int, Entry> m_fonts;
    int m_defaultId = -1;
    mutable PangoFontDescription* m_fallback = nullptr;
};

bool SameFont(const FontInfo& a, const FontInfo& b);

}  // namespace ui
