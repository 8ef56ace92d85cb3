/*
 * ScopedHost creates the folder and points TESSALY_HOST at it through a ScopedEnv member, which
 * reloads the platform's settings on each change. The environment belongs to the whole process, so
 * nested guards must end in reverse order.
 */
#pragma once
// A fresh simulated machine in a temporary folder, and environment settings that undo
// themselves, for tests that touch the host.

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
        // Copied before setenv can invalidate the pointer; an empty optional means the variable
        // was unset, which differs from an empty value.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
        plat::ReloadHostSettings();
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
        plat::ReloadHostSettings();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

inline std::string MakeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* dir = mkdtemp(buffer.data());
    return dir ? dir : "";
}

class ScopedHost {
public:
    ScopedHost() : m_dir(MakeTempDir()), m_env("TESSALY_HOST", m_dir.c_str()) {}
    ~ScopedHost() {
        std::error_code ignored;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_dir, ignored);
    }
    ScopedHost(const ScopedHost&) = delete;
    ScopedHost& operator=(const ScopedHost&) = delete;

    const std::string& Dir() const { return m_dir; }
    std::string DriveC() const { return m_dir + "/C"; }

private:
    // Must stay declared before m_env, whose constructor reads it; members are initialised in
    // declaration order.
    std::string m_dir;
    ScopedEnv m_env;
};

}  // namespace test_support
