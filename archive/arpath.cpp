#include "archive/arpath.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace kv::ar {

PathParts path_split(std::string_view path) {
    PathParts parts;
    std::size_t sep = path.find_last_of("\\/:");
    std::string_view rest = path;
    if (sep != std::string_view::npos) {
        parts.dir = std::string(path.substr(0, sep + 1));
        rest = path.substr(sep + 1);
    }
    parts.base = std::string(rest.substr(0, kPathPartCapacity));
    std::size_t dot = parts.base.rfind('.');
    if (dot != std::string::npos) {
        parts.ext = parts.base.substr(dot + 1);
        parts.base.resize(dot);
    }
    return parts;
}

std::string path_join(std::string_view dir, std::string_view base, std::string_view ext) {
    std::string out;
    if (!dir.empty()) {
        out += dir;
        char last = dir.back();
        if (last != '\\' && last != '/' && last != ':')
            out += dir.find('/') != std::string_view::npos ? '/' : '\\';
    }
    out += base;
    if (!ext.empty()) {
        if (ext.front() != '.') out += '.';
        out += ext;
    }
    return out;
}

std::size_t path_set_extension(std::string& name, std::string_view ext, bool replace) {
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.find_first_of("\\/", dot) != std::string::npos)
        dot = std::string::npos;
    if (dot != std::string::npos) {
        if (!replace) return 0;
        if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
        if (ext.empty()) {
            name.resize(dot);
            return 1;
        }
        name.resize(dot + 1);
        name += ext;
        return ext.size() + 1;
    }
    if (ext.empty()) return 0;
    if (ext.front() != '.') name += '.';
    name += ext;
    return 0;
}

namespace {

std::string resolved_path(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(name, ec);
    if (ec) return name;
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal().string() : r.string();
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa {}, sb {};
    const bool ea = ::stat(a.c_str(), &sa) == 0, eb = ::stat(b.c_str(), &sb) == 0;
    if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea != eb) return false;
    return resolved_path(a) == resolved_path(b);
}

}  // namespace kv::ar
