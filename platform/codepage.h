#pragma once
// Code-page conversions between UTF-16 and narrow text, the MultiByteToWideChar and
// WideCharToMultiByte of this platform. Any thread.
//
// Code pages: CP_ACP (the system ANSI code page, see host.h), CP_OEMCP, CP_THREAD_ACP,
// CP_UTF8 and the Windows code pages 874, 932, 936, 949, 950, 1250 to 1258, 437, 850,
// 866, 20127, 28591 and 54936. Others fail with ERROR_INVALID_PARAMETER.
//
// Undecodable input becomes U+FFFD from UTF-8 and '?' from the other code pages, unless
// MB_ERR_INVALID_CHARS asks for failure (ERROR_NO_UNICODE_TRANSLATION). A character that
// the target code page lacks becomes the default character ("?" when none is given);
// a lone surrogate becomes U+FFFD in UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_OEMCP = 1;
constexpr unsigned CP_THREAD_ACP = 3;
constexpr unsigned CP_UTF8 = 65001;
constexpr uint32_t MB_ERR_INVALID_CHARS = 0x08;

// As on Windows: a count of -1 takes the input up to and including its terminator (and
// counts the terminator in the result); an output size of 0 asks for the size needed.
// Returns the units (bytes) written or needed, 0 on failure with the last error set
// (ERROR_INSUFFICIENT_BUFFER when the output is too small).
int MultiByteToWideChar(unsigned codePage, uint32_t flags, const char* bytes, int byteCount, char16_t* wide,
                        int wideCount);
int WideCharToMultiByte(unsigned codePage, uint32_t flags, const char16_t* wide, int wideCount, char* bytes,
                        int byteCount, const char* defaultChar, bool* usedDefaultChar);

// Whole-string forms; they never fail (an unknown code page gives an empty result).
std::u16string MultiByteToWide(unsigned codePage, std::string_view bytes);
std::string WideToMultiByte(unsigned codePage, std::u16string_view wide, bool* usedDefaultChar = nullptr);

}  // namespace plat
