// archive_seeds OUTDIR FILE...: zips of the given files as seeds for the archive fuzzer,
// each file alone and all together, stored and deflated.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/memory_zip.h"

namespace {

bool Save(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return !bytes.empty() && static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::filesystem::path folder = argv[1];
    // Seeds of files no longer given would stay behind and feed every later run.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::vector<fuzz::ZipEntry> all;
    bool ok = true;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string name = "language/" + std::filesystem::path(argv[i]).filename().string();
        all.push_back({name, bytes});
        for (bool deflate : {false, true}) {
            std::string seed = std::to_string(i - 1) + (deflate ? "-deflated.zip" : "-stored.zip");
            ok = Save(folder / seed, fuzz::MemoryZip({{name, bytes}}, deflate)) && ok;
        }
    }
    ok = Save(folder / "all-stored.zip", fuzz::MemoryZip(all, false)) && ok;
    ok = Save(folder / "all-deflated.zip", fuzz::MemoryZip(all, true)) && ok;
    return ok ? 0 : 1;
}
