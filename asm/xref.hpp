// The cross-reference table of the listing and the ".xref" section of the
// object (option -x or .option X, with the listing open).
#pragma once

namespace kvasm {

struct AsmContext;
struct SymbolEntry;

// Records a reference of pass 2 (the definition when `definition`).
void note_reference(AsmContext& ctx, SymbolEntry& s, bool definition);
// After pass 2: the table and the section.
void make_cross_reference(AsmContext& ctx);

}  // namespace kvasm
