/*
 * Converts text between Windows code pages and UTF-16, in both directions. Calls with
 * caller-supplied buffers check their arguments, turn symbolic pages into real ones with Resolve,
 * build the result in a string through Decode or Encode, and hand it over with CopyOut; the
 * string-returning forms skip the buffer step. UTF-8 input is decoded here, pure ASCII is copied,
 * and other text goes through iconv descriptors kept per thread, so conversions need no lock
 * between threads. Failures are reported through the last error.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/host.h"
#include "platform/last_error.h"
#include "platform/linux/host_internal.h"
#include "platform/utf8.h"

namespace plat {
namespace {

// Used for bad UTF-8 input only; bad bytes in the pages iconv handles become a question mark
// instead.
constexpr char16_t kReplacement = 0xFFFD;

// Null marks a page without a converter, which Decode and Encode turn into
// ERROR_INVALID_PARAMETER. UTF-8 is absent because both handle it before asking here.
const char* IconvName(unsigned codePage) {
    switch (codePage) {
        case 874: return "CP874";
        case 932: return "CP932";
        case 936: return "CP936";
        case 949: return "CP949";
        case 950: return "CP950";
        case 1250: return "CP1250";
        case 1251: return "CP1251";
        case 1252: return "CP1252";
        case 1253: return "CP1253";
        case 1254: return "CP1254";
        case 1255: return "CP1255";
        case 1256: return "CP1256";
        case 1257: return "CP1257";
        case 1258: return "CP1258";
        case 437: return "CP437";
        case 850: return "CP850";
        case 866: return "CP866";
        case 20127: return "ANSI_X3.4-1968";
        case 28591: return "ISO-8859-1";
        case 54936: return "GB18030";
        default: return nullptr;
    }
}

// Real page numbers pass through unchanged. The OEM page is derived from the ANSI one: 932 stays
// 932, 1251 gives 866, and 1252 falls to the default 437.
unsigned Resolve(unsigned codePage) {
    if (codePage == CP_ACP || codePage == CP_THREAD_ACP) return GetACP();
    if (codePage == CP_OEMCP) {
        unsigned acp = GetACP();
        switch (acp) {
            case 932:
            case 936:
            case 949:
            case 950:
            case 874: return acp;
            case 1251: return 866;
            default: return 437;
        }
    }
    return codePage;
}

// The byte order is spelled out because plain "UTF-16" would let iconv write or interpret a byte
// order mark.
const char* Utf16Name() { return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE"; }

// iconv_open is costly; each thread keeps its descriptors.
struct Descriptors {
    // Keyed by page and direction, true meaning towards UTF-16, since an iconv descriptor converts
    // one way only.
    std::map<std::pair<unsigned, bool>, iconv_t> open;
    ~Descriptors() {
        for (auto& [key, cd] : open) iconv_close(cd);
    }
};

// The descriptor stays owned by the thread's cache, so callers must not close it. A failed open is
// not remembered and is tried again next time.
iconv_t Descriptor(unsigned codePage, bool toWide) {
    thread_local Descriptors descriptors;
    auto key = std::make_pair(codePage, toWide);
    auto it = descriptors.open.find(key);
    if (it != descriptors.open.end()) {
        // Puts a reused descriptor back into its initial state, so nothing left from the previous
        // text affects this one.
        iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }
    const char* name = IconvName(codePage);
    if (!name) return reinterpret_cast<iconv_t>(-1);
    iconv_t cd = toWide ? iconv_open(Utf16Name(), name) : iconv_open(name, Utf16Name());
    if (cd != reinterpret_cast<iconv_t>(-1)) descriptors.open.emplace(key, cd);
    return cd;
}

// Appends to out. When strict decoding fails, what was decoded before the bad sequence stays in
// out, so the caller must discard it.
bool DecodeUtf8(std::string_view in, bool strict, std::u16string& out) {
    size_t i = 0;
    while (i < in.size()) {
        auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        int need = 0;
        char32_t c = 0, min = 0;
        // C0 and C1 could only start overlong forms and F5 upwards only values past U+10FFFF. Like
        // stray continuation bytes, they match no branch, leave need at 0 and count as invalid.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            c = b & 0x1F;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            c = b & 0x0F;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            c = b & 0x07;
            min = 0x10000;
        }
        size_t j = i + 1;
        bool ok = need > 0;
        for (int k = 0; ok && k < need; ++k) {
            if (j >= in.size() || (static_cast<unsigned char>(in[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // For example E0 80 gives 0x00, below 0x20 (overlong); ED A0 gives 0x360, the first
            // surrogate; F4 90 gives 0x110, past the last plane.
            char32_t next = (c << 6) | (static_cast<unsigned char>(in[j]) & 0x3F);
            // The second byte already shows overlong, surrogate and too-large forms.
            if (k == 0 && ((need == 2 && (next < 0x20 || (next >= 0x360 && next < 0x380))) ||
                           (need == 3 && (next < 0x10 || next > 0x10F)))) {
                ok = false;
                break;
            }
            c = next;
            ++j;
        }
        if (ok && c >= min) {
            // U+1F600 becomes 0xF600 after the subtraction, which splits into D83D and DE00.
            if (c >= 0x10000) {
                c -= 0x10000;
                out += static_cast<char16_t>(0xD800 + (c >> 10));
                out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
            } else {
                out += static_cast<char16_t>(c);
            }
            i = j;
            continue;
        }
        if (strict) return false;
        out += kReplacement;  // one per maximal invalid subpart
        // The byte that broke the sequence is not consumed: E2 82 41 gives one replacement for E2
        // 82, then "A". At least one byte is skipped, so the loop advances.
        i = j > i + 1 ? j : i + 1;
    }
    return true;
}

void AppendUtf8(std::u16string_view in, std::string& out) {
    out.reserve(out.size() + in.size());
    char bytes[4];
    // The loop has no step of its own; NextCodePoint moves i on.
    for (size_t i = 0; i < in.size();) out.append(bytes, static_cast<size_t>(EncodeUtf8(NextCodePoint(in, i), bytes)));
}

// Runs iconv over the whole input; onInvalid decides how many input bytes to skip at a
// position iconv refuses, after the caller has emitted its replacement.
template <typename OnInvalid>
bool RunIconv(iconv_t cd, const char* in, size_t inLength, std::string& out, OnInvalid onInvalid) {
    char buffer[1024];
    char* inPtr = const_cast<char*>(in);
    size_t inLeft = inLength;
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (rc != static_cast<size_t>(-1)) continue;
        // A full buffer is no error: its contents are already appended and iconv has advanced
        // inPtr, so the next round resumes there.
        if (errno == E2BIG) continue;
        // The callback's answer must not exceed inLeft; 0 gives up the conversion.
        size_t skip = onInvalid(inPtr, inLeft, errno == EINVAL);
        if (skip == 0) return false;
        inPtr += skip;
        inLeft -= skip;
        // The input continues past a gap, so the converter must not carry state over from the
        // refused bytes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

// Every page we convert with keeps ASCII as it is, and paths and names mostly are: they
// need no converter (opening the first loads a library, about a millisecond).
bool IsAscii(std::string_view in) {
    for (char c : in)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool IsAscii(std::u16string_view in) {
    for (char16_t c : in)
        if (c >= 0x80) return false;
    return true;
}

// ASCII as it is, in place: appending the range would convert it into a temporary string
// first, a copy of a password left on the stack.
template <typename From, typename To>
void AppendAscii(std::basic_string_view<From> in, std::basic_string<To>& out) {
    const size_t at = out.size();
    out.resize(at + in.size());
    // The cast loses nothing because both callers have checked IsAscii first.
    for (size_t i = 0; i < in.size(); ++i) out[at + i] = static_cast<To>(in[i]);
}

bool Decode(unsigned codePage, std::string_view in, bool strict, std::u16string& out) {
    if (codePage == CP_UTF8) {
        if (DecodeUtf8(in, strict, out)) return true;
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    // The name is checked too, so that an unsupported page fails for ASCII text just as it does
    // for any other.
    if (IconvName(codePage) && IsAscii(in)) {
        AppendAscii(in, out);
        return true;
    }
    iconv_t cd = Descriptor(codePage, true);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string raw;
    // iconv also reports a sequence as cut when fewer bytes are left than it needs, though
    // they could never continue it (GB18030's four-byte form before a terminator): so only
    // the lead byte goes, and what follows is decoded on its own.
    bool ok = RunIconv(cd, in.data(), in.size(), raw, [&](const char*, size_t, bool) -> size_t {
        if (strict) return 0;
        // raw holds UTF-16 as bytes, so the replacement goes in as a whole two-byte unit; a single
        // byte would shift everything after it.
        char16_t q = u'?';
        raw.append(reinterpret_cast<const char*>(&q), sizeof q);
        return 1;
    });
    if (!ok) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    out.append(reinterpret_cast<const char16_t*>(raw.data()), raw.size() / 2);
    return true;
}

// There is no strict mode: characters the page lacks are replaced, and a page without a converter
// is what makes it fail. usedDefault is only ever set to true here, so callers clear it first.
bool Encode(unsigned codePage, std::u16string_view in, const char* defaultChar, bool* usedDefault, std::string& out) {
    if (codePage == CP_UTF8) {
        AppendUtf8(in, out);
        return true;
    }
    if (IconvName(codePage) && IsAscii(in)) {
        AppendAscii(in, out);
        return true;
    }
    iconv_t cd = Descriptor(codePage, false);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Only the first byte of defaultChar counts; null or an empty string means "?".
    std::string_view fallback = defaultChar && *defaultChar ? std::string_view(defaultChar, 1) : "?";
    return RunIconv(cd, reinterpret_cast<const char*>(in.data()), in.size() * 2, out,
                    [&](const char* at, size_t left, bool) -> size_t {
                        out.append(fallback);
                        if (usedDefault) *usedDefault = true;
                        // A valid pair the code page lacks is one character: skip both units.
                        char16_t unit[2] = {};
                        std::memcpy(unit, at, left >= 4 ? 4 : 2);
                        // A lone D83D followed by 0041 skips 2 bytes, so the "A" is still
                        // converted.
                        bool pair = left >= 4 && unit[0] >= 0xD800 && unit[0] <= 0xDBFF && unit[1] >= 0xDC00 &&
                                    unit[1] <= 0xDFFF;
                        return left < 2 ? left : (pair ? 4 : 2);
                    });
}

// A negative count means terminated text, and the terminator is converted along with it: "ab" with
// -1 has length 3.
template <typename Char>
size_t InputLength(const Char* text, int count) {
    if (count >= 0) return static_cast<size_t>(count);
    return std::char_traits<Char>::length(text) + 1;
}

// Counts are in characters of the output type, not bytes. An outCount of 0 asks for the needed
// size; a buffer that is too small gets nothing written. No terminator is added beyond one
// converted from the input.
template <typename Char, typename String>
int CopyOut(const String& result, Char* out, int outCount) {
    if (result.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int n = static_cast<int>(result.size());
    if (outCount == 0) return n;
    if (n > outCount) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, result.data(), result.size() * sizeof(Char));
    return n;
}

}  // namespace

namespace detail {

// OEM pages such as 437 and 866 are refused although this file converts them, and so is UTF-8.
bool IsAnsiCodePage(unsigned codePage) {
    switch (codePage) {
        case 874:
        case 932:
        case 936:
        case 949:
        case 950: return true;
        default: return codePage >= 1250 && codePage <= 1258;
    }
}

}  // namespace detail

// Returns 0 on failure. A size query runs the full conversion, so asking first and then converting
// does the work twice.
int MultiByteToWideChar(unsigned codePage, uint32_t flags, const char* bytes, int byteCount, char16_t* wide,
                        int wideCount) {
    // Of the negative counts only -1 is accepted, and a zero count is an error rather than an
    // empty result.
    if (!bytes || byteCount == 0 || byteCount < -1 || wideCount < 0 || (wideCount > 0 && !wide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string result;
    if (!Decode(Resolve(codePage), std::string_view(bytes, InputLength(bytes, byteCount)),
                (flags & MB_ERR_INVALID_CHARS) != 0, result))
        return 0;
    return CopyOut(result, wide, wideCount);
}

// The flags are ignored.
int WideCharToMultiByte(unsigned codePage, uint32_t, const char16_t* wide, int wideCount, char* bytes, int byteCount,
                        const char* defaultChar, bool* usedDefaultChar) {
    if (!wide || wideCount == 0 || wideCount < -1 || byteCount < 0 || (byteCount > 0 && !bytes)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (usedDefaultChar) *usedDefaultChar = false;
    std::string result;
    if (!Encode(Resolve(codePage), std::u16string_view(wide, InputLength(wide, wideCount)), defaultChar,
                usedDefaultChar, result))
        return 0;
    return CopyOut(result, bytes, byteCount);
}

// Invalid bytes are replaced, never refused. An empty result means empty input or a failure, and
// only a failure sets the last error.
std::u16string MultiByteToWide(unsigned codePage, std::string_view bytes) {
    std::u16string result;
    if (!Decode(Resolve(codePage), bytes, false, result)) result.clear();
    return result;
}

// The length comes from the view, so embedded terminators are converted like other characters.
// Replacements are "?", and failure gives an empty string.
std::string WideToMultiByte(unsigned codePage, std::u16string_view wide, bool* usedDefaultChar) {
    if (usedDefaultChar) *usedDefaultChar = false;
    std::string result;
    if (!Encode(Resolve(codePage), wide, nullptr, usedDefaultChar, result)) result.clear();
    return result;
}

}  // namespace plat
