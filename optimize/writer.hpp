// Writing the optimized icode file through the shared block writer.
#pragma once

#include <string>

#include "optimize/context.hpp"

namespace kv::refine {

void put_record(Context& ctx, const icode::Bytes& bytes);
void write_header(Context& ctx);
void write_control(Context& ctx, std::uint8_t sub, std::uint16_t line);
void write_symbol(Context& ctx, Symbol& s, bool initialized);
void write_text_record(Context& ctx, std::uint8_t kind, const std::string& text,
                       std::uint16_t line, std::uint16_t rline);
void write_file_name(Context& ctx, const std::string& name);
void write_stamp(Context& ctx);
void write_leaf(Context& ctx);
void write_pragma(Context& ctx, const icode::PragmaRecord& p);
void write_label(Context& ctx, int number);
// A tree in prefix order, node by node; NAME and tag operands take the
// output level and index of their symbol.
void write_tree(Context& ctx, const Tree& tree);
void write_statement(Context& ctx, const Stmt& s);
// The symbol name of a NAME node.
std::string name_of(const Context& ctx, const icode::Node& n);

}  // namespace kv::refine
