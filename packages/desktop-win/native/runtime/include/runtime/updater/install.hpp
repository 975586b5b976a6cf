#pragma once
// Putting a verified release in place of the program file.

#include <filesystem>
#include <span>
#include <string>

#include "runtime/result.hpp"
#include "runtime/unique_fd.hpp"

namespace qv::runtime::updater {

/// A release on its way to becoming the program file: a hidden file beside it
/// (".<name>.update-XXXXXX", with the program's mode bits) that the download is written to as it
/// arrives. Committing renames it over the program file in one step; until then the old file stays
/// as it was, and a staged file dropped uncommitted is removed. One that a killed process left
/// behind is removed by remove_stale_updates at the next start.
class StagedProgram {
public:
    /// Makes the hidden file; fails at once when the program's folder cannot take it (before any
    /// download).
    static Result<StagedProgram> begin(const std::filesystem::path& program);

    StagedProgram(StagedProgram&& other) noexcept;
    StagedProgram& operator=(StagedProgram&&) = delete;
    StagedProgram(const StagedProgram&) = delete;
    StagedProgram& operator=(const StagedProgram&) = delete;
    ~StagedProgram();

    Result<void> write(std::span<const std::uint8_t> bytes);
    /// Flushes the file to disk and renames it over the program file.
    Result<void> commit();

private:
    StagedProgram(std::filesystem::path program, std::filesystem::path temporary, UniqueFd fd, std::string prefix);

    std::filesystem::path program_;
    std::filesystem::path temporary_;
    UniqueFd fd_;
    std::string prefix_;  // the start of every error text, naming the folder
};

/// Writes `bytes` as the new program file through a StagedProgram.
Result<void> replace_program_file(const std::filesystem::path& program, std::span<const std::uint8_t> bytes);

/// Removes the staged files of `program` that an interrupted update left in its folder (only
/// regular files of this user with exactly the staged name's shape). Only safe while no update of
/// this program runs.
void remove_stale_updates(const std::filesystem::path& program);

}  // namespace qv::runtime::updater
