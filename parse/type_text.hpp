// Names of basic types and storage classes as declarations and traces
// show them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::parse {

// "int", "unsigned char", ...; "(t_null)" for the error type, "(%d)" else.
std::string basic_type_name(std::uint32_t code);
// The word a declaration shows for a storage class ("static"), or "".
std::string class_word(int storage_class);
// The class's name padded to 9 characters, "(%d)    " when it has none.
std::string class_name(int storage_class);

// One line of the declaration trace: "%4d| " with the source line, three
// blanks per open level (declaration frames above the outermost, scope
// levels, prototype lists), then the text with each tab expanded to the
// next multiple of 8 counted from the text's start.
std::string trace_line_text(int line, int levels, std::string_view text);

}  // namespace kv::parse
