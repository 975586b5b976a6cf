#pragma once
// The operating system's description of an errno value as users see it in error texts.

#include <string>

namespace qv::runtime {

/// "No such file or directory (os error 2)": the system's message, then the number.
std::string os_error_text(int errno_value);

}  // namespace qv::runtime
