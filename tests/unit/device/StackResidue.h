#pragma once
// What code leaves behind on the stack once it has returned: the bytes a crash dump taken
// later on that thread would show. The code runs with its frames far below the caller's,
// so that what it (and everything it called) left there is kept apart from the caller's
// own calls, and copied before anything else runs that deep.

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

class StackResidue {
public:
    explicit StackResidue(const std::function<void()>& body) {
        const uintptr_t padBottom = RunBelowPad(body);
        const uintptr_t low = MappingStart(padBottom);
        if (low && low < padBottom) {
            m_kept.assign(reinterpret_cast<const char*>(low), reinterpret_cast<const char*>(padBottom));
        }
    }

    // False when body's frames were not where they were looked for.
    bool Measured() const { return !m_kept.empty(); }

    // Whether what body left holds these bytes anywhere.
    bool Holds(const std::string& bytes) const {
        return std::search(m_kept.begin(), m_kept.end(), bytes.begin(), bytes.end()) != m_kept.end();
    }

private:
    static constexpr size_t kPadSize = 1 << 20;

    // The lowest byte of the pad: body's frames all lie below it.
    __attribute__((noinline, no_sanitize("address"))) static uintptr_t RunBelowPad(const std::function<void()>& body) {
        volatile char pad[kPadSize];
        pad[0] = 0;
        body();
        return reinterpret_cast<uintptr_t>(&pad[0]);
    }

    // Where the mapping holding address begins (the stack's lowest mapped byte), 0 if none.
    static uintptr_t MappingStart(uintptr_t address) {
        FILE* maps = std::fopen("/proc/self/maps", "r");
        if (!maps) return 0;
        uintptr_t found = 0;
        char line[512];
        while (!found && std::fgets(line, sizeof line, maps)) {
            uintptr_t start = 0, end = 0;
            if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR, &start, &end) == 2 && start <= address && address < end) {
                found = start;
            }
        }
        std::fclose(maps);
        return found;
    }

    std::vector<char> m_kept;
};

// A text as UTF-16 code units hold it in memory.
inline std::string Utf16Bytes(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

}  // namespace test_support
