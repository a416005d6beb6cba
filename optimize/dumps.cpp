/*
 * Turns trees and statement lists into readable text for the debug file. The statement dump
 * numbers its entries and passes each tree on to the tree dump, which writes one line per node:
 * common columns first, then details chosen by the operator. Symbols are looked up in the Context
 * by the number a node carries, with fallbacks when there is none, so incomplete trees can be
 * dumped too. The trees are only read.
 */
#include "optimize/dumps.hpp"

#include <cstdio>

#include "optimize/fold.hpp"
#include "optimize/printer.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// Both are case labels in dump_tree_text beside the icode operators, so their values must differ
// from those listed there; equal case labels do not compile.
constexpr std::uint8_t ILLEGAL = 150;
constexpr std::uint8_t CSE_DUPE = 151;

// Formats twice: the first call only measures, the second writes. For "%d" with 42 the first gives
// 2, the string gets 2 characters, and the size of 3 leaves room for the terminator. A negative
// result gives an empty string. Arguments pass through C varargs, so a std::string must be handed
// over as c_str().
std::string format(const char* fmt, auto... args) {
    int n = std::snprintf(nullptr, 0, fmt, args...);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(s.data(), s.size() + 1, fmt, args...);
    return s;
}

// The size a node carries: a memory access's or an array copy's bits, a
// switch's case count.
long node_size(const Node& n) {
    switch (n.op) {
        case UMULT: case ARASG: return static_cast<long>(n.value);
        case SWITCH: return n.count;
        default: return 0;
    }
}

// The node's value counts symbols from 1. Zero or a number past the table gives null, and callers
// then fall back on the node's own level.
const Symbol* symbol_of(const Context& ctx, const Node& n) {
    if (n.value == 0 || n.value > ctx.symbols.size()) return nullptr;
    return &ctx.symbols[n.value - 1];
}

// A leaf's C text, as the infix printer writes it.
std::string leaf_text(const Context& ctx, const Tree& t) {
    std::string s = tree2infix(t, [&ctx](const Node& n) { return name_of(ctx, n); });
    // The infix text may end like a statement; a leaf is shown without that semicolon.
    if (!s.empty() && s.back() == ';') s.pop_back();
    return s;
}

}  // namespace

// Walks with its own stack rather than by recursion, so a deep tree does not use up the call
// stack. A null root gives a single line saying so.
std::string dump_tree_text(const Context& ctx, const Tree* root, const FlowGraph* g) {
    if (!root) return "   >>>>>>>>>> ILLEGAL TREE: (nil) <<<<<<<<<<<<\n";
    std::string out;
    std::vector<const Tree*> stack{root};
    while (!stack.empty()) {
        const Tree* t = stack.back();
        stack.pop_back();
        const Node& n = t->node;
        // A UMULT with two operands gets a name of its own, to tell it from the one-operand form.
        std::string name = n.op == UMULT && t->left && t->right ? "U*2     " : opname(n.op);
        out += format("   %s depnum:%ld\t nsize:%2ld  type:0x%lx\t%s\t", name.c_str(), 0L, node_size(n),
                      static_cast<unsigned long>(n.type), type_string(n.type).c_str());
        bool children = true;
        switch (n.op) {
            case LABELREF: {
                out += format("%ld", static_cast<long>(n.value));
                if (g) {
                    // A label without a block in the graph prints its number alone.
                    auto it = g->label_block.find(static_cast<int>(n.value));
                    if (it != g->label_block.end() && it->second)
                        out += format("   uon=%d, dfn=%d", it->second->uon, it->second->dfn);
                }
                out += "\n";
                break;
            }
            case NAME: {
                if (n.qual) out += format("qual:0x%x  ", static_cast<unsigned>(n.qual));
                const Symbol* s = symbol_of(ctx, n);
                out += format("level:%d ", s ? s->level : static_cast<int>(n.level));
                out += (s ? s->rec.name : std::string("?")) + "\n";
                break;
            }
            case SCON: case ICON: case FCON:
                out += leaf_text(ctx, *t) + "\n";
                break;
            case UMULT: case STDOT: case STREF:
                if (n.qual) out += format("qual:0x%x  ", static_cast<unsigned>(n.qual));
                out += "\n";
                break;
            case SWITCH: case SKIP:
                out += format("%ld\n", static_cast<long>(n.value));
                break;
            case CASE: {
                // An operand that is absent or of another kind shows as 0. The operands still get
                // their own lines afterwards.
                long value = t->left && t->left->node.op == ICON ? static_cast<long>(icon_value(t->left->node)) : 0;
                long label = t->right && t->right->node.op == LABELREF ? static_cast<long>(t->right->node.value) : 0;
                out += format("ca:%ld  la:%ld\n", value, label);
                break;
            }
            case STASG: case STARG: case STCALL: case USTCALL: {
                const Symbol* tag = symbol_of(ctx, n);
                out += format("level:%d %s\n", tag ? tag->level : static_cast<int>(n.level),
                              tag ? tag->rec.name.c_str() : "");
                break;
            }
            case XCALL: case UXCALL: case ICALL:
                out += n.text + "\n";
                break;
            case ILLEGAL:
                out += " <<<<<<<<<<<< ILLEGAL TREE!!\n";
                // Ends the whole dump, not just this branch: nodes still waiting on the stack are
                // not printed.
                return out;
            case CSE_DUPE:
                out += "\n";
                // Only the left operand is followed. Clearing children keeps the common code below
                // from pushing it again along with the right one.
                if (t->left) stack.push_back(t->left.get());
                children = false;
                break;
            default:
                out += "\n";
                break;
        }
        if (children) {
            // The right operand goes on first so that the left is popped first: a + b prints the
            // operator, then a, then b.
            if (t->right) stack.push_back(t->right.get());
            if (t->left) stack.push_back(t->left.get());
        }
    }
    return out;
}

std::string dump_stmts_text(const Context& ctx, const std::vector<Stmt>& stmts, const FlowGraph* g) {
    std::string out;
    int count = 0;
    for (const Stmt& s : stmts) {
        // Label definitions are counted too, so a label in front makes the next statement tree 2.
        // They show only their index and get no node dump.
        out += format("\n::::: tree %d ::::: (%d,%d)\n", ++count, static_cast<int>(s.line), static_cast<int>(s.rline));
        if (s.tree && s.tree->node.op == LABELDEF) {
            out += format("\n     LABEL DEFINITION: INDEX = %d\n", static_cast<int>(s.tree->node.value));
            continue;
        }
        if (s.tree) out += tree2infix(*s.tree, [&ctx](const Node& n) { return name_of(ctx, n); }) + "\n";
        // Also called for a statement without a tree, which then shows the null-tree line instead
        // of C text.
        out += dump_tree_text(ctx, s.tree.get(), g);
    }
    return out;
}

void dump_tree(const Context& ctx, const Tree* t, const FlowGraph* g) {
    // Tested before the text is built, so a run without a debug file spends no time on formatting.
    if (ctx.odb) ctx.debug(dump_tree_text(ctx, t, g));
}

void dump_stmts(const Context& ctx, const std::vector<Stmt>& stmts, const FlowGraph* g) {
    if (ctx.odb) ctx.debug(dump_stmts_text(ctx, stmts, g));
}

}  // namespace kv::refine
