/*
 * Splits, joins and edits file names as plain text, without looking at the file system. path_split
 * and path_join treat ':' as a separator as well as the slashes, while path_set_extension changes
 * its argument in place.
 */
#include "archive/arpath.hpp"

namespace kv::ar {

PathParts path_split(std::string_view path) {
    PathParts parts;
    std::size_t sep = path.find_last_of("\\/:");
    std::string_view rest = path;
    if (sep != std::string_view::npos) {
        parts.dir = std::string(path.substr(0, sep + 1));
        rest = path.substr(sep + 1);
    }
    // The cut comes before the search for the dot, so an extension that starts past the limit is
    // lost.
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
    // In "a.b/c" the last dot belongs to the directory, so the name counts as having no extension.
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
        // Counts the terminator but not the dot: "a.obj" with "lib" becomes "a.lib" and returns 4.
        return ext.size() + 1;
    }
    if (ext.empty()) return 0;
    if (ext.front() != '.') name += '.';
    name += ext;
    return 0;
}

}  // namespace kv::ar
