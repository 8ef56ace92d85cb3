#include "ui/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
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
std::vector<fs::path> RuleFiles(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (name.size() > 5 && name[0] >= '0' && name[0] <= '9' && name.ends_with(".conf")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<fs::path> files;
    for (const std::string& name : names) files.push_back(folder / name);
    return files;
}

bool KeptRuleFile(const fs::path& file) {
    pugi::xml_document rules;
    return !rules.load_file(file.c_str()) || !OnlyChoosesFamilies(rules.child("fontconfig"));
}

// The main file in the order fontconfig reads it: its own elements as documents, and in
// place of each folder it includes, that folder's rule files, each to be kept or left out.
struct RulePlan {
    struct Step {
        std::string document;  // empty for a rule file
        size_t file = 0;       // into files
    };
    std::vector<Step> steps;
    std::vector<fs::path> files;
};

// Empty when the main file is not readable XML.
RulePlan PlanRules(const fs::path& mainFile) {
    RulePlan plan;
    pugi::xml_document document;
    if (!document.load_file(mainFile.c_str())) return plan;
    pugi::xml_node root = document.child("fontconfig");
    if (!root) return plan;
    pugi::xml_document part;
    pugi::xml_node partRoot = part.append_child("fontconfig");
    auto endPart = [&] {
        if (!partRoot.first_child()) return;
        std::ostringstream text;
        part.save(text, "", pugi::format_raw);
        plan.steps.push_back({text.str()});
        part.reset();
        partRoot = part.append_child("fontconfig");
    };
    for (pugi::xml_node node : root.children()) {
        if (std::string_view(node.name()) == "include") {
            std::string named = node.text().as_string();
            std::error_code ec;
            // Prefixed and home paths are resolved by fontconfig as they stand.
            fs::path folder = mainFile.parent_path() / named;
            if (!node.attribute("prefix") && !named.empty() && named[0] != '~' && fs::is_directory(folder, ec)) {
                endPart();
                for (fs::path& file : RuleFiles(folder)) {
                    plan.steps.push_back({{}, plan.files.size()});
                    plan.files.push_back(std::move(file));
                }
                continue;
            }
        }
        partRoot.append_copy(node);
    }
    endPart();
    return plan;
}

// Which rule files are kept, worked out in turn or also on a thread of its own running
// ahead of the loading. Either takes the next file nobody has taken, so the loading never
// waits for a thread that has not started yet, only for the file in hand.
class RuleVerdicts {
public:
    RuleVerdicts(const std::vector<fs::path>& files, RuleSorting sorting)
        : m_files(files), m_verdicts(files.size(), Verdict::Open) {
        if (sorting == RuleSorting::Ahead && !files.empty()) {
            try {
                m_thread = std::thread([this] {
                    while (SortNext()) {
                    }
                });
            } catch (const std::system_error&) {
            }
        }
    }
    ~RuleVerdicts() {
        if (!m_thread.joinable()) return;
        {
            std::lock_guard lock(m_mutex);
            m_next = m_files.size();  // nothing more to take
        }
        m_thread.join();
    }
    RuleVerdicts(const RuleVerdicts&) = delete;
    RuleVerdicts& operator=(const RuleVerdicts&) = delete;

    // Asked in the files' order.
    bool Kept(size_t file) {
        std::unique_lock lock(m_mutex);
        while (m_next <= file) {
            lock.unlock();
            SortNext();
            lock.lock();
        }
        m_sorted.wait(lock, [&] { return m_verdicts[file] != Verdict::Sorting; });
        return m_verdicts[file] == Verdict::Kept;
    }

private:
    enum class Verdict { Open, Sorting, Kept, LeftOut };

    // False when every file has been taken.
    bool SortNext() {
        size_t file;
        {
            std::lock_guard lock(m_mutex);
            if (m_next >= m_files.size()) return false;
            file = m_next++;
            m_verdicts[file] = Verdict::Sorting;
        }
        const bool kept = KeptRuleFile(m_files[file]);
        std::lock_guard lock(m_mutex);
        m_verdicts[file] = kept ? Verdict::Kept : Verdict::LeftOut;
        m_sorted.notify_all();
        return true;
    }

    const std::vector<fs::path>& m_files;
    std::mutex m_mutex;
    std::condition_variable m_sorted;
    std::vector<Verdict> m_verdicts;
    size_t m_next = 0;  // the first file not yet taken
    std::thread m_thread;
};

const FcChar8* FcText(const std::string& text) { return reinterpret_cast<const FcChar8*>(text.c_str()); }

// Each kept file is read as an include of it would be: a missing one is no fault.
bool LoadSystemRules(FcConfig* config, const std::string& mainFile, RuleSorting sorting) {
    const RulePlan plan = PlanRules(mainFile);
    if (plan.steps.empty()) return FcConfigParseAndLoad(config, FcText(mainFile), FcTrue);
    RuleVerdicts verdicts(plan.files, sorting);
    for (const RulePlan::Step& step : plan.steps) {
        bool loaded = true;
        if (!step.document.empty()) loaded = FcConfigParseAndLoadFromMemory(config, FcText(step.document), FcTrue);
        else if (verdicts.Kept(step.file))
            loaded = FcConfigParseAndLoad(config, FcText(plan.files[step.file]), FcFalse);
        if (!loaded) return false;
    }
    return true;
}

// Takes the configuration; null when it could not be completed.
FcConfig* Completed(FcConfig* config, const std::string& mainFile, RuleSorting sorting) {
    if (!mainFile.empty() && LoadSystemRules(config, mainFile, sorting) && HasCacheFolder(config)) {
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
FcConfig* LoadFontConfiguration(RuleSorting sorting) {
    FcConfig* config = FcConfigCreate();
    if (!config) return nullptr;
    // Asked of a configuration of our own: without one fontconfig would load its default.
    FcChar8* mainFile = FcConfigGetFilename(config, nullptr);
    std::string path = mainFile ? reinterpret_cast<const char*>(mainFile) : "";
    if (mainFile) FcStrFree(mainFile);
    return Completed(config, path, sorting);
}

FcConfig* LoadFontConfiguration(const std::string& mainFile, RuleSorting sorting) {
    FcConfig* config = FcConfigCreate();
    return config ? Completed(config, mainFile, sorting) : nullptr;
}

}  // namespace ui
