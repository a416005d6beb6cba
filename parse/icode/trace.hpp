// The text forms of icode records and nodes, as the writer's trace prints
// them and the dump tool shows a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "parse/icode/records.hpp"

namespace kv::icode {

std::string trace_header();
std::string trace_comment(std::string_view text);
std::string trace_control(std::uint8_t sub, int line);
std::string trace_file_name(std::string_view name);
std::string trace_asm_text(int line, int relative, std::string_view text);
// level and index as numbered (index -1: none).
std::string trace_symbol(const SymbolRecord& r, int level, int index);
std::string trace_label(std::uint8_t kind, int number);
std::string trace_pragma(const PragmaRecord& r);
std::string trace_statement(int line, int relative);
std::string trace_live_regs(const LiveRegsRecord& r);
std::string trace_attribute(std::uint8_t attribute);
// `name`: the symbol of a NAME node or the tag of a structure node.
std::string trace_node(const Node& n, std::string_view name);
inline constexpr std::string_view kTraceEndOfBlock = "<EOB>\n";
inline constexpr std::string_view kTraceEndOfFile = "<EOF>\n";

}  // namespace kv::icode
