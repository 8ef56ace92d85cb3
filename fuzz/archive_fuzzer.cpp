// The skin archive loader over arbitrary bytes: opened as the toolkit opens its skin,
// then every entry the central directory names is looked up and read, under its own
// name, in other letter case and with backslashes.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "ui/PaintManager.h"
#include "ui/ResourceArchive.h"

namespace {

// Entry names as libzip reads them from the same bytes, independently of the archive.
std::vector<std::string> EntryNames(const uint8_t* data, size_t size) {
    std::vector<std::string> names;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive) {
        zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count && names.size() < 64; ++i) {
            if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0)) names.emplace_back(name);
        }
        zip_discard(archive);
    } else if (source) {
        zip_source_free(source);
    }
    zip_error_fini(&error);
    return names;
}

std::string Variant(std::string name) {
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        else if (c == '/') c = '\\';
    }
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so reads past its end are caught.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!ui::CPaintManagerUI::SetResourceZip(bytes.data(), static_cast<unsigned>(bytes.size()))) return 0;
    ui::ResourceArchive& archive = ui::ResourceArchive::Instance();
    for (const std::string& name : EntryNames(data, size)) {
        std::u16string path = plat::FromUtf8Replacing(name);
        std::string contents;
        bool read = archive.Read(path, &contents);
        if (!archive.Contains(path) && read) {
            std::fprintf(stderr, "read an entry the archive says it does not contain\n");
            std::abort();
        }
        std::string again;
        archive.Read(plat::FromUtf8Replacing(Variant(name)), &again);
    }
    ui::CPaintManagerUI::SetResourceZip(nullptr, 0);
    return 0;
}
