/*
 * Turns a Machine into indented JSON text and back. SerializeMachine builds the tree through the
 * ToJson overloads, and ParseMachine walks the same tree through the FromJson overloads. Reading
 * is strict: a missing key, a wrong type or a number out of range throws inside a helper, and
 * ParseMachine turns the throw into a Corrupt result. A field added to a ToJson needs its
 * counterpart in FromJson, with a default when stored states may lack it.
 */
#include <nlohmann/json.hpp>

#include <utility>

#include "sim/MachineStore.h"
#include "sim/Utf16Names.h"

namespace sim {
namespace {

using nlohmann::json;

// Written into each state and compared for equality by ParseMachine, so changing it makes the
// states already stored read as Corrupt.
constexpr int kFormatVersion = 1;

// Writes two lower-case digits per byte, high half first: the bytes 10 and 255 become "0aff".
std::string Hex(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Takes upper-case digits too, and demands exactly two digits per byte. On a bad digit the bytes
// before it are already written, so callers must drop the target when this returns false.
bool FromHex(const std::string& text, uint8_t* bytes, size_t count) {
    if (text.size() != count * 2) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < count; ++i) {
        int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        // For "4b" hi is 4 and lo is 11, which gives 4 * 16 + 11 = 75.
        bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

// The field's value, when it is a whole number the field can hold; anything else would
// be read as another number (or not at all) and written back so.
template <typename T>
T Integer(const json& j, const char* key) {
    // T has to be a plain integer type, as std::in_range takes no bool or char. A uint8_t field
    // accepts 255 and refuses 256, -1 and 1.0.
    const json& v = j.at(key);
    // Unsigned values are checked as uint64_t: read as int64_t, 18446744073709551615 would turn
    // into -1 and pass for a signed field.
    if (v.is_number_unsigned() && std::in_range<T>(v.get<uint64_t>())) return static_cast<T>(v.get<uint64_t>());
    // is_number_integer also holds for unsigned numbers, hence the second test.
    if (v.is_number_integer() && !v.is_number_unsigned() && std::in_range<T>(v.get<int64_t>()))
        return static_cast<T>(v.get<int64_t>());
    throw std::runtime_error(std::string("\"") + key + "\" is " + v.dump() + ", not a whole number in its range");
}

// Fields newer than the format's first files: absent, they read as their default.
template <typename T>
T IntegerOr(const json& j, const char* key, T otherwise) {
    // Only absence gives the default; a key present with null or a bad number still throws.
    return j.contains(key) ? Integer<T>(j, key) : otherwise;
}

// A list must be one: iterating null or an object would pass for an empty list or a list of values.
const json& List(const json& j, const char* key) {
    // The result refers into j, so j must outlive the loop over it.
    const json& v = j.at(key);
    if (!v.is_array()) throw std::runtime_error(std::string("\"") + key + "\" is no list");
    return v;
}

json ToJson(const Volume& v) {
    // A volume without a letter holds 0, which is written as an empty string; FromJson maps it
    // back.
    return {{"guid", v.guid},
            {"size", v.size},
            {"formatted", v.formatted},
            {"fileSystem", v.fileSystem},
            {"label", v.label},
            {"disk", v.disk},
            {"letter", v.letter ? std::string(1, v.letter) : std::string()},
            {"unscanned", v.unscanned},
            {"attachments", v.attachments},
            {"letteredUnformatted", v.letteredUnformatted}};
}

void FromJson(const json& j, Volume& v) {
    v.guid = j.at("guid").get<std::string>();
    v.size = Integer<int64_t>(j, "size");
    v.formatted = j.at("formatted").get<bool>();
    v.fileSystem = Integer<int>(j, "fileSystem");
    v.label = j.at("label").get<std::string>();
    v.disk = Integer<int>(j, "disk");
    std::string letter = j.at("letter").get<std::string>();
    // Accepts an empty string or one capital letter; "e" and "EF" are refused. AssignLetters
    // compares letters as capitals, so a small one would not count as taken.
    if (letter.size() > 1 || (letter.size() == 1 && (letter[0] < 'A' || letter[0] > 'Z')))
        throw std::runtime_error("bad drive letter \"" + letter + "\"");
    v.letter = letter.empty() ? 0 : letter[0];
    v.unscanned = j.at("unscanned").get<bool>();
    v.attachments = IntegerOr<uint64_t>(j, "attachments", 0);
    // Absent reads as false, while a value that is no bool throws.
    v.letteredUnformatted = j.contains("letteredUnformatted") && j.at("letteredUnformatted").get<bool>();
}

json ToJson(const std::optional<UsbReset>& r) {
    // No reset is written as null. A null backAt inside a reset means that the drive does not come
    // back by itself.
    if (!r) return nullptr;
    return {{"dropAt", r->dropAt}, {"dropped", r->dropped}, {"backAt", r->backAt ? json(*r->backAt) : json(nullptr)}};
}

std::optional<UsbReset> ResetFromJson(const json& j) {
    // A missing key and a null both mean that no reset is pending.
    if (!j.contains("reset") || j.at("reset").is_null()) return std::nullopt;
    const json& r = j.at("reset");
    UsbReset reset;
    reset.dropAt = Integer<int64_t>(r, "dropAt");
    reset.dropped = r.at("dropped").get<bool>();
    // The key itself is required; only its value may be null, which leaves backAt empty.
    if (!r.at("backAt").is_null()) reset.backAt = Integer<int64_t>(r, "backAt");
    return reset;
}

json ToJson(const Drive& d) {
    json fingers = json::array();
    // "name16" holds the exact bytes of the name and is what FromJson reads back. "name" is a
    // readable copy that loading ignores, so editing it in the state changes nothing.
    for (const Fingerprint& f : d.fingers)
        fingers.push_back({{"id", f.id},
                           {"name16", Hex(f.name.data(), f.name.size())},
                           {"name", NameToUtf8(f.name)},
                           {"template", f.templ}});
    json enrollment = nullptr;
    if (d.enrollment)
        enrollment = {{"template", d.enrollment->templ},
                      {"captures", d.enrollment->captures},
                      {"lastPlacement", d.enrollment->lastPlacement},
                      {"id", d.enrollment->id},
                      {"digest", d.enrollment->digest}};
    // The password goes out as hex because the final dump replaces bytes that are not valid UTF-8,
    // which would alter it.
    return {{"identity", d.identity},
            {"accessoryType", d.accessoryType},
            {"model", d.model},
            {"vendor", d.vendor},
            {"capacity", d.capacity},
            {"passwordHex", Hex(reinterpret_cast<const uint8_t*>(d.password.data()), d.password.size())},
            {"failCount", d.failCount},
            {"fingers", fingers},
            {"enrollment", enrollment},
            {"public", ToJson(d.publicVolume)},
            {"private", ToJson(d.privateVolume)},
            {"attached", d.attached},
            {"unlocked", d.unlocked},
            {"reattachMs", d.reattachMs},
            {"reset", ToJson(d.reset)},
            {"sensor",
             {{"finger", d.sensor.finger},
              {"poor", d.sensor.poor},
              {"placements", d.sensor.placements},
              {"powered", d.sensor.powered},
              {"fpMode", d.sensor.fpMode}}}};
}

// Expects a freshly made Drive, since fingerprints are appended to the list it holds. A throw
// leaves it half filled.
void FromJson(const json& j, Drive& d) {
    d.identity = j.at("identity").get<std::string>();
    d.accessoryType = Integer<int>(j, "accessoryType");
    d.model = j.at("model").get<std::string>();
    d.vendor = j.at("vendor").get<std::string>();
    d.capacity = Integer<int64_t>(j, "capacity");
    std::string passwordHex = j.at("passwordHex").get<std::string>();
    // An odd number of digits fails in FromHex: "abc" gives one byte here, which needs two digits,
    // not three. Empty text gives an empty password.
    d.password.assign(passwordHex.size() / 2, '\0');
    if (!FromHex(passwordHex, reinterpret_cast<uint8_t*>(d.password.data()), d.password.size()))
        throw std::runtime_error("bad password of drive " + d.identity);
    d.failCount = Integer<uint8_t>(j, "failCount");
    for (const json& f : List(j, "fingers")) {
        Fingerprint fp;
        fp.id = Integer<uint8_t>(f, "id");
        if (!FromHex(f.at("name16").get<std::string>(), fp.name.data(), fp.name.size()))
            throw std::runtime_error("bad fingerprint name of id " + std::to_string(fp.id));
        fp.templ = f.at("template").get<std::string>();
        d.fingers.push_back(fp);
    }
    // The key must be there; null stands for no enrollment under way.
    const json& e = j.at("enrollment");
    if (!e.is_null()) {
        Enrollment en;
        en.templ = e.at("template").get<std::string>();
        en.captures = Integer<int>(e, "captures");
        en.lastPlacement = Integer<uint64_t>(e, "lastPlacement");
        en.id = Integer<uint8_t>(e, "id");
        en.digest = e.at("digest").get<std::string>();
        d.enrollment = en;
    }
    FromJson(j.at("public"), d.publicVolume);
    FromJson(j.at("private"), d.privateVolume);
    d.attached = j.at("attached").get<bool>();
    d.unlocked = j.at("unlocked").get<bool>();
    d.reattachMs = IntegerOr<int>(j, "reattachMs", kDefaultReattachMs);
    // kNeverReattach itself is allowed and is the lowest value that is.
    if (d.reattachMs < kNeverReattach) throw std::runtime_error("bad re-attach time of drive " + d.identity);
    d.reset = ResetFromJson(j);
    const json& s = j.at("sensor");
    d.sensor.finger = s.at("finger").get<std::string>();
    d.sensor.poor = s.at("poor").get<bool>();
    d.sensor.placements = Integer<uint64_t>(s, "placements");
    d.sensor.powered = s.at("powered").get<bool>();
    d.sensor.fpMode = s.at("fpMode").get<bool>();
}

json ToJson(const FaultAnswer& a) {
    json j = {{"pass", a.pass}, {"result", a.result}};
    j["outputs"] = a.outputs;
    return j;
}

void FromJson(const json& j, FaultAnswer& a) {
    a.pass = j.at("pass").get<bool>();
    a.result = Integer<int64_t>(j, "result");
    // The values must be strings; a number among them makes the conversion throw.
    a.outputs = j.at("outputs").get<std::map<std::string, std::string>>();
}

}  // namespace

std::string SerializeMachine(const Machine& m) {
    // The kinds are set explicitly so that empty ones are written as [] and {}. A default json is
    // null, which ParseMachine refuses in these places.
    json drives = json::array(), sticks = json::array(), faults = json::object();
    for (const Drive& d : m.drives) drives.push_back(ToJson(d));
    for (const Stick& s : m.sticks)
        sticks.push_back({{"id", s.id}, {"attached", s.attached}, {"volume", ToJson(s.volume)}});
    for (const auto& [name, queue] : m.faults) {
        json answers = json::array();
        for (const FaultAnswer& a : queue) answers.push_back(ToJson(a));
        faults[name] = answers;
    }
    json j = {{"version", kFormatVersion},  {"volumeChanges", m.volumeChanges},
              {"nextSerial", m.nextSerial}, {"drives", drives},
              {"sticks", sticks},           {"faults", faults}};
    // Texts are UTF-8 already; a stray byte must not make the state unwritable.
    return j.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

// Fills a local Machine and moves it into out at the very end, so out keeps its old content on
// failure.
StoreResult ParseMachine(const std::string& text, Machine& out) {
    try {
        json j = json::parse(text);
        // Checked before the other fields, so a state of another version is reported as such and
        // not as a missing key.
        if (Integer<int>(j, "version") != kFormatVersion)
            return {StoreStatus::Corrupt, "unknown state version " + j.at("version").dump()};
        Machine m;
        m.volumeChanges = Integer<uint64_t>(j, "volumeChanges");
        m.nextSerial = Integer<uint64_t>(j, "nextSerial");
        for (const json& d : List(j, "drives")) {
            Drive drive;
            FromJson(d, drive);
            m.drives.push_back(std::move(drive));
        }
        for (const json& s : List(j, "sticks")) {
            Stick stick;
            stick.id = s.at("id").get<std::string>();
            stick.attached = s.at("attached").get<bool>();
            FromJson(s.at("volume"), stick.volume);
            m.sticks.push_back(std::move(stick));
        }
        const json& faults = j.at("faults");
        if (!faults.is_object()) throw std::runtime_error("\"faults\" is no table");
        for (const auto& [name, answers] : faults.items()) {
            // Creates the entry before the answers are read, so a name with an empty list keeps
            // its empty queue.
            std::deque<FaultAnswer>& queue = m.faults[name];
            if (!answers.is_array()) throw std::runtime_error("the faults of " + name + " are no list");
            for (const json& a : answers) {
                FaultAnswer answer;
                FromJson(a, answer);
                queue.push_back(answer);
            }
        }
        out = std::move(m);
        return {};
    } catch (const std::exception& e) {
        // The exceptions of nlohmann::json derive from std::exception, so broken syntax and
        // missing keys arrive here along with the errors thrown by the helpers.
        return {StoreStatus::Corrupt, e.what()};
    }
}

}  // namespace sim
