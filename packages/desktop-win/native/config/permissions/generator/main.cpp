// qv_resolve_permissions --output <file.cpp> --capabilities <file.json>... --manifests
// <file.json>... Resolves the capabilities against the permission manifests and writes the command
// table as C++ source. Any fault in the data ends the build with a message naming the file.

#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "capability.hpp"
#include "emit_source.hpp"
#include "generated_source.hpp"
#include "json_input.hpp"
#include "resolve.hpp"

namespace {

// Paths taken from the command line. All three are required once parsing ends.
struct Arguments {
    std::filesystem::path output;
    std::vector<std::filesystem::path> capabilities;
    std::vector<std::filesystem::path> manifests;
};

Arguments parse_arguments(int argc, char** argv) {
    Arguments arguments;
    std::vector<std::filesystem::path>* list = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--output") {
            if (i + 1 == argc) throw qv::permissions::InputError("--output needs a file");
            arguments.output = argv[++i];
            list = nullptr;
        } else if (argument == "--capabilities") {
            list = &arguments.capabilities;
        } else if (argument == "--manifests") {
            list = &arguments.manifests;
        } else if (list != nullptr) {
            list->emplace_back(argument);
        } else {
            throw qv::permissions::InputError("unexpected argument \"" + std::string(argument) + "\"");
        }
    }
    if (arguments.output.empty() || arguments.capabilities.empty() || arguments.manifests.empty())
        throw qv::permissions::InputError(
            "usage: qv_resolve_permissions --output <file.cpp> --capabilities <file.json>... "
            "--manifests <file.json>...");
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const auto arguments = parse_arguments(argc, argv);
        // Manifests are read first, and each read throws at the first fault in its file.
        std::vector<qv::permissions::Manifest> manifests;
        manifests.reserve(arguments.manifests.size());
        for (const auto& path : arguments.manifests) manifests.push_back(qv::permissions::read_manifest(path));
        std::vector<qv::permissions::CapabilityFile> files;
        std::vector<qv::config::Capability> capabilities;
        files.reserve(arguments.capabilities.size());
        for (const auto& path : arguments.capabilities) {
            files.push_back(qv::permissions::read_capability(path));
            // The capability is copied for emit_source, while `files` keeps each one paired with
            // its path so resolution errors can name the file.
            capabilities.push_back(files.back().capability);
        }

        // Building the index checks every manifest's default set before any capability is
        // resolved.
        const qv::permissions::ManifestIndex index(std::move(manifests));
        const auto acl = qv::permissions::resolve(index, files);
        // Written beside and renamed, so a failed run never leaves half a table for the compiler.
        if (auto written = qv::tools::write_file(arguments.output, qv::permissions::emit_source(acl, capabilities));
            !written)
            throw qv::permissions::InputError(written.error());
        return 0;
    } catch (const std::exception& error) {
        // Any exception, input fault or otherwise, ends here with status 1, which fails the build
        // step.
        std::cerr << "qv_resolve_permissions: error: " << error.what() << '\n';
        return 1;
    }
}
