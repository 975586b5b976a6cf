/*
 * Checks that the built web client's folder exists and holds index.html, then walks it recursively
 * and keeps each regular file with a key relative to the folder, prefixed with "/" and using
 * forward slashes, sorted by key. An error during the walk ends the listing with a message rather
 * than a partial list.
 */
#include "embed_assets/dist_files.hpp"

#include <algorithm>

namespace qv::tools {

std::expected<std::vector<DistFile>, std::string> list_dist_files(const std::filesystem::path& dist) {
    const std::string build_first = "; build the web client first: npm run build -w @quorvane/desktop-win";
    std::error_code error;
    if (!std::filesystem::is_directory(dist, error)) {
        return std::unexpected("the web client's build output " + dist.string() + " does not exist" + build_first);
    }
    if (!std::filesystem::is_regular_file(dist / "index.html", error)) {
        return std::unexpected("the web client's build output " + dist.string() + " has no index.html" + build_first);
    }

    std::vector<DistFile> files;
    std::filesystem::recursive_directory_iterator walk(dist, error);
    // The loop stops on the first error from the iterator's construction or increment, and the
    // check after the loop reports that error.
    for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
        if (!walk->is_regular_file(error)) continue;
        files.push_back({"/" + walk->path().lexically_relative(dist).generic_string(), walk->path()});
    }
    if (error) return std::unexpected("cannot list " + dist.string() + ": " + error.message());
    std::ranges::sort(files, {}, &DistFile::key);
    return files;
}

}  // namespace qv::tools
