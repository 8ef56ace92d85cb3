// Build tool: zip_files <archive> <folder> <relative path>...
// Zips the named files of a folder under their relative names. No files give the empty
// archive (only the end record), which libzip would not write.

#include <zip.h>

#include <cstdio>
#include <string>

namespace {

// Fixed entry times keep the archive, and so the executable, the same between builds.
constexpr time_t kEntryTime = 946684800;  // 2000-01-01

int WriteEmptyArchive(const char* path) {
    static const unsigned char kEndRecord[22] = {'P', 'K', 5, 6};
    FILE* f = std::fopen(path, "wb");
    if (!f) return 1;
    bool ok = std::fwrite(kEndRecord, 1, sizeof kEndRecord, f) == sizeof kEndRecord;
    return (std::fclose(f) == 0 && ok) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <archive> <folder> <relative path>...\n", argv[0]);
        return 2;
    }
    const char* archive = argv[1];
    std::string folder = argv[2];
    if (argc == 3) return WriteEmptyArchive(archive);

    int error = 0;
    zip_t* z = zip_open(archive, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) {
        std::fprintf(stderr, "zip_files: cannot create %s (%d)\n", archive, error);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        std::string source = folder + "/" + argv[i];
        zip_source_t* s = zip_source_file(z, source.c_str(), 0, 0);
        zip_int64_t index = s ? zip_file_add(z, argv[i], s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            std::fprintf(stderr, "zip_files: %s: %s\n", source.c_str(), zip_strerror(z));
            if (s) zip_source_free(s);
            zip_discard(z);
            return 1;
        }
        zip_file_set_mtime(z, static_cast<zip_uint64_t>(index), kEntryTime, 0);
    }
    if (zip_close(z) != 0) {
        std::fprintf(stderr, "zip_files: %s: %s\n", archive, zip_strerror(z));
        zip_discard(z);
        return 1;
    }
    return 0;
}
