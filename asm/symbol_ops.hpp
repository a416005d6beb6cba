// Symbol look-up and definition rules of both passes.
#pragma once

#include <cstdint>
#include <string>

namespace kvasm {

struct AsmContext;
struct SymbolEntry;

// Pass 1 only finds; pass 2 makes a missing name as undefined and referenced.
SymbolEntry* find_symbol(AsmContext& ctx, const std::string& name, bool reference);
// Marks the current token as a reference when it names a known symbol
// (pass 1 passes over operands it does not evaluate, yet a name used there
// is referenced all the same, as `.global` needs to know in pass 2).
void note_name(AsmContext& ctx);
// Finds or makes the symbol; a made one is defined and absolute.
SymbolEntry* define_absolute(AsmContext& ctx, const std::string& name, std::uint32_t value,
                             bool negative = false);
// Two predefined absolute symbols: the name as given and upper-cased.
void enter_predefined(AsmContext& ctx, const std::string& name, std::uint32_t value,
                      int reg_class);
// Defines the line's label at the location counter.
void define_label(AsmContext& ctx);
// Closes the current local-label block.
void new_block(AsmContext& ctx);
// Enters the -d symbols (at the start of each pass).
void enter_define_options(AsmContext& ctx);

}  // namespace kvasm
