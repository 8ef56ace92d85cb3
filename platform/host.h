#pragma once
// The simulated machine's settings, read once from the environment.
//
//   TESSALY_HOST        folder of the simulated machine
//                       (default ${XDG_STATE_HOME:-$HOME/.local/state}/tessaly/host)
//   TESSALY_LANGID      system default language identifier (hex with 0x, or decimal);
//                       unset: derived from the POSIX locale
//   TESSALY_ACP         system ANSI code page; unset: derived from the language
//   TESSALY_TIME_SCALE  factor applied to every sleep and timer (default 1)
//   TESSALY_SLEEP_TRACE file to which every Sleep appends its nominal duration (see time.h)
//   TESSALY_FIRST_FRAME file that gets the CLOCK_MONOTONIC nanoseconds of the first frame
//                       a visible window put on screen (window_paint.cpp)

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

// Absolute folder of the simulated machine, created on first use.
const std::string& HostDir();

// GetSystemDefaultLangID.
uint16_t GetSystemDefaultLangID();

// GetACP: never UTF-8, the byte limits of the client assume a Windows code page.
unsigned GetACP();

// Factor between nominal and real milliseconds.
double TimeScale();

// Language identifier for a POSIX locale name such as "zh_CN.UTF-8"; 0x0409 when unknown.
uint16_t LangIdFromLocale(std::string_view locale);

// ANSI code page that Windows uses for a language identifier.
unsigned CodePageFromLangId(uint16_t langId);

// Maps a Windows path (UTF-8; convert ANSI or wide names first) into the host:
// "C:\Keystash.log" is <host>/C/Keystash.log (the folder C is created on first use),
// "Z:\..." is the native root (as the executable's own path is given), other letters
// are resolved by the storage layer once it has registered its resolver. Returns an
// empty string for a path that names no known drive. "." and ".." are resolved as
// Windows does, never above the drive's root.
std::string MapPath(std::string_view windowsPath);

// The storage layer maps removable letters onto the simulated volumes.
using DriveResolver = std::function<std::string(char letter)>;
void SetDriveResolver(DriveResolver resolver);

// Reread the environment; for tests that change a setting.
void ReloadHostSettings();
// Raised by every ReloadHostSettings, so that what is worked out from the settings (a
// mapped path) knows when to work it out again; cheaper to ask than the settings.
unsigned HostSettingsGeneration();

}  // namespace plat
