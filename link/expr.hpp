// Command-file expression trees, their evaluation and global assignments.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kv::link {

struct LinkContext;
struct GlobalSymbol;
struct InputSection;
struct Assignment;
struct OutputSection;

// Operators are the command language's token numbers; these three are
// the leaves.
inline constexpr int kOpSymbol = 1;
inline constexpr int kOpConstant = 3;
inline constexpr int kOpDot = 5;

struct CmdExpr {
    int op = 0;
    GlobalSymbol* sym = nullptr;  // kOpSymbol
    std::int32_t value = 0;       // kOpConstant
    GlobalSymbol* dot = nullptr;  // kOpDot: the location-counter symbol, once made
    CmdExpr* left = nullptr;
    CmdExpr* right = nullptr;
};

CmdExpr* cmd_make_node(LinkContext& ctx, int op, CmdExpr* left, CmdExpr* right);
// A symbol node; the name is entered as an external reference when new.
// An empty name gives a DOT node.
CmdExpr* cmd_symbol_node(LinkContext& ctx, std::string_view name);
CmdExpr* cmd_constant_node(LinkContext& ctx, std::int32_t value);
CmdExpr* cmd_copy_tree(LinkContext& ctx, const CmdExpr* tree);

// The result's section: none yet, relative to a section, or absolute.
struct EvalState {
    std::optional<std::int32_t> dot;  // location counter; none: global context
    enum { None, Relative, Absolute } kind = None;
    InputSection* section = nullptr;  // Relative
    OutputSection* out = nullptr;     // Relative to a location counter's section
    const Assignment* where = nullptr;  // for messages
};

std::int32_t cmd_evaluate(LinkContext& ctx, const CmdExpr* tree, EvalState& st);

// Performs the global assignments in the order written.
void do_global_assignments(LinkContext& ctx);

}  // namespace kv::link
