// File-name helpers shared by every console program.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// Capacities of the parts that split_path keeps; longer parts are cut.
inline constexpr std::size_t kBaseCapacity = 1024;
inline constexpr std::size_t kShortBaseCapacity = 50;  // library builder, interlister
inline constexpr std::size_t kExtCapacity = 10;

// The separator join_path inserts on this host.
inline constexpr char kHostSeparator = '/';

struct PathParts {
    std::string dir;   // through the last separator, inclusive
    std::string base;  // without directory and extension
    std::string ext;   // without the dot
};

// Splits a name at the last '\' (or, when it holds none, the last '/', or
// else the last ':') and the last '.' of what follows.
PathParts split_path(std::string_view name, std::size_t base_capacity = kBaseCapacity);

// Directory, a separator unless the directory already ends in one, base,
// then '.' and the extension (the dot only when the extension lacks it).
// An empty directory or base adds nothing; an absent extension adds nothing.
std::string join_path(std::string_view dir, std::string_view base,
                      std::optional<std::string_view> ext = std::nullopt);

// Adds the extension when the name has none; replaces one only with `replace`.
void set_extension(std::string& name, std::string_view ext, bool replace);

// Cuts off the extension of the last path component.
void strip_extension(std::string& name);

// True when the name holds '\', '/' or ':'.
bool has_directory(std::string_view name);

}  // namespace kv
