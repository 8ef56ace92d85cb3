#include "unit/layers/IncludeRules.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>

namespace layers {
namespace fs = std::filesystem;
namespace {

// "sim/Machine.h" is under "sim/"; "vector" is under no folder.
std::string_view TopFolder(std::string_view path) {
    size_t slash = path.find('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

bool IsOurs(std::string_view header) {
    std::string_view top = TopFolder(header);
    return !top.empty() &&
           std::any_of(Layers().begin(), Layers().end(), [&](const Layer& l) { return TopFolder(l.folder) == top; });
}

bool Permits(const std::string& entry, std::string_view header) {
    if (entry.empty() || entry.back() == '/') return header.starts_with(entry);
    return header == entry;
}

bool IsSource(const fs::path& path) {
    static const std::string_view kExtensions[] = {".h", ".hpp", ".c", ".cc", ".cpp"};
    std::string ext = path.extension().string();
    return std::find(std::begin(kExtensions), std::end(kExtensions), ext) != std::end(kExtensions);
}

// The name of an include directive and whether it was quoted; false for any other line.
bool ParseInclude(std::string_view line, std::string* name, bool* quoted) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string_view::npos || line[at] != '#') return false;
    at = line.find_first_not_of(" \t", at + 1);
    constexpr std::string_view kInclude = "include";
    if (at == std::string_view::npos || line.substr(at, kInclude.size()) != kInclude) return false;
    at = line.find_first_not_of(" \t", at + kInclude.size());
    if (at == std::string_view::npos || (line[at] != '"' && line[at] != '<')) return false;
    *quoted = line[at] == '"';
    size_t end = line.find(*quoted ? '"' : '>', at + 1);
    if (end == std::string_view::npos) return false;
    *name = std::string(line.substr(at + 1, end - at - 1));
    return true;
}

// The header as the compiler finds it: a quoted one beside the including file first.
std::string Resolve(const fs::path& root, const fs::path& file, const std::string& name, bool quoted) {
    if (quoted) {
        fs::path beside = (file.parent_path() / name).lexically_normal();
        if (fs::exists(root / beside)) return beside.generic_string();
    }
    return fs::path(name).lexically_normal().generic_string();
}

void ScanFile(const fs::path& root, const fs::path& file, Scan& scan) {
    std::ifstream in(root / file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string name;
        bool quoted = false;
        if (!ParseInclude(line, &name, &quoted)) continue;
        std::string header = Resolve(root, file, name, quoted);
        if (!MayInclude(file.generic_string(), header))
            scan.violations.push_back({file.generic_string(), number, header});
    }
}

}  // namespace

const std::vector<Layer>& Layers() {
    // What the simulated machine stands on: the host's settings, time, code pages, the last
    // error, files' identities and wiping secrets, and nothing of windows or storage.
    static const std::vector<std::string> base = {
        "platform/codepage.h",    "platform/file_identity.h", "platform/host.h", "platform/last_error.h",
        "platform/secure_zero.h", "platform/time.h",          "platform/utf8.h", "platform/linux/host_internal.h",
    };
    static const std::vector<std::string> product = {"app/", "device/", "dialogs/", "mainwnd/", "platform/", "ui/"};
    auto with = [](std::vector<std::string> list, std::initializer_list<std::string> more) {
        list.insert(list.end(), more);
        return list;
    };
    static const std::vector<Layer> layers = {
        // The product: itself, the host services and the toolkit, never the machine.
        {"app/", product},
        {"device/", product},
        {"dialogs/", product},
        {"mainwnd/", product},
        {"ui/", {"ui/", "platform/"}},
        {"platform/", {"platform/"}},
        // The storage runs over the simulated machine, which stands on the base alone.
        {"platform/linux/storage/", {"platform/", "sim/"}},
        {"platform/linux/base/", base},
        {"sim/", with(base, {"sim/"})},
        // The SDK implements the product's declarations of it, over the machine.
        {"sdk/", with(base, {"sdk/", "sim/", "device/ovFPDll.h"})},
        // The drive control tool and the disk tool belong to the simulated machine.
        {"tools/", {"tools/", "platform/", "ui/"}},
        {"tools/fpdrive/", {"tools/", "sim/", "platform/", "ui/"}},
        {"tools/diskpart/", {"sim/", "platform/"}},
        // Tests, fuzzers and benchmarks are no layer: they reach wherever they test.
        {"tests/", {""}},
        {"fuzz/", {""}},
        {"bench/", {""}},
    };
    return layers;
}

const Layer* LayerOf(std::string_view file) {
    const Layer* found = nullptr;
    for (const Layer& layer : Layers())
        if (file.starts_with(layer.folder) && (!found || layer.folder.size() > found->folder.size())) found = &layer;
    return found;
}

bool MayInclude(std::string_view file, std::string_view header) {
    const Layer* layer = LayerOf(file);
    if (!layer || !IsOurs(header)) return true;
    return std::any_of(layer->mayInclude.begin(), layer->mayInclude.end(),
                       [&](const std::string& entry) { return Permits(entry, header); });
}

Scan ScanTree(const fs::path& root) {
    Scan scan;
    for (const Layer& layer : Layers()) {
        std::string_view top = TopFolder(layer.folder);
        if (top != layer.folder || !fs::is_directory(root / top))
            continue;  // deeper layers are read with their top folder
        for (const auto& entry : fs::recursive_directory_iterator(root / top))
            if (entry.is_regular_file() && IsSource(entry.path()))
                scan.files.push_back(entry.path().lexically_relative(root).generic_string());
    }
    std::sort(scan.files.begin(), scan.files.end());
    for (const std::string& file : scan.files) ScanFile(root, file, scan);
    return scan;
}

}  // namespace layers
