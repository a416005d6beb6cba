// Paths of the plug-in: its own file, the host's, and the texts made of
// them. A path holding '/' and no '\' is this host's own; '/' then takes
// the place of '\' as the separator.
#pragma once

#include <string>
#include <string_view>

namespace kvidehook {

// KVIDEHOOK_MODULE_PATH when set, else the file the module was loaded from.
std::string module_path();
// KVIDEHOOK_HOST_PATH when set, else the program of this process.
std::string host_path();

char separator_of(std::string_view path);

// "KVK_" and the directory of the path with its final separator, every
// separator replaced by '|'.
std::string module_dir_text(std::string_view path);

// Every apostrophe doubled.
std::string double_apostrophes(std::string_view text);

// The help file beside the tool kit: the path cut before the first
// "\kvkit\bin\" (to nothing when absent), then before its last separator,
// followed by "\docs\hlp\kvkit.hlp".
std::string help_file_path(std::string_view path);

}  // namespace kvidehook
