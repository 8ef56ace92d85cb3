#include "ui/ResourceArchive.h"

#include <zip.h>

#include <cstdio>

#include "ui/Utf.h"

namespace ui {

ResourceArchive& ResourceArchive::Instance() {
    static ResourceArchive archive;
    return archive;
}

ResourceArchive::~ResourceArchive() { Close(); }

std::string NormalizeEntryPath(std::u16string_view path) {
    std::string p = ToUtf8(path);
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    size_t start = 0;
    while (start < p.size() && p[start] == '/') ++start;
    return p.substr(start);
}

bool ResourceArchive::Open(const void* data, size_t size, const char* password) {
    std::lock_guard lock(m_mutex);
    if (m_zip) {
        zip_discard(m_zip);
        m_zip = nullptr;
    }
    ++m_generation;
    if (!data || size == 0) return false;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return false;
    }
    m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!m_zip) {
        std::fprintf(stderr, "ui: skin archive unreadable: %s\n", zip_error_strerror(&error));
        zip_source_free(source);
        zip_error_fini(&error);
        return false;
    }
    zip_error_fini(&error);
    if (password && *password) zip_set_default_password(m_zip, password);
    return true;
}

void ResourceArchive::Close() {
    std::lock_guard lock(m_mutex);
    if (m_zip) zip_discard(m_zip);
    m_zip = nullptr;
    ++m_generation;
}

bool ResourceArchive::Read(std::u16string_view path, std::string* bytes) {
    std::lock_guard lock(m_mutex);
    if (!m_zip) return false;
    std::string name = NormalizeEntryPath(path);
    zip_int64_t index = zip_name_locate(m_zip, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return false;
    zip_stat_t st;
    if (zip_stat_index(m_zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return false;
    zip_file_t* file = zip_fopen_index(m_zip, index, 0);
    if (!file) return false;
    bytes->resize(st.size);
    zip_int64_t got = zip_fread(file, bytes->data(), st.size);
    zip_fclose(file);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
        bytes->clear();
        return false;
    }
    return true;
}

bool ResourceArchive::Contains(std::u16string_view path) {
    std::lock_guard lock(m_mutex);
    if (!m_zip) return false;
    return zip_name_locate(m_zip, NormalizeEntryPath(path).c_str(), ZIP_FL_NOCASE) >= 0;
}

}  // namespace ui
