#include "capability.hpp"

#include <algorithm>
#include <set>

#include "json_input.hpp"

namespace qv::permissions {

CapabilityFile read_capability(const std::filesystem::path& path) {
    const auto json = read_json_file(path);
    const Fields fields(json, path.string());
    // No remote origins, webviews or platforms: the check grants to local pages by window label
    // only, so a capability asking for more must fail here rather than be half honoured.
    fields.only({"identifier", "description", "windows", "local", "permissions"});

    config::Capability capability{
        .identifier = fields.string("identifier"),
        .description = fields.string("description"),
        .windows = fields.strings("windows"),
        .local = fields.boolean("local"),
        .permissions = fields.strings("permissions"),
    };
    if (!is_name(capability.identifier, '-'))
        throw InputError(path.string() + ": \"" + capability.identifier + "\" is not a capability identifier");
    if (!capability.local)
        throw InputError(path.string() +
                         ": \"local\" must be true; only pages of the shell's "
                         "own origin can hold permissions");
    if (capability.windows.empty() || std::ranges::any_of(capability.windows, [](const auto& w) { return w.empty(); }))
        throw InputError(path.string() + ": \"windows\" must list at least one label pattern");
    if (capability.permissions.empty()) throw InputError(path.string() + ": \"permissions\" is empty");
    if (std::set(capability.permissions.begin(), capability.permissions.end()).size() != capability.permissions.size())
        throw InputError(path.string() + ": a permission is listed twice");
    return {path, std::move(capability)};
}

}  // namespace qv::permissions
