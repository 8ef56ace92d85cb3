#include "platform/profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/codepage.h"
#include "platform/file_identity.h"
#include "platform/host.h"

namespace plat {
namespace {

// Only a regular file counts: a folder's read error would throw out of a stream, and a
// pipe or a device could block or never end. identity is that of what was read.
bool ReadFile(const std::string& path, std::string& bytes, FileIdentity& identity) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool ok = IdentifyFile(fd, &identity);
    char chunk[65536];
    while (ok) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

bool IsValidUtf8(std::string_view bytes) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                               0) > 0;
}

std::u16string DecodeFile(const std::string& bytes) {
    std::string_view view(bytes);
    if (view.starts_with("\xFF\xFE")) {
        view.remove_prefix(2);
        std::u16string text(view.size() / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char16_t>(static_cast<unsigned char>(view[2 * i]) |
                                            (static_cast<unsigned char>(view[2 * i + 1]) << 8));
        return text;
    }
    if (view.starts_with("\xEF\xBB\xBF")) return MultiByteToWide(CP_UTF8, view.substr(3));
    if (view.empty() || IsValidUtf8(view)) return MultiByteToWide(CP_UTF8, view);
    return MultiByteToWide(CP_ACP, view);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; }

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// The value of the first matching key in the first matching section.
bool FindValue(std::u16string_view text, std::u16string_view section, std::u16string_view key,
               std::u16string_view& value) {
    bool inSection = false, sectionSeen = false;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(u'\n', pos);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == u';') continue;
        if (line.front() == u'[') {
            if (inSection) return false;  // the first matching section ended without the key
            size_t close = line.find(u']');
            std::u16string_view name =
                Trim(line.substr(1, close == std::u16string_view::npos ? line.size() - 1 : close - 1));
            inSection = !sectionSeen && SameName(name, Trim(section));
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection) continue;
        size_t equals = line.find(u'=');
        if (equals == std::u16string_view::npos || !SameName(Trim(line.substr(0, equals)), Trim(key))) continue;
        value = Trim(line.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return true;
    }
    return false;
}

DWORD CopyOut(std::u16string_view value, char16_t* buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    size_t n = value.size() < size - 1 ? value.size() : size - 1;
    if (n > 0 && n < value.size() && value[n - 1] >= 0xD800 && value[n - 1] <= 0xDBFF) --n;
    value.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

// The texts are looked up whenever the client shows one, and reading and decoding the
// file was most of what the idle client did; so each file's decoded text and the values
// already looked up in it are kept while the file keeps the identity it was read with.
// A file read before it settled is read again at every lookup.
constexpr size_t kMaxCachedFiles = 8;

struct CachedFile {
    FileIdentity identity;
    unsigned codePage = 0;  // an ANSI file decodes by the code page of its read
    std::u16string text;
    std::map<std::pair<std::u16string, std::u16string>, std::optional<std::u16string>> values;
};

struct ProfileCache {
    std::mutex mutex;
    std::map<std::string, CachedFile> files;  // by host path
};

// Never destroyed: a worker thread may look up a text while the process exits.
ProfileCache& Cache() {
    static auto* cache = new ProfileCache;
    return *cache;
}

std::optional<std::u16string> Lookup(const std::u16string& text, std::u16string_view section, std::u16string_view key) {
    std::u16string_view value;
    if (!FindValue(text, section, key, value)) return std::nullopt;
    return std::u16string(value);
}

// The value of key in section of the file at path; nullopt when the file, the section or
// the key is missing.
std::optional<std::u16string> ProfileValue(const std::string& path, std::u16string_view section,
                                           std::u16string_view key) {
    ProfileCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    auto cached = cache.files.find(path);
    if (cached != cache.files.end()) {
        CachedFile& file = cached->second;
        FileIdentity now;
        if (IdentifyFile(path, &now) && now == file.identity && file.codePage == GetACP()) {
            auto [entry, added] = file.values.try_emplace({std::u16string(section), std::u16string(key)});
            if (added) entry->second = Lookup(file.text, section, key);
            return entry->second;
        }
        cache.files.erase(cached);
    }
    std::string bytes;
    FileIdentity identity;
    if (!ReadFile(path, bytes, identity)) return std::nullopt;
    CachedFile file{identity, GetACP(), DecodeFile(bytes), {}};
    std::optional<std::u16string> value = Lookup(file.text, section, key);
    if (IsSettled(identity)) {
        if (cache.files.size() >= kMaxCachedFiles) cache.files.clear();
        file.values.emplace(std::make_pair(std::u16string(section), std::u16string(key)), value);
        cache.files.emplace(path, std::move(file));
    }
    return value;
}

}  // namespace

DWORD GetPrivateProfileString(std::u16string_view section, std::u16string_view key, std::u16string_view defaultValue,
                              char16_t* buffer, DWORD size, std::u16string_view fileName) {
    std::string path = MapPath(WideToMultiByte(CP_UTF8, fileName));
    if (!path.empty()) {
        if (std::optional<std::u16string> value = ProfileValue(path, section, key))
            return CopyOut(*value, buffer, size);
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    std::u16string_view fallback = defaultValue;
    while (!fallback.empty() && fallback.back() == u' ') fallback.remove_suffix(1);
    return CopyOut(fallback, buffer, size);
}

}  // namespace plat
