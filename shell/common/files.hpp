// File identity for the shell and the library builder.
#pragma once

#include <string>

namespace kv::shell {

// True when the two names reach one file: by device and inode when both
// exist, else by their resolved absolute paths.
bool same_file(const std::string& a, const std::string& b);

// True when the name exists (as anything).
bool file_exists(const std::string& name);

}  // namespace kv::shell
