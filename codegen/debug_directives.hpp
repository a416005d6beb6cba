// Symbolic-debug directives under option o: function begin and end, blocks,
// source lines and one `.sym` (or tag and member) directive per symbol, as
// copy lines of the temporary file.
#pragma once

#include <string>

#include "codegen/context.hpp"

namespace kv::codegen {

enum DebugKind { kDebugFuncBegin = 1, kDebugFuncEnd = 2, kDebugBlockBegin = 3, kDebugBlockEnd = 4, kDebugLine = 46 };

// The directive of one kind; lines of kinds 3, 4 and 46 are relative to the
// function's first line. Nothing without option o.
void debug_directive(EmitContext& ctx, int kind, long value);
// The directive of one symbol (nothing without option o).
void sym_directive(EmitContext& ctx, const GenSymbol& sym);
// The directive text of one symbol as the temporary file gets it (empty when
// the class gets none); `label_name` is the name of a C_LABEL's label.
std::string sym_directive_text(const GenSymbol& sym, int function_number, const std::string& label_name,
                               bool& register_error);
// The name as written in C for the debugger: up to the first '$'.
std::string debug_name(const std::string& name);

}  // namespace kv::codegen
