// File existence for the shell and the library builder.
#pragma once

#include <string>

namespace kv::shell {

// True when the name exists (as anything).
bool file_exists(const std::string& name);

}  // namespace kv::shell
