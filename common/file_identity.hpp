// File identity: whether two names reach one file whatever their spelling.
// Every program checks its outputs against its inputs and against each
// other with same_file before it writes anything.
#pragma once

#include <string>

namespace kv {

// True when the two names reach one file.
//  - Both exist: the same device and inode (so "./x", "sub/../x", an
//    absolute path, a symbolic link and a hard link are all one file).
//  - Exactly one exists: two files.
//  - Neither exists: the same resolved absolute path, where a symbolic link
//    that points nowhere yet stands for the name it points to (writing
//    through it creates that file).
bool same_file(const std::string& a, const std::string& b);

// The absolute, normalised path a name would be created at: symbolic links
// along the way followed (a bounded number of them), "." and ".." removed.
std::string resolved_path(const std::string& name);

}  // namespace kv

namespace kv {

// True when the name reaches a plain file (through symbolic links). Inputs
// are read only then: a directory cannot be read and a device may never end.
bool is_plain_file(const std::string& name);

// Removes an output the run failed to complete: only a plain file, never a
// device (an output named /dev/full, say), a directory or a symbolic link.
void remove_partial_output(const std::string& name);

}  // namespace kv
