#include "app/capture_shortcut.hpp"

namespace qv::app {

runtime::Shortcut capture_shortcut() { return runtime::Shortcut({.shift = true, .control = true}, "Space"); }

}  // namespace qv::app
