#pragma once
// The fontconfig configuration all toolkit text is matched and drawn with.

#include <string>

typedef struct _FcConfig FcConfig;

namespace ui {

// The system's configuration less its rules that do nothing but choose between families
// (the layouts' faces are chosen by our aliases), plus those aliases; fonts built. Null
// when it cannot be read.
FcConfig* LoadFontConfiguration();
// The same from another main file than fontconfig's own.
FcConfig* LoadFontConfiguration(const std::string& mainFile);
// The aliases alone, for a configuration made elsewhere.
void LoadFontAliases(FcConfig* config);

}  // namespace ui
