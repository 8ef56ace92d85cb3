// diskpart for the simulated machine: "diskpart /s <script>" runs the script's commands,
// one a line, and stops at the first that fails. Known commands: rescan, rem, exit.
// Exit codes as diskpart's: 0 done, 2 bad arguments, 3 script unreadable, 4 the rescan
// failed, 5 a command it does not know.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/storage.h"
#include "sim/Storage.h"

namespace {

constexpr int kDone = 0;
constexpr int kBadArguments = 2;
constexpr int kNoScript = 3;
constexpr int kServiceFailed = 4;
constexpr int kSyntaxError = 5;

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string_view Trim(std::string_view line) {
    size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    size_t end = line.find_last_not_of(" \t\r");
    return line.substr(begin, end - begin + 1);
}

int RunScript(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string_view command = Trim(line);
        std::string word = Lower(command.substr(0, command.find_first_of(" \t")));
        if (word.empty() || word == "rem") continue;
        if (word == "exit") return kDone;
        if (word == "rescan" && command.size() == word.size()) {
            std::printf("Please wait while DiskPart scans your configuration...\n");
            if (!sim::Rescan()) {
                std::fprintf(stderr, "The rescan could not be completed.\n");
                return kServiceFailed;
            }
            std::printf("DiskPart has finished scanning your configuration.\n");
            continue;
        }
        std::fprintf(stderr, "The command is not valid here: %.*s\n", static_cast<int>(command.size()), command.data());
        return kSyntaxError;
    }
    return kDone;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || Lower(argv[1]) != "/s") {
        std::fprintf(stderr, "usage: diskpart /s <script>\n");
        return kBadArguments;
    }
    // The script is named as the client sees it, a Windows path of the host.
    plat::InstallStorageDriveResolver();
    std::string path = plat::MapPath(argv[2]);
    std::ifstream file(path, std::ios::binary);
    if (path.empty() || !file) {
        std::fprintf(stderr, "The script file \"%s\" could not be opened.\n", argv[2]);
        return kNoScript;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return RunScript(text.str());
}
