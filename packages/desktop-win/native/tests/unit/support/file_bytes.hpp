#pragma once
// Whole-file reads and writes for tests that inspect or tamper with files on disk.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/data_protection.hpp"

namespace qv::test {

inline runtime::Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return runtime::Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& path, const runtime::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qv::test
