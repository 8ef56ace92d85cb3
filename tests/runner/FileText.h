#pragma once
// Whole files read and written as bytes.

#include <string>

namespace scenario {

bool ReadFileText(const std::string& path, std::string* text);
// Replaces the file.
bool WriteFileText(const std::string& path, const std::string& text);

}  // namespace scenario
