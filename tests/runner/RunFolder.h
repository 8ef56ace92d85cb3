#pragma once
// The folders of one scenario: a host of its own (the simulated machine, its drive C:
// and the log) and a private copy of the client's folder, so that language-file edits
// never reach the shared build output other tests run from.

#include <map>
#include <string>
#include <vector>

namespace scenario {

struct ClientSettings {
    unsigned langId = 0x0409;
    unsigned codePage = 0;  // 0: the language's own
    double timeScale = 0.02;
    bool display = false;                            // on the display rather than offscreen
    double scale = 0;                                // the desktop's scale the client is given; 0: none
    std::map<std::string, std::string> environment;  // "env" variables; they win over all others
};

class RunFolder {
public:
    RunFolder() = default;
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // clientFolder holds tessaly, its libraries, tools and language files. An empty
    // host makes a temporary one that Remove deletes; a given one is kept.
    bool Create(const std::string& clientFolder, const std::string& host, std::string* error);
    void Remove();

    const std::string& Host() const { return m_host; }
    std::string Executable() const { return m_bin + "/tessaly"; }
    std::string LogFile() const { return m_host + "/C/Keystash.log"; }
    std::string ClientOutput() const { return m_host + "/tessaly.out"; }
    std::string SleepTrace() const { return m_root + "/sleeps"; }
    // The automation socket of the first instance and of a second one.
    std::string Socket(int instance) const;

    // What the client's process gets: this process's environment without the host
    // settings, then the scenario's.
    std::vector<std::string> Environment(const ClientSettings& settings, int instance) const;

    // The language file beside the private client: remove it, set or drop a key of its
    // one section. file is a plain file name.
    bool RemoveLanguageFile(const std::string& file, std::string* error) const;
    bool SetLanguageText(const std::string& file, const std::string& key, const std::string* text,
                         std::string* error) const;
    // Replaces the whole file by these bytes.
    bool WriteLanguageFile(const std::string& file, const std::string& bytes, std::string* error) const;

private:
    std::string m_root;  // temporary; removed whole
    std::string m_host;
    std::string m_bin;
    bool m_keepHost = false;
};

// Replaces (or with a null text removes) key=value in the section of an INI text, adding
// the section or the key where missing. Keys and sections compare without ASCII case.
std::string EditIniText(const std::string& ini, const std::string& section, const std::string& key,
                        const std::string* text);

}  // namespace scenario
