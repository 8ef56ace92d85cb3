#include "ui/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/thread_start.h"
#include "platform/utf8.h"
#include "ui/FontConfiguration.h"

// Pango gives each font map a harfbuzz face of its own, and each maps its font file anew:
// the tables it reads (the glyph-name table alone is half a megabyte for the CJK face)
// then count again for every map. Blobs are immutable and safe to share between threads,
// so one mapping of each file serves every map. Pango keeps its faces for the process,
// and so the mappings stay too.
extern "C" hb_blob_t* hb_blob_create_from_file(const char* file_name) {
    static std::mutex mutex;
    static auto* mapped = new std::map<std::string, hb_blob_t*>;
    std::lock_guard lock(mutex);
    hb_blob_t*& blob = (*mapped)[file_name ? file_name : ""];
    if (!blob) blob = hb_blob_create_from_file_or_fail(file_name);
    return blob ? hb_blob_reference(blob) : hb_blob_get_empty();
}

namespace ui {
namespace {

// The configuration and each layout font's first use (matching, metrics, shaping tables)
// take milliseconds, so a thread of its own does them while start-up goes on, on a context
// the UI thread takes over the first time it needs text: pango's font maps are not
// thread-safe, so the thread stops after the font in hand. It then goes on with the fonts
// still queued on a font map of its own, side by side with the first frame's text, and
// the UI thread uses that map for those fonts; a font the UI thread needs before the
// thread got to it is taken back and prepared on the shared map. Never destroyed: the
// thread may still wait here when the process ends.
struct Preparation {
    std::mutex mutex;
    std::condition_variable changed;
    // Copies, in the order the windows' shown text needs them.
    std::vector<PangoFontDescription*> pending;
    bool claimed = false;  // the UI thread wants the shared context
    bool done = false;     // the thread has let go of it
    PangoContext* context = nullptr;
    bool stop = false;                             // the process ends: nothing more to prepare
    bool finished = false;                         // the thread is out of pango for good
    PangoContext* own = nullptr;                   // the thread's map after the hand-over
    const PangoFontDescription* inHand = nullptr;  // being prepared there
    std::vector<PangoFontDescription*> preparedOnOwn;
};

Preparation& Prepared() {
    static auto* preparation = new Preparation;
    return *preparation;
}

std::once_flag g_startOnce;

PangoContext* NewContext() {
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* c = pango_font_map_create_context(map);
    g_object_unref(map);  // the context holds it
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(c, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(c, 96);
    return c;
}

// Loads the fontset, the font and its shaping data as text in that font would.
void Warm(PangoContext* context, const PangoFontDescription* font) {
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "Aa\xe4\xb8\xad", -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
}

// The reference of ours stays with the current configuration for the process's life.
void MakeCurrentConfiguration() {
    FcConfig* config = LoadFontConfiguration(RuleSorting::Ahead);
    if (config && FcConfigSetCurrent(config)) return;
    if (config) FcConfigDestroy(config);
    FcInit();
    LoadFontAliases(FcConfigGetCurrent());
}

// Takes the next queued font for the thread; null when there is none or the work is over.
PangoFontDescription* NextPending(Preparation& p, bool handedOver) {
    if (p.pending.empty() || p.stop || (p.claimed && !handedOver)) return nullptr;
    PangoFontDescription* font = p.pending.front();
    p.pending.erase(p.pending.begin());
    return font;
}

// Prepares what stays queued after the hand-over on a map of the thread's own.
void PrepareRest(Preparation& p, std::unique_lock<std::mutex>& lock) {
    if (p.stop || p.pending.empty()) return;
    lock.unlock();
    PangoContext* own = NewContext();
    lock.lock();
    p.own = own;
    while (PangoFontDescription* font = NextPending(p, true)) {
        p.inHand = font;
        lock.unlock();
        Warm(own, font);
        lock.lock();
        p.inHand = nullptr;
        p.preparedOnOwn.push_back(font);
        p.changed.notify_all();
    }
}

void Prepare() {
    MakeCurrentConfiguration();
    PangoContext* context = NewContext();
    Preparation& p = Prepared();
    std::unique_lock lock(p.mutex);
    for (;;) {
        p.changed.wait(lock, [&] { return p.claimed || !p.pending.empty(); });
        PangoFontDescription* font = NextPending(p, false);
        if (!font) break;
        lock.unlock();
        Warm(context, font);
        pango_font_description_free(font);
        lock.lock();
    }
    p.context = context;
    p.done = true;
    p.changed.notify_all();
    PrepareRest(p, lock);
    for (PangoFontDescription* font : p.pending) pango_font_description_free(font);
    p.pending.clear();
    p.finished = true;
    p.changed.notify_all();
}

// The context text in that font is shaped in: the thread's own where it prepared the font
// (waiting for one in hand), else the shared one, which takes back a font still queued.
PangoContext* PreparedContext(const PangoFontDescription* font) {
    PangoContext* shared = SharedPangoContext();
    if (!font) return shared;
    Preparation& p = Prepared();
    std::unique_lock lock(p.mutex);
    for (;;) {
        for (const PangoFontDescription* prepared : p.preparedOnOwn) {
            if (pango_font_description_equal(prepared, font)) return p.own;
        }
        if (!p.inHand || !pango_font_description_equal(p.inHand, font)) break;
        p.changed.wait(lock);
    }
    for (auto it = p.pending.begin(); it != p.pending.end(); ++it) {
        if (pango_font_description_equal(*it, font)) {
            pango_font_description_free(*it);
            p.pending.erase(it);
            break;
        }
    }
    return shared;
}

PangoFontDescription* MakeDescription(const FontInfo& info) {
    PangoFontDescription* d = pango_font_description_new();
    std::string face = plat::ToUtf8Replacing(info.face.empty() ? u"微软雅黑" : info.face);
    pango_font_description_set_family(d, face.c_str());
    pango_font_description_set_absolute_size(d, info.size * PANGO_SCALE);
    pango_font_description_set_weight(d, info.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, info.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

// Ending the process must not find the thread inside pango or harfbuzz, whose clean-up at
// exit frees what it reads. The starting thread's thread-local objects go before anything
// static, so one of them stops the thread then and waits for it to be out of pango.
struct ClaimAtExit {
    ~ClaimAtExit() {
        Preparation& p = Prepared();
        std::unique_lock lock(p.mutex);
        p.claimed = true;
        p.stop = true;
        p.changed.notify_all();
        p.changed.wait(lock, [&] { return p.finished; });
    }
};

}  // namespace

void InstallFontAliases() {
    std::call_once(g_startOnce, [] {
        if (plat::StartThreadOnAnotherCore(Prepare)) {
            thread_local ClaimAtExit claimAtExit;
        } else {
            // No thread to be had: here and now, without the warming.
            Preparation& p = Prepared();
            p.claimed = true;
            p.stop = true;
            Prepare();
        }
    });
}

void PrepareFont(const PangoFontDescription* font) {
    if (!font) return;
    Preparation& p = Prepared();
    std::lock_guard lock(p.mutex);
    if (p.claimed) return;
    for (const PangoFontDescription* queued : p.pending) {
        if (pango_font_description_equal(queued, font)) return;
    }
    p.pending.push_back(pango_font_description_copy(font));
    p.changed.notify_one();
}

PangoContext* SharedPangoContext() {
    static PangoContext* context = [] {
        InstallFontAliases();
        Preparation& p = Prepared();
        std::unique_lock lock(p.mutex);
        p.claimed = true;
        p.changed.notify_all();
        p.changed.wait(lock, [&] { return p.done; });
        return p.context;
    }();
    return context;
}

PangoContext* ScaledPangoContext(double scale, const PangoFontDescription* font) {
    PangoContext* base = PreparedContext(font);
    if (scale == 1) return base;
    static std::map<std::pair<PangoContext*, double>, PangoContext*> scaled;
    PangoContext*& context = scaled[{base, scale}];
    if (!context) {
        context = pango_font_map_create_context(pango_context_get_font_map(base));
        pango_cairo_context_set_font_options(context, pango_cairo_context_get_font_options(base));
        pango_cairo_context_set_resolution(context, pango_cairo_context_get_resolution(base));
        PangoMatrix matrix = PANGO_MATRIX_INIT;
        pango_matrix_scale(&matrix, scale, scale);
        pango_context_set_matrix(context, &matrix);
    }
    return context;
}

bool SameFont(const FontInfo& a, const FontInfo& b) {
    return a.face == b.face && a.size == b.size && a.bold == b.bold && a.underline == b.underline &&
           a.italic == b.italic;
}

FontTable::~FontTable() { Clear(); }

void FontTable::Clear() {
    for (auto& [id, entry] : m_fonts) pango_font_description_free(entry.description);
    m_fonts.clear();
    if (m_fallback) pango_font_description_free(m_fallback);
    m_fallback = nullptr;
    m_defaultId = -1;
}

void FontTable::Add(int id, const FontInfo& info, bool isDefault) {
    auto& entry = m_fonts[id];
    if (entry.description) pango_font_description_free(entry.description);
    entry.info = info;
    entry.description = MakeDescription(info);
    if (isDefault || m_defaultId < 0) m_defaultId = id;
}

const FontInfo* FontTable::Find(int id) const {
    auto it = m_fonts.find(id);
    return it == m_fonts.end() ? nullptr : &it->second.info;
}

const PangoFontDescription* FontTable::Description(int id) const {
    auto it = m_fonts.find(id);
    if (it == m_fonts.end()) it = m_fonts.find(m_defaultId);
    if (it != m_fonts.end()) return it->second.description;
    if (!m_fallback) m_fallback = MakeDescription(FontInfo{});
    return m_fallback;
}

int FontTable::IdOf(const FontInfo& info) const {
    for (const auto& [id, entry] : m_fonts) {
        if (SameFont(entry.info, info)) return id;
    }
    return -1;
}

int FontTable::UnusedId() const { return m_fonts.empty() ? 0 : std::max(1000, m_fonts.rbegin()->first + 1); }

}  // namespace ui
