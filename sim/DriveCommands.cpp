/*
 * Turns a command given as words into one call on the simulated machine and reports the outcome as
 * an exit code and a text. RunDriveCommand splits the words after the first into positional ones
 * and key=value settings, refuses what the command does not take, and then calls a function of
 * sim/Devices.h or sim/MachineStore.h. Settings are parsed in full before the state is touched, so
 * a usage error (exit code 2) changes nothing. A refusal by the store becomes exit code 1 with the
 * store's own error text. No state is kept here between commands, apart from constant lookup
 * tables.
 */
#include "sim/DriveCommands.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>

#include "sim/Devices.h"
#include "sim/MachineStore.h"
#include "sim/Storage.h"
#include "sim/WordReader.h"

namespace sim {
namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char holds for non-ASCII bytes where char is signed.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The whole text must be a number: an empty string, trailing characters or a value out of range
// give nullopt. Decimal input keeps its 64-bit value, while hexadecimal input of up to 32 bits is
// folded to a signed number.
std::optional<int64_t> ParseInteger(std::string_view text) {
    std::string s(text);
    if (s.empty()) return std::nullopt;
    bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    char* end = nullptr;
    errno = 0;
    // A bare "0x" is too short to count as hexadecimal. It goes to the decimal branch, which stops
    // at the x and refuses it.
    if (hex) {
        // Parsing starts after the prefix, so an end pointer still at that place means there were
        // no digits at all.
        unsigned long long v = std::strtoull(s.c_str() + 2, &end, 16);
        if (errno || *end || end == s.c_str() + 2) return std::nullopt;
        // Statuses are written as the unsigned 32-bit numbers the SDK documents.
        if (v <= 0xFFFFFFFFULL) return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v)));
        // Reached above 32 bits: 0xFFFFFFFF has already become -1, whereas 0x100000000 stays
        // 4294967296.
        return static_cast<int64_t>(v);
    }
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno || *end) return std::nullopt;
    return v;
}

}  // namespace

// The constants are cast to int, so those with the top bit set are negative. ParseInteger folds
// hexadecimal the same way, so a fault answer gets the same result from SDK_BUSY as from
// 0xF4B7F7B1. The table is built on the first call and the reference stays valid until the program
// exits.
const std::map<std::string, int>& StatusNames() {
    static const std::map<std::string, int> names{
        {"SDK_OK", 0},
        {"SDK_WRONG_PASSWORD", static_cast<int>(0xF4B7F7FFu)},
        {"SDK_NOT_UNLOCKED", static_cast<int>(0xF4B7F7F8u)},
        {"SDK_ALREADY_ENROLLED", static_cast<int>(0xF4B7F7DEu)},
        {"SDK_CAPTURE_MORE", static_cast<int>(0xF4B7F7D4u)},
        {"SDK_MOVE_FINGER", static_cast<int>(0xF4B7F7B6u)},
        {"SDK_BUSY", static_cast<int>(0xF4B7F7B1u)},
        {"SDK_CAPTURE_RETRY", 178},
        {"SDK_NO_DEVICE", static_cast<int>(0xF4B7F7F0u)},
        {"SDK_NOT_READY", static_cast<int>(0xF4B7F7F1u)},
        {"SDK_INVALID_PARAMETER", static_cast<int>(0xF4B7F7F2u)},
        {"SDK_PASSWORD_EXISTS", static_cast<int>(0xF4B7F7F3u)},
        {"SDK_NO_SUCH_USER", static_cast<int>(0xF4B7F7F5u)},
        {"SDK_USERS_FULL", static_cast<int>(0xF4B7F7F6u)},
        {"SDK_SENSOR_OFF", static_cast<int>(0xF4B7F7F9u)},
        {"SDK_NO_FINGER", static_cast<int>(0xF4B7F7E0u)},
        {"SDK_NO_MATCH", static_cast<int>(0xF4B7F7E1u)},
        {"SDK_FINGER_MISMATCH", static_cast<int>(0xF4B7F7E2u)},
    };
    return names;
}

namespace {

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> named;
};

// Starts at 1 because word 0 is the command. A word is split at its first "=", so the value may
// contain more of them; a word that begins with "=" counts as positional. Keys are lowercased and
// values kept as they are. When a key is repeated the last one wins: "type=1 type=4" gives 4.
Arguments SplitArguments(const std::vector<std::string>& words) {
    Arguments args;
    for (size_t i = 1; i < words.size(); ++i) {
        size_t eq = words[i].find('=');
        if (eq != std::string::npos && eq > 0) args.named[Lower(words[i].substr(0, eq))] = words[i].substr(eq + 1);
        else args.positional.push_back(words[i]);
    }
    return args;
}

CommandResult Usage(const std::string& text) { return {2, text + "\n"}; }

// The success text is dropped when the store refused, so callers may build it before they know the
// outcome.
CommandResult FromStore(const StoreResult& r, const std::string& done) {
    if (!r.ok()) return {1, r.error + "\n"};
    return {0, done.empty() ? std::string() : done + "\n"};
}

// Refuses keys the command does not know, so that a typo does not pass silently.
std::optional<CommandResult> UnknownKeys(const Arguments& args, std::initializer_list<const char*> known,
                                         size_t maxPositional) {
    // The map is sorted, so with several unknown keys the alphabetically first is the one
    // reported.
    for (const auto& [key, value] : args.named) {
        bool found = false;
        for (const char* k : known) found = found || key == k;
        if (!found) return Usage("unknown setting " + key + "=");
    }
    // With maxPositional words allowed, the index maxPositional is that of the first one too many.
    if (args.positional.size() > maxPositional) return Usage("unexpected word " + args.positional[maxPositional]);
    return std::nullopt;
}

// Without drive= the result is empty, which the device calls take as the first secure drive.
std::string DriveArg(const Arguments& args) {
    auto it = args.named.find("drive");
    return it == args.named.end() ? std::string() : it->second;
}

// Reads FINGER:NAME items separated by commas. An item without a colon uses the finger as the name
// too, and one pair of surrounding quotes is removed from a name: A:"admin",B gives (A, admin) and
// (B, B).
std::optional<std::vector<std::pair<std::string, std::string>>> ParseFingers(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> fingers;
    size_t start = 0;
    // The comparison includes the end of the text, so an empty list or a trailing comma still
    // yields one empty item, which is refused below for lack of a finger.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t colon = item.find(':');
        std::string finger = item.substr(0, colon);
        std::string name = colon == std::string::npos ? finger : item.substr(colon + 1);
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        if (finger.empty()) return std::nullopt;
        fingers.emplace_back(finger, name);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fingers;
}

// Settings left out keep the defaults of DriveSpec. AddDrive is reached once every given value has
// parsed, so a bad one adds no drive.
CommandResult AddDriveCommand(const Arguments& args) {
    if (auto bad = UnknownKeys(
            args,
            {"type", "capacity", "private", "password", "fails", "fingers", "model", "vendor", "identity", "reattach"},
            0))
        return *bad;
    DriveSpec spec;
    const auto& n = args.named;
    if (n.count("type")) {
        auto type = ParseInteger(n.at("type"));
        // This check lets through 0 to 255, not just the two types named in the message.
        if (!type || *type < 0 || *type > 255) return Usage("type= takes a number, 1 or 4 for the supported drives");
        spec.accessoryType = static_cast<int>(*type);
    }
    if (n.count("capacity")) {
        auto size = ParseSize(n.at("capacity"));
        if (!size) return Usage("capacity= takes a size such as 64GiB");
        spec.capacity = *size;
    }
    if (n.count("private")) {
        auto size = ParseSize(n.at("private"));
        if (!size) return Usage("private= takes a size such as 16GiB");
        spec.privateSize = *size;
    }
    if (n.count("fails")) {
        auto fails = ParseInteger(n.at("fails"));
        if (!fails) return Usage("fails= takes a number");
        spec.failCount = static_cast<int>(*fails);
    }
    if (n.count("fingers")) {
        auto fingers = ParseFingers(n.at("fingers"));
        if (!fingers) return Usage("fingers= takes FINGER:NAME,FINGER:NAME,...");
        spec.fingers = *fingers;
    }
    if (n.count("reattach")) {
        const std::string& text = n.at("reattach");
        auto ms = ParseInteger(text);
        // "never" does not parse as a number, so the word has to be tested before ms is used.
        // Typing -1 is refused, although that is the value of kNeverReattach, because numbers must
        // be 0 or more.
        if (text == "never") spec.reattachMs = kNeverReattach;
        else if (ms && *ms >= 0 && *ms <= INT32_MAX) spec.reattachMs = static_cast<int>(*ms);
        else return Usage("reattach= takes nominal milliseconds or never");
    }
    if (n.count("password")) spec.password = n.at("password");
    if (n.count("model")) spec.model = n.at("model");
    if (n.count("vendor")) spec.vendor = n.at("vendor");
    if (n.count("identity")) spec.identity = n.at("identity");
    // AddDrive hands back the identity, since an empty one in the spec means that a new serial is
    // made up.
    std::string identity;
    StoreResult r = AddDrive(spec, &identity);
    return FromStore(r, "drive " + identity + " plugged in");
}

CommandResult AddStickCommand(const Arguments& args) {
    if (auto bad = UnknownKeys(args, {"capacity"}, 0)) return *bad;
    int64_t capacity = 8LL << 30;
    if (args.named.count("capacity")) {
        auto size = ParseSize(args.named.at("capacity"));
        if (!size) return Usage("capacity= takes a size such as 8GiB");
        capacity = *size;
    }
    std::string id;
    StoreResult r = AddStick(capacity, &id);
    return FromStore(r, id + " plugged in");
}

// Works on its own copy of the state, read once, so the description is of a single moment.
CommandResult StatusCommand() {
    Machine m;
    StoreResult r = ReadMachine(m);
    if (!r.ok()) return {1, r.error + "\n"};
    return {0, DescribeMachine(m)};
}

// Answers carry "=" in their outputs, so they are taken as plain words.
CommandResult FaultCommand(const std::vector<std::string>& words) {
    Arguments args;
    // Skips the command word, so the list must not be empty; RunDriveCommand has checked that.
    args.positional.assign(words.begin() + 1, words.end());
    // "clear" has this meaning when it stands alone. Followed by more words, it is taken as a
    // function name.
    if (args.positional.size() == 1 && args.positional[0] == "clear") return FromStore(ClearFaults(), "faults cleared");
    if (args.positional.size() < 2) return Usage("fault FUNCTION ANSWER... or fault clear");
    std::vector<FaultAnswer> answers;
    // All answers are parsed before any is queued, so one bad word leaves the queue as it was.
    for (size_t i = 1; i < args.positional.size(); ++i) {
        auto answer = ParseFaultAnswer(args.positional[i]);
        if (!answer) return Usage("bad answer " + args.positional[i]);
        answers.push_back(*answer);
    }
    return FromStore(QueueFaults(args.positional[0], answers),
                     std::to_string(answers.size()) + " answers queued for " + args.positional[0]);
}

}  // namespace

std::vector<std::string> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    WordReader reader(line);
    Word word;
    std::string error;
    while (reader.AtWord()) {
        // A malformed text discards the words already read, so that half a command is not run. The
        // caller gets the same empty list as for a blank line, which RunDriveCommand answers with
        // its usage text.
        if (!reader.Read(&word, &error)) return {};
        words.push_back(std::move(word.text));
    }
    return words;
}

std::optional<int64_t> ParseSize(std::string_view text) {
    size_t digits = 0;
    // Signs and exponents are not collected, so "-5" has no leading digits and is refused.
    while (digits < text.size() && (std::isdigit(static_cast<unsigned char>(text[digits])) || text[digits] == '.'))
        ++digits;
    if (digits == 0) return std::nullopt;
    std::string number(text.substr(0, digits));
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(number.c_str(), &end);
    // strtod stops at a second point, so "1.2.3" leaves a rest and is refused.
    if (errno || *end) return std::nullopt;
    static const std::map<std::string, int64_t> units{{"", 1},           {"b", 1},           {"k", 1LL << 10},
                                                      {"kb", 1LL << 10}, {"kib", 1LL << 10}, {"m", 1LL << 20},
                                                      {"mb", 1LL << 20}, {"mib", 1LL << 20}, {"g", 1LL << 30},
                                                      {"gb", 1LL << 30}, {"gib", 1LL << 30}, {"t", 1LL << 40},
                                                      {"tb", 1LL << 40}, {"tib", 1LL << 40}};
    // The unit is matched without regard to case and must follow the number directly: "64 GiB"
    // looks up " gib" and fails.
    auto unit = units.find(Lower(text.substr(digits)));
    if (unit == units.end()) return std::nullopt;
    double bytes = value * static_cast<double>(unit->second);
    // The limit lies a little below the largest int64_t, about 9.22e18, because converting a
    // double beyond that range is undefined. 8388608TiB is 2^63 bytes and is refused here.
    if (bytes > 9.0e18) return std::nullopt;
    // Fractions are allowed and the result is cut to whole bytes: 1.5KiB gives 1536, 0.3KiB gives
    // 307.
    return static_cast<int64_t>(bytes);
}

// The text is cut at its colons: the first part is the result, the others are outputs as
// name=value. "0:state=1" gives result 0 and outputs["state"] = "1". An output value therefore
// cannot contain a colon. "pass" has to stand alone; with outputs behind it, it is neither a name
// nor a number and is refused.
std::optional<FaultAnswer> ParseFaultAnswer(std::string_view text) {
    FaultAnswer answer;
    if (text == "pass") {
        answer.pass = true;
        return answer;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        parts.emplace_back(
            text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    // Names are matched exactly, case included, and are tried before numbers.
    auto named = StatusNames().find(parts[0]);
    if (named != StatusNames().end()) {
        answer.result = named->second;
    } else if (auto value = ParseInteger(parts[0])) {
        answer.result = *value;
    } else {
        return std::nullopt;
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        size_t eq = parts[i].find('=');
        // Also refuses the empty part that a trailing or doubled colon leaves.
        if (eq == std::string::npos || eq == 0) return std::nullopt;
        // A name given twice keeps its last value.
        answer.outputs[parts[i].substr(0, eq)] = parts[i].substr(eq + 1);
    }
    return answer;
}

// The command word is matched exactly, in lower case. Each branch checks its keys and its number
// of positional words before it acts.
CommandResult RunDriveCommand(const std::vector<std::string>& words) {
    if (words.empty())
        return Usage(
            "a command is needed: drive, stick, status, finger, lift, poor, unplug, plug, "
            "unplug-stick, plug-stick, fault, rescan, reset");
    const std::string& command = words[0];
    Arguments args = SplitArguments(words);
    if (command == "drive") return AddDriveCommand(args);
    if (command == "stick") return AddStickCommand(args);
    if (command == "status") {
        if (auto bad = UnknownKeys(args, {}, 0)) return *bad;
        return StatusCommand();
    }
    if (command == "finger") {
        if (auto bad = UnknownKeys(args, {"drive"}, 1)) return *bad;
        if (args.positional.empty()) return Usage("finger NAME [drive=ID]");
        return FromStore(PlaceFinger(args.positional[0], false, DriveArg(args)),
                         "finger " + args.positional[0] + " on the sensor");
    }
    if (command == "poor") {
        if (auto bad = UnknownKeys(args, {"drive"}, 1)) return *bad;
        // The finger is chosen in three steps: the one named, else the one now on the drive's
        // sensor, else A. So a bare "poor" turns a good placement into a bad one of the same
        // finger.
        std::string finger = args.positional.empty() ? std::string() : args.positional[0];
        if (finger.empty()) {
            Machine m;
            // If the state cannot be read or there is no such drive, the finger stays empty and A
            // is used; PlaceFinger then reports the error, if there is one.
            if (ReadMachine(m).ok() && m.FindDrive(DriveArg(args))) finger = m.FindDrive(DriveArg(args))->sensor.finger;
        }
        if (finger.empty()) finger.assign(1, 'A');
        std::string done = "finger ";
        done.append(finger).append(" placed poorly on the sensor");
        return FromStore(PlaceFinger(finger, true, DriveArg(args)), done);
    }
    if (command == "lift") {
        if (auto bad = UnknownKeys(args, {"drive"}, 0)) return *bad;
        return FromStore(LiftFinger(DriveArg(args)), "sensor empty");
    }
    if (command == "unplug" || command == "plug") {
        if (auto bad = UnknownKeys(args, {"drive"}, 1)) return *bad;
        // A positional identity takes precedence over drive= when both are given.
        std::string drive = args.positional.empty() ? DriveArg(args) : args.positional[0];
        bool unplug = command == "unplug";
        return FromStore(unplug ? UnplugDrive(drive) : PlugDrive(drive),
                         unplug ? "drive pulled out" : "drive plugged in");
    }
    if (command == "unplug-stick" || command == "plug-stick") {
        if (auto bad = UnknownKeys(args, {}, 1)) return *bad;
        // Left empty when no stick is named, so that UnplugStick or PlugStick picks one itself.
        std::string id = args.positional.empty() ? std::string() : args.positional[0];
        bool unplug = command == "unplug-stick";
        return FromStore(unplug ? UnplugStick(id) : PlugStick(id), unplug ? "stick pulled out" : "stick plugged in");
    }
    // Passes the raw words, because the split in args has already taken answers such as 0:state=0
    // apart at their "=".
    if (command == "fault") return FaultCommand(words);
    if (command == "rescan") {
        if (auto bad = UnknownKeys(args, {}, 0)) return *bad;
        // Rescan reports plain success or failure, so there is no store error to pass on.
        return Rescan() ? CommandResult{0, "rescanned\n"} : CommandResult{1, "rescan failed\n"};
    }
    if (command == "reset") {
        if (auto bad = UnknownKeys(args, {}, 0)) return *bad;
        // Resets the whole host, unlike ResetDrive, which plays the USB reset of a single drive.
        return FromStore(ResetHost(), "fresh machine");
    }
    return Usage("unknown command " + command);
}

}  // namespace sim
