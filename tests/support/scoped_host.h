#pragma once
// A fresh simulated machine in a temporary folder, and environment settings that undo
// themselves, for tests that touch the host. Every test folder makes its hosts here.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace test_support {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
        plat::ReloadHostSettings();
    }
    ~ScopedEnv() {
        if (m_old) setenv(m_name.c_str(), m_old->c_str(), 1);
        else unsetenv(m_name.c_str());
        plat::ReloadHostSettings();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// A new folder in parent (the system's temporary folder when empty); "" when none can be made.
inline std::string MakeTempDir(const std::string& parent = {}) {
    std::string pattern = ((parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent)) /
                           "tessaly-test-XXXXXX")
                              .string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* dir = mkdtemp(buffer.data());
    return dir ? dir : "";
}

// TESSALY_HOST names a new, empty folder while this lives; the folder goes with it. When
// no folder can be made, Dir() is empty and the setting stays as it was.
class ScopedHost {
public:
    explicit ScopedHost(const std::string& parent = {}) : m_dir(MakeTempDir(parent)) {
        if (!m_dir.empty()) m_env.emplace("TESSALY_HOST", m_dir.c_str());
    }
    ~ScopedHost() {
        m_env.reset();
        std::error_code ignored;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
    }
    ScopedHost(const ScopedHost&) = delete;
    ScopedHost& operator=(const ScopedHost&) = delete;

    const std::string& Dir() const { return m_dir; }
    std::string DriveC() const { return m_dir + "/C"; }

private:
    std::string m_dir;
    std::optional<ScopedEnv> m_env;
};

}  // namespace test_support
