#include "shell/common/files.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace kv::shell {

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    bool ea = ::stat(a.c_str(), &sa) == 0;
    bool eb = ::stat(b.c_str(), &sb) == 0;
    if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea != eb) return false;
    std::error_code ec1, ec2;
    auto pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec1), ec1);
    auto pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec2), ec2);
    if (ec1 || ec2) return a == b;
    return pa == pb;
}

bool file_exists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
}

}  // namespace kv::shell
