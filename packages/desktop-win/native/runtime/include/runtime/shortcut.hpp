#pragma once
// The shell's global-shortcut value: modifiers, a key (a W3C UI Events `code` value such as
// "Space") and the identifier derived from both.

#include <cstdint>
#include <string>

namespace qv::runtime {

struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

class Shortcut {
public:
    Shortcut(Modifiers modifiers, std::string key);

    const Modifiers& modifiers() const { return modifiers_; }
    const std::string& key() const { return key_; }
    std::uint32_t id() const { return id_; }
    /// Canonical text, e.g. "shift+control+Space"; the identifier is derived from it.
    std::string to_string() const;

    /// Equal when identifier, modifiers and key are all equal.
    friend bool operator==(const Shortcut&, const Shortcut&) = default;

private:
    Modifiers modifiers_;
    std::string key_;
    std::uint32_t id_;
};

}  // namespace qv::runtime
