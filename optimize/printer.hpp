// The infix printer: trees as C text for the -s comments and the debug file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "parse/icode/records.hpp"

namespace kv::refine {

// The eight-character name of an opcode.
std::string opname(std::uint8_t op);
// C precedence of an opcode, 0 to 16.
int op_prec(std::uint8_t op);
// A name as C shows it: a leading '_' dropped, cut before the first '$'.
std::string display_name(const std::string& name, bool force);
// An ICON's text in its type (hexadecimal on request or for large unsigned values).
std::string integer_constant_text(const icode::Node& n, bool hex);
std::string string_constant_text(const std::string& bytes);
std::string type_string(std::uint32_t type);

// The symbol name a NAME node stands for.
using NameOf = std::function<std::string(const icode::Node&)>;

// The tree as C text followed by ";".
std::string tree2infix(const icode::Tree& t, const NameOf& name_of);
// "*** LINE\t-----------------------    TEXT"
std::string stmt_comment_line(const icode::Tree& t, int line, const NameOf& name_of);
// "***\t-----------------------gN:"
std::string label_comment_line(int index);

struct Block;
// The debug file's listing of the blocks from `first` along the depth-first
// chain: "\t    BB N:  gN" then "\t    BB N:   \tTEXT" per statement, a jump
// to the next block in the chain left out; it stops after `last` or after
// the first block numbered above it.
std::string list_block_statements(const Block* first, const Block* last, const NameOf& name_of);

}  // namespace kv::refine
