#include "ui/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <future>
#include <mutex>
#include <system_error>

#include "ui/Utf.h"

namespace ui {
namespace {

// The skin asks for Microsoft YaHei (by its Chinese and English names) and sometimes
// SimSun or Tahoma; WenQuanYi Micro Hei covers Chinese and Latin, DejaVu the rest.
constexpr const char* kAliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>微软雅黑</family><prefer><family>WenQuanYi Micro Hei</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Microsoft YaHei</family><prefer><family>WenQuanYi Micro Hei</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>宋体</family><prefer><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="same"><family>SimSun</family><prefer><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="same"><family>Tahoma</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Arial</family><prefer><family>DejaVu Sans</family></prefer></alias>
</fontconfig>
)";

std::once_flag g_aliasesOnce;
// Reading the system's font configuration is the slowest single step of start-up, so it
// runs on a thread of its own from the toolkit's first call until the first text waits.
std::future<void> g_configuration;

void LoadConfiguration() {
    FcInit();
    FcConfig* config = FcConfigGetCurrent();
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAliases), FcTrue)) {
        std::fprintf(stderr, "ui: font aliases not loaded\n");
    }
}

PangoFontDescription* MakeDescription(const FontInfo& info) {
    PangoFontDescription* d = pango_font_description_new();
    std::string face = ToUtf8(info.face.empty() ? u"微软雅黑" : info.face);
    pango_font_description_set_family(d, face.c_str());
    pango_font_description_set_absolute_size(d, info.size * PANGO_SCALE);
    pango_font_description_set_weight(d, info.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, info.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

}  // namespace

void InstallFontAliases() {
    std::call_once(g_aliasesOnce, [] {
        try {
            g_configuration = std::async(std::launch::async, LoadConfiguration);
        } catch (const std::system_error&) {
            LoadConfiguration();  // no thread to be had: here and now
        }
    });
}

PangoContext* SharedPangoContext() {
    static PangoContext* context = [] {
        InstallFontAliases();
        if (g_configuration.valid()) g_configuration.wait();
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* c = pango_font_map_create_context(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(c, options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(c, 96);
        return c;
    }();
    return context;
}

bool SameFont(const FontInfo& a, const FontInfo& b) {
    return a.face == b.face && a.size == b.size && a.bold == b.bold && a.underline == b.underline && a.italic == b.italic;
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

int FontTable::UnusedId() const { return m_fonts.empty() ? 0 : std::max(1000, m_fonts.rbegin()->first + 1); }

}  // namespace ui
