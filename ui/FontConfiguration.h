#pragma once
// The fontconfig configuration all toolkit text is matched and drawn with.

#include <string>

typedef struct _FcConfig FcConfig;

namespace ui {

// Which rule files to keep is worked out file by file as they are loaded, or Ahead of the
// loading on a thread of its own, so that the two overlap. The configuration is the same.
enum class RuleSorting { InTurn, Ahead };

// The system's configuration less its rules that do nothing but choose between families
// (the layouts' faces are chosen by our aliases), plus those aliases; fonts built. Null
// when it cannot be read.
FcConfig* LoadFontConfiguration(RuleSorting sorting = RuleSorting::InTurn);
// The same from another main file than fontconfig's own.
FcConfig* LoadFontConfiguration(const std::string& mainFile, RuleSorting sorting = RuleSorting::InTurn);
// The aliases alone, for a configuration made elsewhere.
void LoadFontAliases(FcConfig* config);

}  // namespace ui
