// The built-in functions of expressions that work on names and texts.
#pragma once

#include <cstdint>
#include <string>

namespace kvasm {

struct AsmContext;

// Runs the built-in `name` (upper case) of the name-and-text class. The
// current token is the opening parenthesis; on return it is the token after
// the arguments (the closing parenthesis when they were well formed).
std::int32_t text_builtin(AsmContext& ctx, const std::string& name);

// The class of a constant's text: 0 none, 1 binary, 2 octal, 3 hexadecimal,
// 4 character, 5 decimal.
int constant_class(const std::string& text);
// True when the text is a valid symbol name.
bool valid_name(const std::string& text);

}  // namespace kvasm
