/*
 * Formats an OS error number as the system's message followed by "(os error N)".
 */
#include "runtime/os_error.hpp"

#include <system_error>

namespace qv::runtime {

std::string os_error_text(int errno_value) {
    return std::system_category().message(errno_value) + " (os error " + std::to_string(errno_value) + ")";
}

}  // namespace qv::runtime
