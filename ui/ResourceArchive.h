#pragma once
// The skin archive: a zip read in place from memory the caller keeps alive.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace ui {

class ResourceArchive {
public:
    static ResourceArchive& Instance();

    // The memory is not copied and must outlive the archive. False for a buffer that is
    // no zip; the previous archive is closed either way.
    bool Open(const void* data, size_t size, const char* password = nullptr);
    void Close();
    bool IsOpen() const { return m_zip != nullptr; }

    // Entry bytes by path ("language/main.xml"; backslashes and letter case do not
    // matter, as in the file names of the original platform). False when missing.
    bool Read(std::u16string_view path, std::string* bytes);
    bool Contains(std::u16string_view path);
    // Bumped by every Open, so caches keyed by entry know when to drop their contents;
    // the image threads read it without the lock.
    unsigned Generation() const { return m_generation.load(std::memory_order_acquire); }

    // The caller's bytes and the read position the zip reader works on.
    struct Memory {
        const unsigned char* data = nullptr;
        size_t size = 0;
        size_t position = 0;
    };

private:
    ResourceArchive() = default;
    ~ResourceArchive();
    void CloseLocked();
    std::mutex m_mutex;
    Memory m_memory;
    std::string m_password;
    void* m_zip = nullptr;
    std::atomic<unsigned> m_generation{0};
};

// The entry path in the form the archive stores: forward slashes, no leading slash.
std::string NormalizeEntryPath(std::u16string_view path);

}  // namespace ui
