/*
 * Splits, joins and edits file names purely as text, without asking the file system. split_path
 * cuts the base to its capacity first and looks for the dot in what is left, whereas set_extension
 * and strip_extension search the whole name through extension_dot. That helper lets '\' and '/'
 * end a component, but not ':'.
 */
#include "common/paths.hpp"

namespace kv {

namespace {

// The dot that starts the name's extension: the last '.', when no '\' or '/'
// follows it.
std::size_t extension_dot(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return dot;
    if (name.find_first_of("\\/", dot) != std::string_view::npos) return std::string_view::npos;
    return dot;
}

}  // namespace

PathParts split_path(std::string_view name, std::size_t base_capacity) {
    PathParts parts;
    if (name.empty()) return parts;

    std::size_t sep = std::string_view::npos;
    // The first kind of separator found wins, wherever it stands: a\b/c is cut after index 1 and
    // keeps b/c as its base.
    for (char c : {'\\', '/', ':'}) {
        sep = name.rfind(c);
        if (sep != std::string_view::npos) break;
    }
    std::string_view rest = sep == std::string_view::npos ? name : name.substr(sep + 1);
    parts.base = std::string(rest.substr(0, base_capacity));
    std::size_t dot = parts.base.rfind('.');
    if (dot != std::string::npos) {
        // The extension has to be copied out before the resize below drops it from base.
        parts.ext = parts.base.substr(dot + 1, kExtCapacity);
        parts.base.resize(dot);
    }
    if (sep != std::string_view::npos) parts.dir = std::string(name.substr(0, sep + 1));
    return parts;
}

std::string join_path(std::string_view dir, std::string_view base,
                      std::optional<std::string_view> ext) {
    std::string out;
    if (!dir.empty()) {
        out += dir;
        char last = dir.back();
        if (last != '\\' && last != '/' && last != ':') out += kHostSeparator;
    }
    out += base;
    // An extension that is present but empty still adds the dot, so x becomes "x.".
    if (ext) {
        if (ext->empty() || ext->front() != '.') out += '.';
        out += *ext;
    }
    return out;
}

void set_extension(std::string& name, std::string_view ext, bool replace) {
    std::size_t dot = extension_dot(name);
    if (dot != std::string::npos) {
        if (!replace) return;
        // The old dot is kept by the resize, so one brought by ext must go: prog.x with .c gives
        // prog.c.
        if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
        name.resize(dot + 1);
        name += ext;
        return;
    }
    if (ext.empty() || ext.front() != '.') name += '.';
    name += ext;
}

void strip_extension(std::string& name) {
    std::size_t dot = extension_dot(name);
    if (dot != std::string::npos) name.resize(dot);
}

bool has_directory(std::string_view name) {
    return name.find_first_of("\\/:") != std::string_view::npos;
}

}  // namespace kv
