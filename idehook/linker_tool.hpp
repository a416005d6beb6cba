// The linker tool's answers that are computed from the host's path, the
// options text and the input files, in its two modes.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kvidehook::linker {

// The registry key (below the machine hive) whose presence selects the
// configuration-tool mode, from the host program's path.
std::string sectrix_key(std::string_view host_path);

// Whether the key can be opened for reading now.
bool tool_mode(const std::string& key);

// The options as the run gets them: "-z " in front in the plain mode, and
// " -x" behind when they name libraries without rereading them.
std::string changed_options(std::string_view options, bool tool_mode);

// The first element holding ".rcp"; false when there is none.
bool find_recipe(std::span<const std::string> files, std::string& recipe);

// The output file: the value of "-o", else the recipe's name with ".out",
// else "a.out".
std::string output_file(std::string_view changed_options, bool tool_mode, bool have_recipe,
                        std::string_view recipe);

// The configuration tool's command (the same for both runs).
std::string tool_command(bool have_recipe, std::string_view recipe, std::string_view second);

}  // namespace kvidehook::linker
