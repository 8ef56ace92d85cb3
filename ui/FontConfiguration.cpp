#include "ui/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ui {
namespace {

namespace fs = std::filesystem;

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

bool HasCacheFolder(FcConfig* config) {
    FcStrList* folders = FcConfigGetCacheDirs(config);
    bool any = folders && FcStrListNext(folders);
    if (folders) FcStrListDone(folders);
    return any;
}

// Aliases, and pattern rules whose every edit is of the family: they only reorder the
// families a request lists. Anything else (how a font is drawn, which fonts exist,
// folders, the user's own files) is kept.
bool OnlyChoosesFamilies(const pugi::xml_node& root) {
    for (pugi::xml_node node : root.children()) {
        if (node.type() != pugi::node_element) continue;
        std::string_view name = node.name();
        if (name == "description" || name == "alias") continue;
        if (name != "match" || std::string_view(node.attribute("target").as_string("pattern")) != "pattern")
            return false;
        for (pugi::xml_node part : node.children()) {
            if (part.type() != pugi::node_element) continue;
            std::string_view kind = part.name();
            if (kind == "test") continue;
            if (kind != "edit" || std::string_view(part.attribute("name").as_string()) != "family") return false;
        }
    }
    return true;
}

// What a folder include loads, in fontconfig's order: [0-9]*.conf by name.
std::vector<std::string> RuleFiles(const fs::path& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (name.size() > 5 && name[0] >= '0' && name[0] <= '9' && name.ends_with(".conf")) files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The main file with each folder it includes replaced by includes of that folder's files
// that do more than choose families. Empty when the main file is not readable XML.
std::string SelectedRules(const fs::path& mainFile) {
    pugi::xml_document document;
    if (!document.load_file(mainFile.c_str())) return {};
    pugi::xml_node root = document.child("fontconfig");
    if (!root) return {};
    std::vector<pugi::xml_node> includes;
    for (pugi::xml_node include : root.children("include")) includes.push_back(include);
    for (pugi::xml_node include : includes) {
        std::string named = include.text().as_string();
        // Prefixed and home paths are resolved by fontconfig as they stand.
        if (include.attribute("prefix") || named.empty() || named[0] == '~') continue;
        fs::path folder = mainFile.parent_path() / named;
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) continue;
        for (const std::string& file : RuleFiles(folder)) {
            fs::path path = folder / file;
            pugi::xml_document rules;
            if (rules.load_file(path.c_str()) && OnlyChoosesFamilies(rules.child("fontconfig"))) continue;
            pugi::xml_node one = root.insert_child_before("include", include);
            one.append_attribute("ignore_missing") = "yes";
            one.text().set(path.c_str());
        }
        root.remove_child(include);
    }
    std::ostringstream text;
    document.save(text, "", pugi::format_raw);
    return text.str();
}

bool LoadSystemRules(FcConfig* config, const std::string& mainFile) {
    std::string rules = SelectedRules(mainFile);
    if (rules.empty()) return FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(mainFile.c_str()), FcTrue);
    return FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcTrue);
}

// Takes the configuration; null when it could not be completed.
FcConfig* Completed(FcConfig* config, const std::string& mainFile) {
    if (!mainFile.empty() && LoadSystemRules(config, mainFile) && HasCacheFolder(config)) {
        LoadFontAliases(config);
        if (FcConfigBuildFonts(config)) return config;
    }
    FcConfigDestroy(config);
    return nullptr;
}

}  // namespace

void LoadFontAliases(FcConfig* config) {
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAliases), FcTrue)) {
        std::fprintf(stderr, "ui: font aliases not loaded\n");
    }
}

// Reading every rule file was most of the time to the first frame, and the family rules
// also cost each new text size its matching. Not FcInit either: it also reads the rule
// templates one may enable, which only describe themselves. A system without cache
// folders is left to FcInit, which adds its own.
FcConfig* LoadFontConfiguration() {
    FcConfig* config = FcConfigCreate();
    if (!config) return nullptr;
    // Asked of a configuration of our own: without one fontconfig would load its default.
    FcChar8* mainFile = FcConfigGetFilename(config, nullptr);
    std::string path = mainFile ? reinterpret_cast<const char*>(mainFile) : "";
    if (mainFile) FcStrFree(mainFile);
    return Completed(config, path);
}

FcConfig* LoadFontConfiguration(const std::string& mainFile) {
    FcConfig* config = FcConfigCreate();
    return config ? Completed(config, mainFile) : nullptr;
}

}  // namespace ui
