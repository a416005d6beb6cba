// Whether two file names name one file, whatever their spelling: "./x.asm",
// "sub/../x.asm", an absolute path and a symbolic link are all the same
// file. Outputs are checked against inputs and against each other with it.
#pragma once

#include <string>

namespace kvasm {

// Two existing files are one when they have the same device and inode; a
// name of a file that does not exist yet is compared by its resolved path.
bool same_file(const std::string& a, const std::string& b);

}  // namespace kvasm
