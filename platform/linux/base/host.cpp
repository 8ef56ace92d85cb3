/*
 * Reads the host settings from environment variables on first use and serves them: the host
 * folder, language, code page, time scale and the mapping of Windows paths to Linux ones. Whatever
 * touches the settings holds one mutex and, apart from a reload, goes through a lazy loader. A
 * reload reads the environment again in place and raises a generation counter, which callers can
 * poll without the lock. The language and code page lookups are pure tables that take no lock, so
 * loading can call them while the mutex is held.
 */
#include "platform/host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/linux/host_internal.h"

namespace plat {
namespace {

struct Settings {
    bool loaded = false;
    std::string hostDir;
    // Only success is remembered, so a failed creation is tried again on the next call.
    bool hostCreated = false;
    bool driveCCreated = false;
    uint16_t langId = 0x0409;
    unsigned acp = 1252;
    double timeScale = 1.0;
    std::string sleepTrace;
    // Load leaves this field alone, so a reload keeps the installed resolver.
    DriveResolver resolver;
};

// Not recursive: code that holds it must not call the public getters.
std::mutex& SettingsMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// Never destroyed: worker threads may still log or sleep while the process exits.
Settings& RawSettings() {
    static auto* s = new Settings;
    return *s;
}

// An unset variable and an empty one look the same to callers.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Fixes a relative path to the folder current at load time, so a later chdir does not move it. If
// getcwd fails, the path comes back still relative.
std::string Absolute(std::string path) {
    if (!path.empty() && path[0] == '/') return path;
    std::vector<char> cwd(4096);
    if (!getcwd(cwd.data(), cwd.size())) return path;
    return std::string(cwd.data()) + "/" + path;
}

std::string DefaultHostDir() {
    std::string state = Env("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored and the HOME fallback is used.
    if (state.empty() || state[0] != '/') {
        std::string home = Env("HOME");
        if (home.empty()) home = "/tmp";
        state = home + "/.local/state";
    }
    return state + "/tessaly/host";
}

// The whole text must be a number: "0x" plus digits is hex, the rest is decimal, so "010" is ten.
// The value may be overwritten even on failure, so test the result first.
bool ParseUnsigned(const std::string& text, unsigned long& value) {
    if (text.empty()) return false;
    const char* begin = text.c_str();
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        begin += 2;
        base = 16;
    }
    // strtoul would accept "-1" and wrap it to a huge value.
    if (*begin == '-' || *begin == '+') return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(begin, &end, base);
    return errno == 0 && end != begin && *end == '\0';
}

// The caller holds the settings mutex. The language must be settled before the code page, which
// falls back to one derived from it.
void Load(Settings& s) {
    s.hostDir = Env("TESSALY_HOST");
    s.hostDir = s.hostDir.empty() ? DefaultHostDir() : Absolute(s.hostDir);
    while (s.hostDir.size() > 1 && s.hostDir.back() == '/') s.hostDir.pop_back();
    s.hostCreated = false;
    s.driveCCreated = false;

    unsigned long number = 0;
    if (ParseUnsigned(Env("TESSALY_LANGID"), number) && number > 0 && number <= 0xFFFF) {
        s.langId = static_cast<uint16_t>(number);
    } else {
        // The first non-empty variable wins. With none set, the empty locale gives 0x0409.
        std::string locale = Env("LC_ALL");
        if (locale.empty()) locale = Env("LC_MESSAGES");
        if (locale.empty()) locale = Env("LANG");
        s.langId = LangIdFromLocale(locale);
    }

    if (ParseUnsigned(Env("TESSALY_ACP"), number) && detail::IsAnsiCodePage(static_cast<unsigned>(number)))
        s.acp = static_cast<unsigned>(number);
    else s.acp = CodePageFromLangId(s.langId);

    s.timeScale = 1.0;
    std::string scale = Env("TESSALY_TIME_SCALE");
    if (!scale.empty()) {
        char* end = nullptr;
        double v = std::strtod(scale.c_str(), &end);
        // "0" is accepted, while "2x", a negative number, infinity or NaN leaves the scale at 1.0.
        if (end != scale.c_str() && *end == '\0' && std::isfinite(v) && v >= 0.0) s.timeScale = v;
    }
    s.sleepTrace = Env("TESSALY_SLEEP_TRACE");
    s.loaded = true;
}

// Call with the settings mutex held, since the first call runs Load.
Settings& Current() {
    Settings& s = RawSettings();
    if (!s.loaded) Load(s);
    return s;
}

// Resolves "." and ".." within one drive, as Windows does for absolute paths.
std::string JoinComponents(std::string root, std::string_view rest) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    // The bound includes the size itself. That last round sees at most an empty part, which is
    // dropped.
    while (i <= rest.size()) {
        size_t j = rest.find_first_of("\\/", i);
        if (j == std::string_view::npos) j = rest.size();
        std::string_view part = rest.substr(i, j - i);
        if (part == "..") {
            // A ".." at the drive root is dropped: "\a\..\..\b" ends as "/b" below the root.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    for (std::string_view part : parts) {
        // The root "/" already ends in a slash, so drive Z gives "/tmp" and not "//tmp".
        if (root.empty() || root.back() != '/') root += '/';
        root.append(part);
    }
    return root;
}

}  // namespace

namespace detail {

std::string SleepTraceFile() {
    std::lock_guard lock(SettingsMutex());
    return Current().sleepTrace;
}

// Creates missing parents first by recursion, always with 0755; the given mode applies to the last
// folder only. An existing path that is not a folder gives false.
bool MakeDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash), 0755)) return false;
    // EEXIST counts as success because another process may create the folder between the stat and
    // this call.
    return mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

}  // namespace detail

const std::string& HostDir() {
    std::lock_guard lock(SettingsMutex());
    Settings& s = Current();
    // A failure is not reported here; the path is returned either way.
    if (!s.hostCreated) s.hostCreated = detail::MakeDirectories(s.hostDir, 0755);
    return s.hostDir;
}

uint16_t GetSystemDefaultLangID() {
    std::lock_guard lock(SettingsMutex());
    return Current().langId;
}

unsigned GetACP() {
    std::lock_guard lock(SettingsMutex());
    return Current().acp;
}

double TimeScale() {
    std::lock_guard lock(SettingsMutex());
    return Current().timeScale;
}

uint16_t LangIdFromLocale(std::string_view locale) {
    struct Entry {
        const char* name;
        uint16_t langId;
    };
    static constexpr Entry kLocales[] = {
        {"zh_CN", 0x0804}, {"zh_SG", 0x1004}, {"zh_HK", 0x0C04}, {"zh_MO", 0x1404}, {"zh_TW", 0x0404},
        {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409},
        {"en_IE", 0x1809}, {"en_ZA", 0x1C09}, {"en_IN", 0x4009}, {"en_SG", 0x4809}, {"ja_JP", 0x0411},
        {"ko_KR", 0x0412}, {"de_DE", 0x0407}, {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"fr_FR", 0x040C},
        {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"es_ES", 0x0C0A}, {"es_MX", 0x080A},
        {"it_IT", 0x0410}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"nl_NL", 0x0413}, {"nl_BE", 0x0813},
        {"sv_SE", 0x041D}, {"da_DK", 0x0406}, {"nb_NO", 0x0414}, {"fi_FI", 0x040B}, {"pl_PL", 0x0415},
        {"cs_CZ", 0x0405}, {"hu_HU", 0x040E}, {"ru_RU", 0x0419}, {"uk_UA", 0x0422}, {"el_GR", 0x0408},
        {"tr_TR", 0x041F}, {"he_IL", 0x040D}, {"ar_SA", 0x0401}, {"th_TH", 0x041E}, {"vi_VN", 0x042A},
    };
    // "zh_CN.UTF-8@modifier": only language and territory count.
    std::string_view key = locale.substr(0, locale.find_first_of(".@"));
    for (const Entry& e : kLocales)
        if (key == e.name) return e.langId;
    // The match is exact, so "C", "POSIX" or a bare "de" ends here too.
    return 0x0409;
}

unsigned CodePageFromLangId(uint16_t langId) {
    // Full ids come first because the Chinese variants share one primary language but differ in
    // code page.
    switch (langId) {
        case 0x0804:
        case 0x1004: return 936;
        case 0x0404:
        case 0x0C04:
        case 0x1404: return 950;
        default: break;
    }
    // The low ten bits are the primary language: 0x0419 gives 0x19, hence 1251.
    switch (langId & 0x3FF) {
        case 0x11: return 932;  // Japanese
        case 0x12: return 949;  // Korean
        case 0x04: return 936;  // other Chinese variants: simplified
        // Central European languages, such as Czech, Hungarian and Polish.
        case 0x05:
        case 0x0E:
        case 0x15:
        case 0x18:
        case 0x1A:
        case 0x1B:
        case 0x24: return 1250;
        // Languages in Cyrillic script.
        case 0x19:
        case 0x22:
        case 0x23:
        case 0x02: return 1251;
        case 0x08: return 1253;  // Greek
        case 0x1F: return 1254;  // Turkish
        case 0x0D: return 1255;  // Hebrew
        case 0x01: return 1256;  // Arabic
        case 0x25:
        case 0x26:
        case 0x27: return 1257;  // Baltic
        case 0x2A: return 1258;  // Vietnamese
        case 0x1E: return 874;   // Thai
        default: return 1252;
    }
}

// An empty result means the path has no mapping. With host folder /srv/h, "c:\Temp\..\a.txt"
// becomes "/srv/h/C/a.txt". The case of names is kept.
std::string MapPath(std::string_view windowsPath) {
    if (windowsPath.size() < 2 || windowsPath[1] != ':') return {};
    char letter = windowsPath[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return {};
    std::string_view rest = windowsPath.substr(2);
    // A bare "C:" passes and maps to the drive's root.
    if (!rest.empty() && rest[0] != '\\' && rest[0] != '/')
        return {};  // drive-relative paths have no current folder here

    std::string root;
    if (letter == 'Z') {
        root = "/";
    } else if (letter == 'C') {
        std::lock_guard lock(SettingsMutex());
        Settings& s = Current();
        root = s.hostDir + "/C";
        if (!s.driveCCreated) s.driveCCreated = detail::MakeDirectories(root, 0755);
    } else {
        // Copied under the lock but called outside it, so a resolver may use the functions here
        // without deadlocking.
        DriveResolver resolver;
        {
            std::lock_guard lock(SettingsMutex());
            resolver = Current().resolver;
        }
        if (resolver) root = resolver(letter);
        if (root.empty()) return {};
    }
    return JoinComponents(std::move(root), rest);
}

void SetDriveResolver(DriveResolver resolver) {
    std::lock_guard lock(SettingsMutex());
    Current().resolver = std::move(resolver);
}

namespace {
std::atomic<unsigned> g_settingsGeneration{0};
}  // namespace

void ReloadHostSettings() {
    std::lock_guard lock(SettingsMutex());
    Load(RawSettings());
    // Raised after Load and under the lock, so a caller that sees the new number reads the new
    // settings.
    ++g_settingsGeneration;
}

// The lazy first load does not count; only explicit reloads change the number.
unsigned HostSettingsGeneration() { return g_settingsGeneration.load(std::memory_order_acquire); }

}  // namespace plat
