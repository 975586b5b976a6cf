#pragma once

#include <span>
#include <string>
#include <vector>

namespace qv::tools {

struct PackedFile {
    std::string key;
    std::string brotli;
    std::size_t size;
    std::vector<std::string> script_hashes;
};

/// The C++ source that defines `qv::config::embedded_table()` over these entries.
std::string table_source(std::span<const PackedFile> files);

}  // namespace qv::tools
