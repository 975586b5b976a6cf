/*
 * Tests the runtime file helpers against a scratch folder: creating chains of private folders,
 * writing a file in one step with owner-only permissions, and reading a descriptor to its end
 * under a byte limit. Failures come back as std::errc values, which the tests compare exactly.
 */
#include "runtime/file_io.hpp"

#include "runtime/unique_fd.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using qv::runtime::Placement;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Keeps the permission and special bits; if stat fails, the zeroed struct yields 0.
unsigned mode_of(const fs::path& path) {
    struct stat info{};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Counting entries shows that a write left no extra file behind in the folder.
std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(PrivateFolders, CreatesEveryMissingPartOwnerOnly) {
    qv::test::TempFolder temp;
    const auto deep = temp.path() / "a" / "b" / "c";
    ASSERT_TRUE(qv::runtime::make_private_folders(deep).has_value());
    // Each created level, not only the last, is owner-only 0700.
    for (const auto& folder : {temp.path() / "a", temp.path() / "a" / "b", deep}) EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_TRUE(qv::runtime::make_private_folders(deep).has_value());  // existing is fine
}

TEST(PrivateFolders, FileInThePathIsNotAFolder) {
    qv::test::TempFolder temp;
    std::ofstream(temp.path() / "file") << "x";
    // Both a file itself and a path below it are refused as not a directory.
    for (const auto& target : {temp.path() / "file", temp.path() / "file" / "below"}) {
        auto made = qv::runtime::make_private_folders(target);
        ASSERT_FALSE(made.has_value()) << target;
        EXPECT_EQ(made.error(), std::errc::not_a_directory);
    }
}

TEST(AtomicWrite, ReplacesWholeFileWithOwnerOnlyPermissions) {
    qv::test::TempFolder temp;
    std::ofstream(temp.path() / "f") << "old and longer";
    // Starting at 0644 shows the replacement sets 0600 instead of keeping the old mode; the longer
    // old text shows nothing of it survives.
    fs::permissions(temp.path() / "f", fs::perms(0644));
    ASSERT_TRUE(qv::runtime::write_file_atomically(temp.path(), "f", bytes_of("new"), Placement::replace_existing));
    EXPECT_EQ(read_text(temp.path() / "f"), "new");
    EXPECT_EQ(mode_of(temp.path() / "f"), 0600u);
    EXPECT_EQ(entries_in(temp.path()), 1u);
}

TEST(AtomicWrite, KeepExistingRefusesAndLeavesTheFile) {
    qv::test::TempFolder temp;
    ASSERT_TRUE(qv::runtime::write_file_atomically(temp.path(), "k", bytes_of("first"), Placement::keep_existing));
    // keep_existing refuses an existing target with file_exists, leaving its content and no other
    // entry behind.
    auto second = qv::runtime::write_file_atomically(temp.path(), "k", bytes_of("second"), Placement::keep_existing);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), std::errc::file_exists);
    EXPECT_EQ(read_text(temp.path() / "k"), "first");
    EXPECT_EQ(entries_in(temp.path()), 1u);
}

TEST(AtomicWrite, MissingFolderFails) {
    qv::test::TempFolder temp;
    auto written =
        qv::runtime::write_file_atomically(temp.path() / "none", "f", bytes_of("x"), Placement::replace_existing);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), std::errc::no_such_file_or_directory);
}

TEST(ReadToEnd, ReadsUpToTheLimitAndRefusesMore) {
    qv::test::TempFolder temp;
    const std::string content(std::size_t{200} * 1024, 'q');  // more than one read's worth
    std::ofstream(temp.path() / "f") << content;
    struct Case {
        std::uint64_t limit;
        bool fits;
    };
    // A limit equal to the size fits; one byte less, or zero, fails with file_too_large, so the
    // limit is inclusive.
    for (const Case& c : {Case{content.size(), true}, Case{content.size() - 1, false}, Case{0, false}}) {
        SCOPED_TRACE(c.limit);
        // Opened fresh for each case, since every read consumes the descriptor.
        qv::runtime::UniqueFd fd(::open((temp.path() / "f").c_str(), O_RDONLY | O_CLOEXEC));
        auto read = qv::runtime::read_to_end(fd.get(), c.limit);
        ASSERT_EQ(read.has_value(), c.fits);
        if (c.fits) EXPECT_EQ(std::string(read->begin(), read->end()), content);
        else EXPECT_EQ(read.error(), std::errc::file_too_large);
    }
}

}  // namespace
