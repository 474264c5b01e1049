#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

namespace tabrimo::testing
{
// Writes a zip of `parts` (entry name, bytes), deflated, into the temporary folder; returns its
// path. Workbooks for the readers are made this way, part by part.
inline std::string writeZip(const std::string &name, const std::vector<std::pair<std::string, std::string>> &parts)
{
    const auto path = (std::filesystem::temp_directory_path() / name).string();
    int err = 0;
    zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto &[entry, data] : parts) {
        zip_source_t *src = zip_source_buffer(z, data.data(), data.size(), 0);
        const zip_int64_t index = zip_file_add(z, entry.c_str(), src, ZIP_FL_OVERWRITE);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
    }
    zip_close(z);
    return path;
}
} // namespace tabrimo::testing
