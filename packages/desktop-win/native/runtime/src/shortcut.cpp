/*
 * Builds a key combination's canonical text, with modifiers in the fixed order shift, control,
 * alt, super before the key, and its id as the FNV-1a hash of that text.
 */
#include "runtime/shortcut.hpp"

namespace qv::runtime {

namespace {

std::string canonical(const Modifiers& modifiers, const std::string& key) {
    std::string text;
    if (modifiers.shift) text += "shift+";
    if (modifiers.control) text += "control+";
    if (modifiers.alt) text += "alt+";
    if (modifiers.super) text += "super+";
    return text + key;
}

/// FNV-1a, 32 bits: stable across runs and builds.
std::uint32_t fnv1a(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

// The id depends only on the modifiers and the key, so equal combinations get equal ids, however
// they were written.
Shortcut::Shortcut(Modifiers modifiers, std::string key)
    : modifiers_(modifiers), key_(std::move(key)), id_(fnv1a(canonical(modifiers_, key_))) {}

std::string Shortcut::to_string() const { return canonical(modifiers_, key_); }

}  // namespace qv::runtime
