/*
 * Tests the name with stat, so a dangling symbolic link counts as missing.
 */
#include "shell/common/files.hpp"

#include <sys/stat.h>

namespace kv::shell {

bool file_exists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
}

}  // namespace kv::shell
