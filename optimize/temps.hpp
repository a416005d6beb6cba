// Compiler temporaries and tree copies shared by the local passes.
#pragma once

#include <cstdint>

#include "optimize/context.hpp"

namespace kv::refine {

// A deep copy of a tree, made without recursion.
TreePtr copy_tree(const Tree& t);

// A new automatic of the current function named "%c$%ld" (letter, the
// function's next temporary number): level 2, class C_AUTO, the given type
// word; an enumeration is entered as int; the size is 16 for a pointer and
// the width of a plain arithmetic type, else `size`. It joins the
// function's locals, so the symbol is written with them.
Symbol& new_temp(Context& ctx, char letter, std::uint32_t type, std::uint32_t size);

// A NAME node of a symbol, with the given node type.
TreePtr make_name(const Symbol& s, std::uint16_t type);

// The symbol a NAME node stands for, or null.
Symbol* symbol_of(Context& ctx, const icode::Node& n);

// The temporary letter of a symbol named "%c$%ld", or 0.
char temp_letter(const Symbol& s);

}  // namespace kv::refine
