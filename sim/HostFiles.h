#pragma once
// Files of the host folder that the simulated machine writes or removes. Nothing outside
// the host folder is ever removed: every path is resolved and checked first.

#include <string>

#include "platform/file_identity.h"

namespace sim {

// Creates the folder (and its parents) owner-only; true when it exists afterwards.
bool MakePrivateFolder(const std::string& path);

// Replaces path by text through a temporary file and a rename, each flushed to disk, so
// a reader or a crash sees either the old or the new content. The file is owner-only.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error);

// False when the file is missing (exists = false) or unreadable (exists = true). With an
// identity, it gets that of the file read.
bool ReadWholeFile(const std::string& path, std::string& text, bool& exists, plat::FileIdentity* identity = nullptr);

// True when path lies strictly inside the host folder once resolved.
bool IsInsideHost(const std::string& path);

// Removes path (recursively) or only what it holds; refuses anything outside the host.
bool RemoveInsideHost(const std::string& path);
bool EmptyFolderInsideHost(const std::string& path);

// Bytes held by the regular files below path.
int64_t BytesUsedBelow(const std::string& path);

}  // namespace sim
