// Data placement and data pages: the symbol prescan that lays the module's
// globals out by 128-word page, their storage directives, and the choice of
// LDPK before a direct access.
#pragma once

#include <cstdint>

#include "codegen/context.hpp"

namespace kv::codegen {

// True for a variable that holds 32 bits (long, unsigned long, the floating
// types): it is blocked in ".bss" and never starts on a page's last word.
bool is_32bit_object(const GenSymbol& sym);
// True for the classes whose symbols the module defines.
bool is_defining_class(int storage_class);
// True when the object itself is const-qualified (array levels removed; a
// pointer by its own level, anything else by its base type).
bool is_const_object(std::uint32_t type, std::uint32_t qual);

// The prescan over the whole icode file (nothing under option l).
void sym_scan(EmitContext& ctx);

struct PagePlace {
    bool pad = false;    // a 1-word filler precedes the variable
    bool first = false;  // the first variable of its section
};
// Places one variable in its section.
PagePlace set_page(EmitContext& ctx, const GenSymbol& sym, bool is_const);
// Writes the storage directive of one variable (placing it first unless l).
void declare_storage(EmitContext& ctx, const GenSymbol& sym);
// During generation: finds the variable's place made by the prescan.
void sym_def_page(EmitContext& ctx, GenSymbol& sym, bool is_const);

// True when the two accesses lie on one data page by the layout.
bool same_page(const EmitContext& ctx, const GenSymbol* sym, long offset, const std::string& current,
               long current_offset);
// Decides whether an access to `sym`+`offset` (null: an absolute low
// address, page 0) needs an LDPK, and writes it when `write`. `block` is the
// symbol's own block number; `member`: the access is to a structure or union
// member. Answers whether an LDPK was needed.
bool ldpk_for(EmitContext& ctx, const GenSymbol* sym, long offset, int block, bool write,
              bool member = false);
// Forgets the tracked page (labels reached from elsewhere, calls).
void forget_page(EmitContext& ctx);

}  // namespace kv::codegen
