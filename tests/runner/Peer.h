#pragma once
// The client's side of a scenario: what it shows and the input a person gives it. The
// real one talks over the automation socket; unit tests put a scripted one in its place.

#include <cstdint>
#include <memory>
#include <string>

#include "tests/runner/Tree.h"

namespace scenario {

class Peer {
public:
    virtual ~Peer() = default;
    // Every top-level window and the control tree of each shown one the toolkit draws.
    virtual bool Take(Snapshot* snapshot, std::string* error) = 0;
    // The nth control of that name in the window (tree order, root included).
    virtual bool Click(uint64_t window, const std::string& control, int nth, std::string* error) = 0;
    // action: "down", "move" or "up", at window coordinates.
    virtual bool Mouse(uint64_t window, const std::string& action, int x, int y, std::string* error) = 0;
    // Turns the mouse wheel at window coordinates; positive notches scroll up.
    virtual bool Wheel(uint64_t window, int x, int y, int notches, std::string* error) = 0;
    virtual bool Type(uint64_t window, const std::string& text, std::string* error) = 0;
    virtual bool Key(uint64_t window, const std::string& key, std::string* error) = 0;
    virtual bool Paste(uint64_t window, const std::string& text, std::string* error) = 0;
    virtual bool SaveFrame(uint64_t window, const std::string& path, std::string* error) = 0;
    // False once the connection broke, as when input ended the client before it answered.
    virtual bool Connected() const = 0;
};

// Over the automation socket at path. Connects on use, trying for up to connectMs while
// the client is still opening it; callers retry while the client runs.
std::unique_ptr<Peer> MakeSocketPeer(const std::string& path, uint64_t connectMs);

}  // namespace scenario
