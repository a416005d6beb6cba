#include "common/file_identity.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kv {

namespace {

// Symbolic links followed before a name is taken as it stands; a longer
// chain (or a loop) is left unresolved and compared by its spelling.
constexpr int kMaxLinkHops = 40;

}  // namespace

std::string resolved_path(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(name, ec);
    if (ec) return name;
    // A dangling symbolic link: the file written through it is its target.
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        fs::path r = fs::weakly_canonical(p, ec);
        if (ec) break;
        p = r;
        if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) break;
        fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p.string();
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    const bool ea = ::stat(a.c_str(), &sa) == 0;
    const bool eb = ::stat(b.c_str(), &sb) == 0;
    if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea != eb) return false;
    return resolved_path(a) == resolved_path(b);
}

}  // namespace kv

namespace kv {

bool is_plain_file(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void remove_partial_output(const std::string& name) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(name.c_str());
}

}  // namespace kv
