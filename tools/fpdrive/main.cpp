// fpdrive: drives the simulated machine of TESSALY_HOST from a shell or a script.

#include <cstdio>
#include <string>
#include <vector>

#include "sim/DriveCommands.h"
#include "tools/fpdrive/Panel.h"

// Sends the words after the program name to RunPanel when the first is panel, and otherwise passes
// them unchanged to RunDriveCommand, whose exit code becomes the program's.
int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty() || words[0] == "help" || words[0] == "--help") {
        // Asking for help prints the usage to stdout and exits with 0. Running with no words at
        // all is a usage error: the same text goes to stderr and the exit code is 2.
        std::fputs(
            "usage: fpdrive COMMAND [ARGUMENTS]\n"
            "  drive type=4 capacity=64GiB [private=16GiB] [password=TEXT] [fails=N]\n"
            "        [fingers=A:NAME,B:NAME] [model=TEXT] [vendor=TEXT] [identity=TEXT]\n"
            "        [reattach=MS|never]   (how long its USB reset keeps it away; 1500)\n"
            "  stick [capacity=8GiB]\n"
            "  status\n"
            "  finger NAME | lift | poor [NAME]          (each takes [drive=ID])\n"
            "  unplug | plug [ID]   unplug-stick | plug-stick [ID]\n"
            "  fault FUNCTION ANSWER...   (ANSWER: RESULT, RESULT:output=value, pass)\n"
            "  fault clear\n"
            "  rescan\n"
            "  reset\n"
            "  panel [at=X,Y]   a window with finger buttons, plugging and the drive's state\n"
            "The machine is the one of TESSALY_HOST.\n",
            words.empty() ? stderr : stdout);
        return words.empty() ? 2 : 0;
    }
    if (words[0] == "panel") return fpdrive::RunPanel({words.begin() + 1, words.end()});
    sim::CommandResult result = sim::RunDriveCommand(words);
    // The text of a failed command goes to stderr, so a script that captures stdout does not take
    // it for an answer.
    std::fputs(result.output.c_str(), result.exitCode == 0 ? stdout : stderr);
    return result.exitCode;
}
