#pragma once
// Strict reading of the permission JSON files: a file that does not parse, repeats a key,
// carries an unknown key or has a value of the wrong type stops the build with a message
// naming the file and the field.

#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv::permissions {

struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// `text` in double quotes, as messages show names and keys.
std::string in_quotes(std::string_view text);

/// Parses a whole file; duplicate keys in any object, and values nested deeper than 64 levels,
/// are errors.
nlohmann::json read_json_file(const std::filesystem::path& path);

/// Whether `text` is a lower-case name: a letter a-z, then letters a-z, digits or `joiner`.
/// (A plain loop: std::regex recurses once per character and a long name overflows the stack.)
bool is_name(std::string_view text, char joiner);

/// Typed access to the fields of one JSON object; `where` names the object in messages.
class Fields {
public:
    Fields(const nlohmann::json& object, std::string where);

    /// Fails when the object has a key outside `allowed`.
    void only(std::initializer_list<std::string_view> allowed) const;
    bool has(std::string_view key) const;
    const nlohmann::json& object(std::string_view key) const;
    std::string string(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::vector<std::string> strings(std::string_view key) const;
    std::vector<nlohmann::json> objects(std::string_view key) const;
    /// The object itself, for maps whose keys are data (e.g. permission names).
    const nlohmann::json& members() const { return object_; }
    const std::string& where() const { return where_; }

private:
    const nlohmann::json& value(std::string_view key, nlohmann::json::value_t type, std::string_view type_name) const;

    const nlohmann::json& object_;
    std::string where_;
};

}  // namespace qv::permissions
