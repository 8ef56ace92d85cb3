/*
 * Lays out a temporary folder from which one scenario runs its client, and works out the
 * environment that points the client at it. Create has to succeed first, because the paths, the
 * environment and the language-file edits all build on the folders it sets. The edits touch only
 * the private bin folder; a change to a single key goes through EditIniText, which works on text
 * alone. Remove, also called by the destructor, deletes the temporary root and leaves a host given
 * by the caller in place.
 */
#include "tests/runner/RunFolder.h"

#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/runner/FileText.h"

extern char** environ;

namespace fs = std::filesystem;

namespace scenario {
namespace {

// Changes ASCII letters only, so bytes above 127 compare exactly, whatever the locale.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The reader drops blanks around a value and one pair of quotes; keep such texts whole.
std::string IniValue(const std::string& text) {
    // A text with a blank at either end, such as " x", is written in double quotes; a single quote
    // character alone is too short to be a pair and stays bare.
    bool edges =
        !text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' || text.back() == '\t');
    bool quotes = text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front();
    return edges || quotes ? "\"" + text + "\"" : text;
}

// Keeps the language-file methods inside the bin folder: no separators, and neither of the two
// directory names.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The client, its libraries and its tools; language files are copied separately.
bool IsLinkedFile(const std::string& name) {
    // Has to come first, since this name would match the "tessaly-" prefix below.
    if (name == "tessaly-scenario") return false;
    return (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos) || name.rfind("tessaly-", 0) == 0 ||
           name == "fpdrive";
}

}  // namespace

// Splits the text into lines without their breaks, changes at most one entry, and joins them again
// with a single kind of line ending.
std::string EditIniText(const std::string& ini, const std::string& section, const std::string& key,
                        const std::string* text) {
    std::string bom;
    std::string body = ini;
    // The mark is set aside because a section header on the first line would otherwise not begin
    // with '['; it is put back at the end.
    if (body.rfind("\xEF\xBB\xBF", 0) == 0) {
        bom = body.substr(0, 3);
        body.erase(0, 3);
    }
    // One CRLF anywhere makes the whole result CRLF, so mixed endings come out uniform. A last
    // line without a break gains one.
    std::string eol = body.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<std::string> lines;
    for (size_t start = 0; start < body.size();) {
        size_t end = body.find('\n', start);
        std::string line = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string entry = text ? key + "=" + IniValue(*text) : std::string();
    // header stays -1 until the section is found. lastInSection follows its last non-blank line,
    // which is where a missing key is added.
    long header = -1, lastInSection = -1;
    bool done = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string t = Trim(lines[i]);
        if (!t.empty() && t.front() == '[') {
            // The next header ends the section, so a later section of the same name is not
            // searched.
            if (header >= 0) break;
            if (t.back() == ']' && Lower(Trim(t.substr(1, t.size() - 2))) == Lower(section))
                header = lastInSection = static_cast<long>(i);
            continue;
        }
        if (header < 0) continue;
        if (!t.empty()) lastInSection = static_cast<long>(i);
        size_t eq = t.find('=');
        // Comment lines and lines without '=' are kept as they are, and only the first entry with
        // the key is changed or removed.
        if (t.empty() || t[0] == ';' || eq == std::string::npos || Lower(Trim(t.substr(0, eq))) != Lower(key)) continue;
        if (text) lines[i] = entry;
        else lines.erase(lines.begin() + static_cast<long>(i));
        done = true;
    }
    if (!done && text) {
        // A new section goes to the end of the text, set off by a blank line unless one is there
        // already or the text is empty.
        if (header < 0) {
            if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        } else {
            // With "[MessageBox]", "A=1", "", "[X]" the last filled line is 1, so the entry goes
            // in at 2, ahead of the blank line.
            lines.insert(lines.begin() + lastInSection + 1, entry);
        }
    }
    std::string out = bom;
    for (const std::string& line : lines) out += line + eol;
    return out;
}

RunFolder::~RunFolder() { Remove(); }

bool RunFolder::Create(const std::string& clientFolder, const std::string& host, std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaly-scenario-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated buffer. From
    // m_root on, a failure below still leaves a folder that Remove can delete.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        *error = "cannot make a folder like " + pattern + ": " + std::strerror(errno);
        return false;
    }
    m_root = buffer.data();
    std::error_code ec;
    m_keepHost = !host.empty();
    // A temporary host lies under m_root and so disappears with it.
    m_host = m_keepHost ? fs::absolute(host, ec).lexically_normal().string() : m_root + "/host";
    m_bin = m_root + "/bin";
    // An existing folder also returns false but sets no error, so both are tested; a kept host may
    // be there from before.
    if (!fs::create_directories(m_host, ec) && ec) {
        *error = "cannot make the host " + m_host + ": " + ec.message();
        return false;
    }
    fs::create_directories(m_bin, ec);
    fs::path source = fs::absolute(clientFolder, ec);
    if (!fs::exists(source / "tessaly", ec)) {
        *error = "no tessaly in " + source.string();
        return false;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(source, ec)) {
        std::string name = entry.path().filename().string();
        fs::path target = fs::path(m_bin) / name;
        std::error_code step;
        if (name == "tessaly") {
            // /proc/self/exe must name the private folder: a hard link does, a symlink does not.
            fs::create_hard_link(entry.path(), target, step);
            // Hard links cannot cross file systems, so a client folder on another one is served by
            // a copy. The cleared error keeps the failed link from being reported.
            if (step) {
                step.clear();
                fs::copy_file(entry.path(), target, step);
            }
        } else if (name.size() > 4 && name.substr(name.size() - 4) == ".ini") {
            // Copied rather than linked, because writing through a link would change the shared
            // file.
            fs::copy_file(entry.path(), target, step);
        } else if (IsLinkedFile(name)) {
            // The target is absolute because source is; a relative one would be resolved from the
            // bin folder.
            fs::create_symlink(entry.path(), target, step);
        } else {
            continue;
        }
        if (step) {
            *error = "cannot place " + name + " in " + m_bin + ": " + step.message();
            return false;
        }
    }
    return true;
}

void RunFolder::Remove() {
    if (m_root.empty()) return;
    std::error_code ignored;
    // Symlinks are deleted themselves, not followed, so the libraries and tools they point to
    // stay.
    fs::remove_all(m_root, ignored);
    m_root.clear();
}

std::string RunFolder::Socket(int instance) const {
    std::string name = instance > 1 ? "/automation-" + std::to_string(instance) + ".sock" : "/automation.sock";
    // A long host path does not fit a socket address; the run folder is short.
    if ((m_host + name).size() < sizeof(sockaddr_un::sun_path)) return m_host + name;
    return m_root + name;
}

std::vector<std::string> RunFolder::Environment(const ClientSettings& settings, int instance) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // Dropped so that settings in the runner's own environment cannot leak into the client.
        if (entry.rfind("TESSALY_", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0) continue;
        env.push_back(entry);
    }
    char langId[16];
    std::snprintf(langId, sizeof langId, "0x%04X", settings.langId);
    char scale[32];
    std::snprintf(scale, sizeof scale, "%g", settings.timeScale);
    env.push_back("TESSALY_HOST=" + m_host);
    env.push_back(std::string("TESSALY_LANGID=") + langId);
    if (settings.codePage != 0) env.push_back("TESSALY_ACP=" + std::to_string(settings.codePage));
    env.push_back(std::string("TESSALY_TIME_SCALE=") + scale);
    env.push_back("TESSALY_AUTOMATION=" + Socket(instance));
    env.push_back("TESSALY_SLEEP_TRACE=" + SleepTrace());
    if (!settings.display) env.push_back("SDL_VIDEODRIVER=offscreen");
    if (settings.scale > 0) {
        char desktopScale[32];
        std::snprintf(desktopScale, sizeof desktopScale, "%g", settings.scale);
        env.push_back(std::string("TESSALY_SCALE=") + desktopScale);
    }
    for (const auto& [name, value] : settings.environment) {
        // Runs last and erases the earlier entry, so that each name is left with one value, the
        // scenario's. The "=" in the comparison keeps PATH from also matching PATHEXT.
        std::erase_if(env, [&](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
        env.push_back(name + "=" + value);
    }
    return env;
}

bool RunFolder::RemoveLanguageFile(const std::string& file, std::string* error) const {
    if (!IsPlainFileName(file)) {
        *error = "a language file is a plain file name: " + file;
        return false;
    }
    std::error_code ec;
    // A file that is already absent sets no error, so removing it counts as success.
    fs::remove(fs::path(m_bin) / file, ec);
    if (ec) {
        *error = "cannot remove " + file + ": " + ec.message();
        return false;
    }
    return true;
}

bool RunFolder::SetLanguageText(const std::string& file, const std::string& key, const std::string* text,
                                std::string* error) const {
    if (!IsPlainFileName(file)) {
        *error = "a language file is a plain file name: " + file;
        return false;
    }
    // A line break would end the entry early and turn the rest into a line of its own.
    if (text && text->find_first_of("\r\n") != std::string::npos) {
        *error = "a language text is a single line";
        return false;
    }
    std::string path = m_bin + "/" + file;
    std::string ini;
    // With no file, dropping a key has nothing to do, while setting one starts from an empty text
    // and creates the file with the section and that entry.
    if (!ReadFileText(path, &ini) && text == nullptr) return true;
    if (!WriteFileText(path, EditIniText(ini, "MessageBox", key, text))) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool RunFolder::WriteLanguageFile(const std::string& file, const std::string& bytes, std::string* error) const {
    if (!IsPlainFileName(file)) {
        *error = "a language file is a plain file name: " + file;
        return false;
    }
    // The bytes skip EditIniText, so a scenario can supply any encoding or malformed content.
    if (!WriteFileText(m_bin + "/" + file, bytes)) {
        *error = "cannot write " + m_bin + "/" + file;
        return false;
    }
    return true;
}

}  // namespace scenario
