// The compiler shell's usage text.
#pragma once

#include <string>

namespace kv::shell {

// Banner, usage line and option summary, as printed for an empty command line.
std::string usage_text();

}  // namespace kv::shell
