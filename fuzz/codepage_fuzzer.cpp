// The code-page conversions over arbitrary text. The first byte picks the code page, the
// second the direction; the rest is the text (bytes, or UTF-16LE units). Checked: the
// size query, the too-small buffer, the counted and whole-string forms agreeing, the
// terminator count of -1, and the round trips that must hold: valid text through UTF-8
// and GB18030 and back, and strictly decoded bytes of a single-byte code page back to
// themselves.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/kernel.h"

namespace {

struct CodePage {
    unsigned id;
    bool bytesReturn;  // strictly decoded bytes encode back to themselves
    bool textReturns;  // text without lone surrogates encodes and decodes back to itself
};

// The double-byte pages map some characters twice (vendor extensions), so their bytes
// need not come back; one-byte pages that compose or decompose (1255, 1258) neither.
constexpr CodePage kCodePages[] = {
    {plat::CP_UTF8, true, true}, {plat::CP_ACP, false, false}, {plat::CP_OEMCP, true, false},
    {874, true, false},          {932, false, false},          {936, false, false},
    {949, false, false},         {950, false, false},          {1250, true, false},
    {1251, true, false},         {1252, true, false},          {1253, true, false},
    {1254, true, false},         {1255, false, false},         {1256, true, false},
    {1257, true, false},         {1258, false, false},         {437, true, false},
    {850, true, false},          {866, true, false},           {20127, true, false},
    {28591, true, false},        {54936, true, true},          {12345, false, false},
};

[[noreturn]] void Fail(unsigned cp, const char* what) {
    std::fprintf(stderr, "code page %u: %s\n", cp, what);
    std::abort();
}

bool High(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool Low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// What UTF-8 makes of UTF-16: every lone surrogate becomes U+FFFD.
std::u16string WithoutLoneSurrogates(std::u16string_view s) {
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (High(s[i]) && i + 1 < s.size() && Low(s[i + 1])) {
            out += s[i];
            out += s[++i];
        } else {
            out += High(s[i]) || Low(s[i]) ? u'\xFFFD' : s[i];
        }
    }
    return out;
}

// GB18030 gives a few private-use characters the bytes that now stand for standard ones
// (vertical forms and others), so they come back as those.
bool HasPrivateUse(std::u16string_view s) {
    for (char16_t c : s)
        if (c >= 0xE000 && c <= 0xF8FF) return true;
    return false;
}

void CheckDecode(const CodePage& cp, std::string_view bytes) {
    std::u16string whole = plat::MultiByteToWide(cp.id, bytes);
    if (bytes.empty()) return;
    int count = static_cast<int>(bytes.size());
    int need = plat::MultiByteToWideChar(cp.id, 0, bytes.data(), count, nullptr, 0);
    if (need != static_cast<int>(whole.size())) Fail(cp.id, "the size query differs from the whole-string form");
    if (need == 0) return;  // an unknown code page
    std::u16string out(static_cast<size_t>(need), u'\0');
    if (plat::MultiByteToWideChar(cp.id, 0, bytes.data(), count, out.data(), need) != need || out != whole)
        Fail(cp.id, "decoding into a buffer of the queried size differs");
    // A size of 0 would be a query.
    if (need > 1 && (plat::MultiByteToWideChar(cp.id, 0, bytes.data(), count, out.data(), need - 1) != 0 ||
                     plat::GetLastError() != plat::ERROR_INSUFFICIENT_BUFFER))
        Fail(cp.id, "a buffer one unit short did not fail as too small");

    std::string terminated(bytes.substr(0, bytes.find('\0')));
    int withTerminator = plat::MultiByteToWideChar(cp.id, 0, terminated.c_str(), -1, nullptr, 0);
    std::u16string upToTerminator =
        plat::MultiByteToWide(cp.id, std::string_view(terminated.c_str(), terminated.size() + 1));
    if (withTerminator != static_cast<int>(upToTerminator.size()) || upToTerminator.back() != 0)
        Fail(cp.id, "a count of -1 is not the text and its terminator");

    int strict = plat::MultiByteToWideChar(cp.id, plat::MB_ERR_INVALID_CHARS, bytes.data(), count, nullptr, 0);
    if (strict > 0 && strict != need) Fail(cp.id, "valid input decodes differently when invalid input would fail");
    if (strict == 0 && plat::GetLastError() != plat::ERROR_NO_UNICODE_TRANSLATION)
        Fail(cp.id, "a strict failure without ERROR_NO_UNICODE_TRANSLATION");
    bool usedDefault = true;
    std::string back = plat::WideToMultiByte(cp.id, whole, &usedDefault);
    if (strict > 0 && cp.bytesReturn && (back != bytes || usedDefault))
        Fail(cp.id, "strictly decoded bytes did not encode back to themselves");
}

void CheckEncode(const CodePage& cp, std::u16string_view text) {
    bool usedDefault = false;
    std::string whole = plat::WideToMultiByte(cp.id, text, &usedDefault);
    if (text.empty()) return;
    int count = static_cast<int>(text.size());
    bool counted = false;
    int need = plat::WideCharToMultiByte(cp.id, 0, text.data(), count, nullptr, 0, nullptr, &counted);
    if (need != static_cast<int>(whole.size()) || (need > 0 && counted != usedDefault))
        Fail(cp.id, "the size query differs from the whole-string form");
    if (need == 0) return;
    std::string out(static_cast<size_t>(need), '\0');
    if (plat::WideCharToMultiByte(cp.id, 0, text.data(), count, out.data(), need, nullptr, nullptr) != need ||
        out != whole)
        Fail(cp.id, "encoding into a buffer of the queried size differs");
    if (need > 1 &&
        (plat::WideCharToMultiByte(cp.id, 0, text.data(), count, out.data(), need - 1, nullptr, nullptr) != 0 ||
         plat::GetLastError() != plat::ERROR_INSUFFICIENT_BUFFER))
        Fail(cp.id, "a buffer one byte short did not fail as too small");
    if (usedDefault && cp.id != plat::CP_UTF8) {
        // A given default character stands in for the same characters, byte for byte.
        bool used = false;
        int n = plat::WideCharToMultiByte(cp.id, 0, text.data(), count, nullptr, 0, "#", &used);
        if (!used || n != need) Fail(cp.id, "a given default character replaced other characters");
    }

    std::u16string valid = WithoutLoneSurrogates(text);
    if (cp.id == plat::CP_UTF8 && plat::MultiByteToWide(cp.id, whole) != valid)
        Fail(cp.id, "text did not come back from UTF-8 (lone surrogates as U+FFFD)");
    if (cp.textReturns && valid == text && !(cp.id == 54936 && HasPrivateUse(text)) &&
        (usedDefault || plat::MultiByteToWide(cp.id, whole) != text))
        Fail(cp.id, "valid text did not come back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const CodePage& cp = kCodePages[data[0] % (sizeof kCodePages / sizeof kCodePages[0])];
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    if (data[1] & 1) {
        std::u16string text;
        for (size_t i = 0; i + 1 < rest.size(); i += 2)
            text += static_cast<char16_t>(static_cast<uint8_t>(rest[i]) | static_cast<uint8_t>(rest[i + 1]) << 8);
        CheckEncode(cp, text);
    } else {
        CheckDecode(cp, rest);
    }
    return 0;
}
