// Searches in an options text shared by the compiler and linker tools.
#pragma once

#include <string>
#include <string_view>

namespace kvidehook {

// Where `option` first begins a word of `text` (at its start or after a
// blank); npos when it does not.
std::size_t find_option(std::string_view text, std::string_view option);

// The value after the first `option` that begins a word: leading blanks
// skipped; a value opened by a double quote runs to the next one (or the
// end), any other to its first blank; blanks trimmed on both sides. `found`
// tells whether the option is there.
std::string option_value(std::string_view text, std::string_view option, bool* found = nullptr);

// The name with everything up to its last '\', '/' or ':' dropped.
std::string_view base_name(std::string_view name);

std::string upper(std::string_view text);

}  // namespace kvidehook
