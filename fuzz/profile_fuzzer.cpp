// The INI reader over arbitrary files. The first line of an input is the query,
// "section|key"; the rest is the file. Checked: the buffer limit and terminator, cuts that
// keep surrogate pairs whole, names that match without regard to ASCII case, and the same
// value from the same text whatever encoding the file is in.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/profile.h"

namespace {

constexpr char16_t kFile[] = u"C:\\fuzz.ini";
// Both are set once in LLVMFuzzerInitialize; g_path is the host's path to the file the reader
// knows as kFile.
std::string g_host;
std::string g_path;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Replaces the whole file; the stream closes on return, so the next read sees all the bytes.
void WriteFile(std::string_view bytes) {
    std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool High(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool Low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Reads the value through a buffer of the given size and checks the reader's limits on the way.
// The default is "-", so a missing key still gives a value to compare.
std::u16string Read(std::u16string_view section, std::u16string_view key, size_t size) {
    std::u16string buffer(size + 1, u'\xAAAA');  // one guard unit behind the buffer
    plat::DWORD n =
        plat::GetPrivateProfileString(section, key, u"-", buffer.data(), static_cast<plat::DWORD>(size), kFile);
    if (buffer[size] != u'\xAAAA') Fail("wrote past the buffer");
    // Must come before the next check, where size - 1 would wrap around for 0.
    if (size == 0) return {};
    if (n > size - 1 || buffer[n] != 0) Fail("more than size - 1 units, or no terminator behind them");
    return buffer.substr(0, n);
}

// Only ASCII letters change, by the 32 that separates the cases: 'a' (97) becomes 'A' (65), while
// 'é' stays as it is.
std::u16string SwapAsciiCase(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        else if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    }
    return out;
}

// The value of the file as it stands, checked at several buffer sizes.
std::u16string Value(std::u16string_view section, std::u16string_view key) {
    // A value longer than 4095 units is already cut here, and that cut then serves as the full
    // value.
    std::u16string full = Read(section, key, 4096);
    if (Read(SwapAsciiCase(section), SwapAsciiCase(key), 4096) != full)
        Fail("the names matched differently in another letter case");
    for (size_t size : {0, 1, 2, 3, 5, 8, 27}) {
        std::u16string cut = Read(section, key, size);
        // Equal lengths need equal text; a shorter result must be a prefix of the full value.
        if (cut.size() == full.size() ? cut != full : full.compare(0, cut.size(), cut) != 0)
            Fail("a short buffer got other text than the start of the value");
        if (cut.size() < full.size()) {
            // One unit goes to the terminator and one more may be given up to keep a pair whole:
            // with size 5, a cut of 4 or 3 units passes and one of 2 fails.
            if (size > 1 && cut.size() + 2 < size) Fail("cut more than one unit short of the buffer");
            if (!cut.empty() && High(cut.back()) && Low(full[cut.size()])) Fail("a cut split a surrogate pair");
        }
    }
    return full;
}

bool HasLoneSurrogate(std::u16string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        // Steps over the low half too, which would otherwise count as lone on the next turn.
        if (High(s[i]) && i + 1 < s.size() && Low(s[i + 1])) ++i;
        else if (High(s[i]) || Low(s[i])) return true;
    }
    return false;
}

// The text of a file as the reader is documented to decode it.
std::u16string TextOf(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) {
        std::u16string text;
        // Starts behind the two-byte mark; an odd last byte is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
        return text;
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) return plat::MultiByteToWide(plat::CP_UTF8, bytes.substr(3));
    // An empty file counts as valid UTF-8, because 0 from the size query means failure.
    int strict = bytes.empty() ? 1
                               : plat::MultiByteToWideChar(plat::CP_UTF8, plat::MB_ERR_INVALID_CHARS, bytes.data(),
                                                           static_cast<int>(bytes.size()), nullptr, 0);
    return plat::MultiByteToWide(strict > 0 ? plat::CP_UTF8 : plat::CP_ACP, bytes);
}

void RemoveHost() { std::filesystem::remove_all(g_host); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/tessaly-fuzz-profile-XXXXXX";
    if (!mkdtemp(folder)) Fail("no temporary host");
    g_host = folder;
    g_path = g_host + "/C/fuzz.ini";
    // Set before the first input runs, so every read and conversion of the run uses this folder
    // and code page.
    setenv("TESSALY_HOST", folder, 1);
    setenv("TESSALY_ACP", "936", 1);  // a double-byte code page for files that are no UTF-8
    std::filesystem::create_directories(g_host + "/C");
    std::atexit(RemoveHost);
    return 0;
}

// Takes the value from the file as given, then rewrites the file's text as UTF-16 and as UTF-8 and
// expects the same value each time. For "s|k", a newline and "[s]", the section is "s", the key
// "k" and the file "[s]".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t newline = input.find('\n');
    // Without a newline the whole input is the query and the file is empty.
    std::string_view query = input.substr(0, newline);
    std::string_view file = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    size_t bar = query.find('|');
    std::u16string section = plat::MultiByteToWide(plat::CP_UTF8, query.substr(0, bar));
    std::u16string key =
        bar == std::string_view::npos ? std::u16string() : plat::MultiByteToWide(plat::CP_UTF8, query.substr(bar + 1));

    WriteFile(file);
    std::u16string value = Value(section, key);

    std::u16string text = TextOf(file);
    std::string utf16 = "\xFF\xFE";
    // Low byte first, to match the FF FE mark: U+4E2D is written as 2D 4E.
    for (char16_t c : text) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    WriteFile(utf16);
    if (Value(section, key) != value) Fail("the same text as UTF-16 gave another value");
    // UTF-8 cannot carry a lone surrogate; it would come back as U+FFFD and could change the value
    // or the names matched.
    if (!HasLoneSurrogate(text)) {
        WriteFile("\xEF\xBB\xBF" + plat::WideToMultiByte(plat::CP_UTF8, text));
        if (Value(section, key) != value) Fail("the same text as UTF-8 gave another value");
    }
    return 0;
}
