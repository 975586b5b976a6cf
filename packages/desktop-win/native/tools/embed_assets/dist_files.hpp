#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::tools {

struct DistFile {
    std::string key;  ///< path inside the folder with a leading "/", "/" between segments
    std::filesystem::path path;
};

/// Every regular file under the built web client's folder, sorted by key. An error when the folder
/// or its entry page is missing, so an unbuilt client never yields an empty program.
std::expected<std::vector<DistFile>, std::string> list_dist_files(const std::filesystem::path& dist);

}  // namespace qv::tools
