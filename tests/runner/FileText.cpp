/*
 * Moves whole files between disk and a string in binary mode, so line endings, byte order marks
 * and NUL bytes pass through unchanged both ways.
 */
#include "tests/runner/FileText.h"

#include <fstream>
#include <sstream>

namespace scenario {

bool ReadFileText(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

bool WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace scenario
