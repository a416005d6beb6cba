// The archiver's file-name helpers, shared with the listing utilities.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/paths.hpp"

namespace kv::ar {

// Base name and extension keep at most this many characters each.
inline constexpr std::size_t kPathPartCapacity = 257;

// Splits at the last '\', '/' or ':' (whichever comes last); the directory
// keeps the separator. The extension follows the last '.' of the base.
PathParts path_split(std::string_view path);

// Directory, a separator when it ends in none ('/' when the directory holds
// a '/', else '\'), base, then '.' and the extension (the dot only when the
// extension lacks it). An empty extension adds nothing.
std::string path_join(std::string_view dir, std::string_view base, std::string_view ext);

// The last '.' is an extension only when no '\' or '/' follows it.
// With an extension and `replace`: the text after the dot becomes `ext`
// (its leading '.' skipped), an empty `ext` removes the dot too; returns
// the bytes written, the new text and its terminator. With an extension and
// no `replace`: no change, 0. Without one: appends '.' (unless `ext` starts
// with one) and `ext`, nothing for an empty `ext`; 0.
std::size_t path_set_extension(std::string& name, std::string_view ext, bool replace);

}  // namespace kv::ar
