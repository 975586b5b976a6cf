// The capture shortcut value.

#include <gtest/gtest.h>

#include "app/capture_shortcut.hpp"

namespace {

using qv::runtime::Modifiers;
using qv::runtime::Shortcut;

// to_string puts shift before control, whatever order the name suggests.
TEST(CaptureShortcut, IsControlShiftSpace) {
    Shortcut shortcut = qv::app::capture_shortcut();
    EXPECT_EQ(shortcut.modifiers(), (Modifiers{.shift = true, .control = true}));
    EXPECT_EQ(shortcut.key(), "Space");
    EXPECT_EQ(shortcut.to_string(), "shift+control+Space");
}

TEST(CaptureShortcut, IdentifierIsDerivedFromModifiersAndKey) {
    // The id is stable across calls and depends on the modifiers and the key together.
    EXPECT_EQ(qv::app::capture_shortcut().id(), qv::app::capture_shortcut().id());
    EXPECT_EQ(qv::app::capture_shortcut().id(), Shortcut({.shift = true, .control = true}, "Space").id());
    EXPECT_NE(qv::app::capture_shortcut().id(), Shortcut({.control = true}, "Space").id());
    EXPECT_NE(qv::app::capture_shortcut().id(), Shortcut({.shift = true, .control = true}, "KeyA").id());
}

// Equality compares modifiers and key; the key comparison is case-sensitive, so "space" does not
// match "Space".
TEST(CaptureShortcut, EqualityNeedsIdentifierModifiersAndKey) {
    EXPECT_EQ(qv::app::capture_shortcut(), Shortcut({.shift = true, .control = true}, "Space"));
    EXPECT_NE(qv::app::capture_shortcut(), Shortcut({.shift = true, .control = true, .alt = true}, "Space"));
    EXPECT_NE(qv::app::capture_shortcut(), Shortcut({.shift = true, .control = true}, "space"));
}

}  // namespace
