/*
 * Builds a zip inside a growable libzip memory source, then reads that source back as a string.
 * The open archive owns one reference to the source, so a second one is held for the read-back and
 * dropped at the end. A failed add, close or read gives an empty string.
 */
#include "fuzz/memory_zip.h"

#include <zip.h>

namespace fuzz {

std::string MemoryZip(const std::vector<ZipEntry>& entries, bool deflate) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) {
        zip_error_fini(&error);
        return {};
    }
    // Kept past zip_close, which writes the archive into it.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    bool ok = archive != nullptr;
    for (size_t i = 0; ok && i < entries.size(); ++i) {
        // The entry bytes are not copied, so entries must stay unchanged until zip_close has read
        // them.
        zip_source_t* data = zip_source_buffer(archive, entries[i].bytes.data(), entries[i].bytes.size(), 0);
        zip_int64_t index = data ? zip_file_add(archive, entries[i].name.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // libzip takes over data only when the add succeeds.
            zip_source_free(data);
            ok = false;
            break;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    if (archive && (!ok || zip_close(archive) != 0)) {
        zip_discard(archive);
        ok = false;
    }
    std::string bytes;
    zip_stat_t st;
    if (ok && zip_source_stat(buffer, &st) == 0 && zip_source_open(buffer) == 0) {
        bytes.resize(st.size);
        if (zip_source_read(buffer, bytes.data(), st.size) != static_cast<zip_int64_t>(st.size)) bytes.clear();
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return bytes;
}

}  // namespace fuzz
