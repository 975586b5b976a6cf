#include "embed_assets/table_source.hpp"

#include "generated_source.hpp"

namespace qv::tools {

std::string table_source(std::span<const PackedFile> files) {
    std::string hash_lists;
    std::string entries;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const PackedFile& file = files[i];
        std::string hashes = "{}";
        if (!file.script_hashes.empty()) {
            const std::string list = "hashes_" + std::to_string(i);
            hash_lists += "constexpr std::string_view " + list + "[] = {\n";
            for (const auto& hash : file.script_hashes) hash_lists += "    " + cpp_string_literal(hash) + ",\n";
            hash_lists += "};\n";
            hashes = list;
        }
        entries += "    {" + cpp_string_literal(file.key) + ",\n    {" + cpp_string_literal(file.brotli) + ",\n     " +
                   std::to_string(file.brotli.size()) + "},\n    " + std::to_string(file.size) + ", " + hashes + "},\n";
    }
    return "// Generated from the web client's build output by qv_embed_assets. Do not edit.\n"
           "#include \"config/embedded_assets.hpp\"\n\n"
           "namespace qv::config {\nnamespace {\n\n" +
           hash_lists + "constexpr EmbeddedFile files[] = {\n" + entries +
           "};\n\n}  // namespace\n\nEmbeddedTable embedded_table() { return files; }\n\n}  // namespace qv::config\n";
}

}  // namespace qv::tools
