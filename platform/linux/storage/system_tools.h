#pragma once
// The system folder of the host and the tools installed in it.

#include <string>

namespace plat::storage {

// Host folder of "C:\Windows\System32", created with diskpart.exe installed in it when the
// disk tool is found beside the running executable. Empty when the host is unusable.
std::string SystemFolder();

// Host path of the installed diskpart.exe, empty when it is not there.
std::string DiskpartTool();

}  // namespace plat::storage
