// Static initialisation: ".cinit" records and ".const" data for variables of
// static storage with an initializer, and the module's string pool.
#pragma once

#include <string>
#include <string_view>

#include "codegen/context.hpp"

namespace kv::codegen {

// Reads the element trees of `sym` up to its ENDINIT and writes the data;
// answers whether the object went to ".const". The ENDINIT node's size and
// dimensions replace the symbol's.
bool write_initializer(EmitContext& ctx, GenSymbol& sym);

// The string pool: an entry with the same bytes (NUL included) is reused.
int string_pool_index(EmitContext& ctx, const std::string& bytes);
// The pool at the end of the module, straight into the assembly file.
void write_string_pool(EmitContext& ctx);
// The ".byte" lines of one entry (after its "SL%d:" label).
std::string string_bytes_text(const std::string& bytes);

// A decimal floating constant in d.ddd[e<exp>] form.
std::string normalize_float_text(std::string_view text);
// A floating constant's value as the target's single format holds it: one
// below the smallest normal single is 0.
double single_value(double v);

// Takes up the current function's section again after data.
void resume_function_section(EmitContext& ctx);

}  // namespace kv::codegen
