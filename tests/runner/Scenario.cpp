/*
 * Parses a scenario completely before anything is launched, then plays its commands in order
 * against a client process in a prepared host folder. Step hands each command to an expectation
 * check, an input action, a setting, a process launch or a drive command, and the first one that
 * returns false ends the run. Settings gather in m_settings and reach a client through its
 * environment at start, so they have to come before it. Expectations and input both poll, taking a
 * fresh look until the result is final or the deadline has passed.
 */
#include "tests/runner/Scenario.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/host.h"
#include "sim/DriveCommands.h"
#include "sim/HostFiles.h"
#include "sim/MachineStore.h"
#include "tests/runner/Actions.h"
#include "tests/runner/Expectations.h"
#include "tests/runner/FileText.h"
#include "tests/runner/Peer.h"
#include "tests/runner/Process.h"
#include "tests/runner/RunFolder.h"
#include "tests/runner/Screen.h"
#include "tests/runner/Script.h"

namespace fs = std::filesystem;

namespace scenario {
namespace {

using Clock = std::chrono::steady_clock;

// Expect and Act test their deadline before this pause, so a failure can be reported later than
// the timeout by about one pause and one look.
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr uint64_t kConnectSliceMs = 100;

// Rebuilds the command for messages. Quoted words get their quotes back, so a text with spaces
// still reads as one argument.
std::string CommandText(const Command& c) {
    std::string text = c.verb;
    for (const Word& w : c.args) text += " " + (w.quoted ? Quote(w.text) : w.text);
    return text;
}

// Bytes other than letters, digits, '-' and '_' become '_', so "a/b" gives "a_b" and so does "a
// b"; callers must not rely on distinct results. The cast is needed because isalnum is undefined
// for negative char values.
std::string SafeFilePart(const std::string& s) {
    std::string out;
    for (char c : s) out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    return out;
}

// Made anew for each scenario and executed once, so the settings and processes of one scenario do
// not carry over into the next.
class Run {
public:
    Run(std::string file, const RunOptions& options, std::ostream& out)
        : m_file(std::move(file)), m_options(options), m_out(out) {
        // From here on the copy in m_options holds the stretched wait: 5000 ms at a slowdown of 3
        // becomes 15000. slowdown itself stays as passed, because Configure multiplies a later
        // time-scale by it too.
        m_options.timeoutMs = static_cast<uint64_t>(static_cast<double>(options.timeoutMs) * options.slowdown);
        m_settings.timeScale = options.timeScale * options.slowdown;
        m_settings.display = options.display;
        m_settings.scale = options.scale;
    }

    // Both processes are ended before the folder they were started from is removed. The peer is
    // dropped by hand because members are destroyed only after this body, which would leave it
    // alive during the removal.
    ~Run() {
        m_second.Kill();
        m_client.Kill();
        m_peer.reset();
        m_folder.Remove();
    }

    // Stops at the first failing command, since later ones build on the state it should have left.
    // The client's output is shown here, before the destructor calls Remove on the folder.
    bool Execute(const Script& script) {
        std::string error;
        if (!m_folder.Create(m_options.clientFolder, m_options.host, &error)) {
            m_out << m_file << ": " << error << "\n";
            return false;
        }
        // The drive commands and checks of this process work on the scenario's machine.
        setenv("TESSALY_HOST", m_folder.Host().c_str(), 1);
        // Has to follow the setenv, or the reload would not see the new TESSALY_HOST. The variable
        // belongs to the whole process, so one process can play only one scenario at a time.
        plat::ReloadHostSettings();
        for (const Command& c : script.commands) {
            if (m_options.verbose) m_out << m_file << ":" << c.line << ": " << CommandText(c) << "\n";
            if (!Step(c)) {
                ShowClientOutput();
                return false;
            }
        }
        return true;
    }

private:
    // Returns false in every case, so that callers can report and leave with a single return.
    bool Fail(const Command& c, const std::string& message) {
        m_out << m_file << ":" << c.line << ": " << message << "\n";
        return false;
    }

    // Arguments are read by index without a size check, here and in the methods called, because
    // the parser has already matched each command against its signature. A verb that no test
    // claims goes to the drive.
    bool Step(const Command& c) {
        const std::string& v = c.verb;
        if (IsExpectation(v)) return Expect(c);
        if (IsAction(v)) return Act(c);
        if (v == "language" || v == "codepage" || v == "time-scale" || v == "env") return Configure(c);
        if (v.rfind("langfile ", 0) == 0) return EditLanguage(c);
        if (v == "start") return Start(c);
        if (v == "start-second") return StartSecond(c);
        if (v == "wait") {
            long long ms = 0;
            // The result can be ignored: the parser accepts only a count for wait.
            ParseNumber(c.args[0].text, &ms);
            // The wait is given in the client's scaled time: at a scale of 0.02, "wait 1000"
            // sleeps 20 ms. Working in microseconds keeps short waits alive, as "wait 10" gives
            // 200 microseconds, which whole milliseconds would cut to 0.
            std::this_thread::sleep_for(
                std::chrono::microseconds(static_cast<long long>(ms * 1000 * m_settings.timeScale)));
            return true;
        }
        if (v == "shot") return Shot(c);
        if (v == "state-file") return WriteStateFile(c);
        return DriveCommand(c);
    }

    // Whole, as the drive's own writes are, so a running client reads the old bytes or these.
    bool WriteStateFile(const Command& c) {
        // Stays empty when the folder cannot be made, because the || then skips the write that
        // would fill it. The message below tells the two failures apart by that.
        std::string error;
        if (!sim::MakePrivateFolder(sim::StateFolder()) ||
            !sim::WriteFileAtomically(sim::StateFilePath(), c.args[0].text, &error))
            return Fail(c, "state-file: " + (error.empty() ? "cannot create " + sim::StateFolder() : error));
        return true;
    }

    // Refused only while the first client runs. Once it has ended, settings may change again for
    // another start.
    bool Configure(const Command& c) {
        if (m_client.Running()) return Fail(c, c.verb + " is a setting of the next start, not of a running client");
        if (c.verb == "time-scale") {
            // The slowdown is applied again because this replaces the scale the constructor worked
            // out: "time-scale 0.1" at a slowdown of 3 gives 0.3.
            m_settings.timeScale = std::strtod(c.args[0].text.c_str(), nullptr) * m_options.slowdown;
            return true;
        }
        if (c.verb == "env") {
            m_settings.environment[c.args[0].text] = c.args[1].text;
            return true;
        }
        long long n = 0;
        // Both verbs take decimal or 0x numbers, so "language 0x0409" stores 1033.
        ParseNumber(c.args[0].text, &n);
        if (c.verb == "language") m_settings.langId = static_cast<unsigned>(n);
        else m_settings.codePage = static_cast<unsigned>(n);
        return true;
    }

    // A code page of 0 counts as not set and falls back to the one that follows from the language,
    // so "codepage 0" undoes an earlier choice.
    unsigned CodePage() const {
        return m_settings.codePage ? m_settings.codePage
                                   : plat::CodePageFromLangId(static_cast<uint16_t>(m_settings.langId));
    }

    // The last branch is "langfile unset". It passes a null text pointer, which keeps removing a
    // key apart from setting it to an empty text. Unlike Configure, this is allowed while the
    // client runs.
    bool EditLanguage(const Command& c) {
        std::string error;
        bool ok = c.verb == "langfile remove" ? m_folder.RemoveLanguageFile(c.args[0].text, &error)
                  : c.verb == "langfile set"
                      ? m_folder.SetLanguageText(c.args[0].text, c.args[1].text, &c.args[2].text, &error)
                  : c.verb == "langfile write"
                      ? m_folder.WriteLanguageFile(c.args[0].text, c.args[1].text, &error)
                      : m_folder.SetLanguageText(c.args[0].text, c.args[1].text, nullptr, &error);
        return ok || Fail(c, error);
    }

    // Runs the command inside this process, with the verb as first word and the texts without
    // their quotes. Output is used only on failure, minus its trailing newlines, since Fail adds
    // its own.
    bool DriveCommand(const Command& c) {
        std::vector<std::string> words{c.verb};
        for (const Word& w : c.args) words.push_back(w.text);
        sim::CommandResult r = sim::RunDriveCommand(words);
        if (r.exitCode == 0) return true;
        std::string output = r.output;
        while (!output.empty() && output.back() == '\n') output.pop_back();
        return Fail(c, CommandText(c) + ": " + output);
    }

    bool Start(const Command& c) {
        if (m_client.Running()) return Fail(c, "start: the client is running already");
        std::string error;
        if (!m_client.Start(m_folder.Executable(), m_folder.Environment(m_settings, 1), m_folder.ClientOutput(),
                            &error))
            return Fail(c, error);
        // Every start replaces the peer, so a connection to a client that has ended is not used
        // for the new one.
        m_peer = MakeSocketPeer(m_folder.Socket(1), kConnectSliceMs);
        return true;
    }

    // Passes only if the second instance ends by itself with code 0 within the timeout and leaves
    // a running first one alive. m_peer is not touched and stays with instance 1.
    bool StartSecond(const Command& c) {
        // Sampled before the launch, so that a first client that was not running anyway is not
        // blamed on the second.
        bool firstRan = m_client.Running();
        std::string error;
        if (!m_second.Start(m_folder.Executable(), m_folder.Environment(m_settings, 2), m_folder.ClientOutput(),
                            &error))
            return Fail(c, error);
        if (!m_second.WaitForExit(m_options.timeoutMs)) {
            m_second.Kill();
            return Fail(c, "expected the second instance to end at once, found it still running");
        }
        // The dereference relies on WaitForExit having returned true just above.
        ExitStatus e = *m_second.Exit();
        if (!e.Is(0)) return Fail(c, "expected the second instance to end with code 0, found it " + e.Describe());
        if (firstRan && !m_client.Running())
            return Fail(c, "expected the first instance to run on, found it " + m_client.Exit()->Describe());
        return true;
    }

    ClientState Client() {
        ClientState s;
        s.started = m_client.Started();
        s.running = m_client.Running();
        s.exit = m_client.Exit();
        return s;
    }

    // Fills what the expectation needs from a fresh look.
    void Observe(Need need, World* w, Snapshot* screen, std::string* log, sim::Machine* machine,
                 std::vector<uint32_t>* sleeps) {
        // Client state and code page are filled for every need, the rest only for the one asked.
        // World receives pointers to the caller's objects, and a null screen, log or machine means
        // that it could not be read.
        w->client = Client();
        w->codePage = CodePage();
        switch (need) {
            case Need::Screen:
                w->screen = nullptr;
                if (w->client.running && m_peer) {
                    if (m_peer->Take(screen, &w->screenError)) w->screen = screen;
                    // The connection may have broken because the client just ended.
                    w->client = Client();
                }
                break;
            case Need::Log: w->log = ReadFileText(m_folder.LogFile(), log) ? log : nullptr; break;
            case Need::Machine: {
                sim::StoreResult r = sim::ReadMachine(*machine);
                w->machine = r.ok() ? machine : nullptr;
                w->machineError = r.error;
                break;
            }
            case Need::Sleeps: {
                std::string text;
                // The vector outlives a single look, so without the clear each poll would add the
                // whole trace again.
                sleeps->clear();
                // An unreadable trace leaves the list empty rather than null, so it counts as no
                // sleeps so far.
                if (ReadFileText(m_folder.SleepTrace(), &text)) {
                    std::istringstream lines(text);
                    for (unsigned long ms; lines >> ms;) sleeps->push_back(static_cast<uint32_t>(ms));
                }
                w->sleeps = sleeps;
                break;
            }
            case Need::Client: break;
        }
    }

    bool Expect(const Command& c) {
        auto deadline = Clock::now() + std::chrono::milliseconds(m_options.timeoutMs);
        Need need = NeedOf(c.verb);
        // Declared outside the loop because the World of each round points at them. The World
        // itself is made anew, so no pointer or error from an earlier look lingers.
        Snapshot screen;
        std::string log;
        sim::Machine machine;
        std::vector<uint32_t> sleeps;
        for (;;) {
            World w;
            Observe(need, &w, &screen, &log, &machine, &sleeps);
            Outcome o = Evaluate(c, w);
            // Tested before the deadline, so a look that holds passes even when time has run out,
            // and at least one look is taken whatever the timeout. Never ends the wait early.
            if (o.verdict == Verdict::Holds) return true;
            if (o.verdict == Verdict::Never || Clock::now() >= deadline)
                return Fail(c, "expected " + DescribeExpectation(c) + ", found " + o.found);
            std::this_thread::sleep_for(kPoll);
        }
    }

    // Input waits, as a person would, until its control can take it.
    bool Act(const Command& c) {
        // The process is checked before each look, so a client that has ended or was not started
        // fails at once instead of using up the wait.
        auto deadline = Clock::now() + std::chrono::milliseconds(m_options.timeoutMs);
        std::string last;
        for (;;) {
            if (!m_client.Running())
                return Fail(c, CommandText(c) + ": " +
                                   (m_client.Started() ? "the client " + m_client.Exit()->Describe()
                                                       : std::string("the client was not started")));
            Snapshot screen;
            if (m_peer && m_peer->Take(&screen, &last)) {
                ActionResult r = RunAction(c, screen, *m_peer);
                if (r.step == Step::Done) return true;
                // A step that is neither Done nor Failed falls through to the deadline check and
                // is tried again on a new snapshot. The newest reason is kept for the timeout
                // message.
                last = r.error;
                // Input that ends the client (the close button, an OK that exits) loses
                // the answer with the connection.
                if (r.step == Step::Failed && !m_peer->Connected() && m_client.WaitForExit(m_options.timeoutMs))
                    return true;
                if (r.step == Step::Failed) return Fail(c, CommandText(c) + ": " + last);
            }
            if (Clock::now() >= deadline) return Fail(c, CommandText(c) + ": " + last);
            std::this_thread::sleep_for(kPoll);
        }
    }

    bool Shot(const Command& c) {
        // Passes without looking at the client, so a scenario with shots also runs when no
        // pictures are wanted.
        if (m_options.shots.empty()) return true;
        if (!m_client.Running() || !m_peer) return Fail(c, "shot: the client is not running");
        Snapshot screen;
        std::string error;
        if (!m_peer->Take(&screen, &error)) return Fail(c, "shot: " + error);
        std::error_code ec;
        fs::create_directories(m_options.shots, ec);
        std::string base = fs::absolute(m_options.shots, ec).string() + "/" +
                           SafeFilePart(fs::path(m_file).stem().string()) + "-" + SafeFilePart(c.args[0].text);
        // Numbers the windows other than the main one, so equal titles do not overwrite each
        // other. For login.txt and "shot page1", the main window goes to login-page1.png and a
        // window titled Notice to login-page1-Notice-1.png.
        int others = 0;
        for (const WindowInfo& w : screen.windows) {
            if (!w.visible || !w.toolkit) continue;
            std::string path = w.className == kMainClass
                                   ? base + ".png"
                                   : base + "-" + SafeFilePart(w.title) + "-" + std::to_string(++others) + ".png";
            if (!m_peer->SaveFrame(w.handle, path, &error)) return Fail(c, "shot: " + error);
        }
        return true;
    }

    // The emptiness test also guards text.back(), which needs at least one character.
    void ShowClientOutput() {
        std::string text;
        if (!m_options.verbose || !ReadFileText(m_folder.ClientOutput(), &text) || text.empty()) return;
        m_out << "client output:\n" << text << (text.back() == '\n' ? "" : "\n");
    }

    std::string m_file;
    RunOptions m_options;
    // Held by reference, so the stream must outlive the run.
    std::ostream& m_out;
    // Kept from one start to the next, so a restarted client gets the same settings unless a
    // command changes them.
    ClientSettings m_settings;
    RunFolder m_folder;
    ClientProcess m_client;
    ClientProcess m_second;
    // Null until the first successful start, and still set after the client has ended, so callers
    // test Running() as well.
    std::unique_ptr<Peer> m_peer;
};

}  // namespace

// Prints all parse errors, not just the first, and launches nothing if there are any. The local
// Run cleans up on return, after Execute has produced the result.
bool RunScenario(const std::string& file, const RunOptions& options, std::ostream& out) {
    std::string text;
    if (!ReadFileText(file, &text)) {
        out << file << ": cannot read the scenario\n";
        return false;
    }
    Script script = ParseScript(text);
    for (const ParseError& e : script.errors) out << file << ":" << e.line << ": " << e.message << "\n";
    if (!script.errors.empty()) return false;
    Run run(file, options, out);
    return run.Execute(script);
}

}  // namespace scenario
