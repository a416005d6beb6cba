/*
 * Small helpers for changing and comparing the statements of a flow graph. Trees are owned through
 * TreePtr, so the functions that take one consume it, while the comparing and counting functions
 * only borrow raw pointers. Jumps are identified by the block they reach, which label_target finds
 * in the graph's label_block map; comparison and hashing both depend on that map being current.
 * Most tree walks use an explicit stack in place of recursion, so a deep tree costs heap and not
 * call stack.
 */
#include "optimize/cfgedit.hpp"

#include <cctype>
#include <functional>
#include <string>

#include "optimize/fold.hpp"
#include "optimize/ops.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// Operators that only compute a value from their operands.
bool is_value_op(std::uint8_t op) {
    // keep_effects drops a listed operator and evaluates both operands one after the other. An
    // operator that evaluates an operand only under a condition must therefore stay out of this
    // list.
    switch (op) {
        case PLUS: case MINUS: case UMINUS: case MULT: case ANDB: case ORB: case XORB:
        case UPLUS: case DIV: case MOD: case SLL: case SRL: case EXCLAIM: case NOTB: case EQ:
        case NEQ: case LE: case LT: case GE: case GT: case ULE: case ULT: case UGE: case UGT:
        case SCONV: case PCONV: case PMCONV: case PVCONV: case ABS: case COMMAOP:
            return true;
        default:
            return false;
    }
}

// The comma takes the type of its right operand, because that operand gives its value. With one
// side null the other is returned unwrapped, so no comma has a missing operand.
TreePtr join(TreePtr a, TreePtr b) {
    if (!a) return b;
    if (!b) return a;
    std::uint16_t type = b->node.type;
    return make_node(COMMAOP, type, std::move(a), std::move(b));
}

// A pure tree is freed whole; a plain operator is replaced by what remains of its operands, left
// before right. With a pure, a + f(x) becomes f(x), and f(x) + g(y) becomes the comma of the two
// calls. Keeping a tree whole at the depth limit loses no effect, it only leaves more code.
TreePtr keep_effects(TreePtr t, int depth) {
    if (!t) return nullptr;
    if (is_pure_value(*t)) {
        free_tree(std::move(t));
        return nullptr;
    }
    // Deep trees and anything but a plain operator are kept whole.
    if (depth > 64 || !is_value_op(t->node.op)) return t;
    TreePtr l = keep_effects(std::move(t->left), depth + 1);
    TreePtr r = keep_effects(std::move(t->right), depth + 1);
    // Both operands have been moved out by now, so this frees the operator node alone.
    free_tree(std::move(t));
    return join(std::move(l), std::move(r));
}

}  // namespace

TreePtr keep_side_effects(TreePtr t) { return keep_effects(std::move(t), 0); }

bool is_comment_stmt(const Stmt& s) {
    if (!s.tree || s.tree->node.op != ASM) return false;
    if (s.kind == kComment) return true;
    if (!s.text.empty() && s.text[0] == '*') return true;
    // Text that is empty or all white space falls out of this loop and is not a comment.
    for (char c : s.text) {
        if (c == ';') return true;
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    }
    return false;
}

namespace {

// Trees equal node for node; a jump's label and the types of jump nodes
// (the parser's and the optimizer's own differ) count only by the block
// the jump reaches.
bool same_code(const FlowGraph& g, const Tree* a, const Tree* b) {
    std::vector<std::pair<const Tree*, const Tree*>> stack{{a, b}};
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (!x || !y) {
            // At least one side is null here, so they match only when both are.
            if (x != y) return false;
            continue;
        }
        if (x->node.op != y->node.op) return false;
        if (x->node.op == LABELREF) {
            const Block* bx = label_target(g, static_cast<int>(x->node.value));
            const Block* by = label_target(g, static_cast<int>(y->node.value));
            // A label that reaches no block equals nothing, not even the same label number.
            if (bx != by || !bx) return false;
            continue;
        }
        if (x->node.op == BRANCH) {
            stack.push_back({x->left.get(), y->left.get()});
            stack.push_back({x->right.get(), y->right.get()});
            continue;
        }
        const Node& m = x->node;
        const Node& n = y->node;
        if (m.type != n.type || m.qual != n.qual || m.level != n.level || m.index != n.index ||
            m.value != n.value || m.count != n.count || m.call != n.call || m.text != n.text ||
            m.dims != n.dims)
            return false;
        stack.push_back({x->left.get(), y->left.get()});
        stack.push_back({x->right.get(), y->right.get()});
    }
    return true;
}

}  // namespace

bool same_stmt(const FlowGraph& g, const Stmt& a, const Stmt& b) {
    if (!a.tree || !b.tree) return !a.tree && !b.tree;
    // An asm statement keeps its content in kind and text, so its tree is compared by operator
    // only.
    if (a.tree->node.op == ASM || b.tree->node.op == ASM)
        return a.tree->node.op == b.tree->node.op && a.kind == b.kind && a.text == b.text;
    return same_code(g, a.tree.get(), b.tree.get());
}

bool same_stmt_lists(const FlowGraph& g, const std::vector<Stmt>& a, const std::vector<Stmt>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_stmt(g, a[i], b[i])) return false;
    return true;
}

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    // The shifted copies of h make the result depend on the order in which values are mixed in.
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

}  // namespace

// Whatever is mixed in here must also be compared by same_stmt, or equal lists could get different
// numbers. The values 1, 2 and 3 mark a missing tree, an asm statement and an absent child. Block
// addresses go in as well, so a number is meaningful only while this graph's blocks exist.
std::uint64_t stmt_list_hash(const FlowGraph& g, const std::vector<Stmt>& stmts) {
    // Only what same_code compares goes in: a jump by the block it reaches,
    // other nodes by operator, type and value, and where subtrees are absent.
    std::uint64_t h = stmts.size();
    std::vector<const Tree*> stack;
    for (const Stmt& s : stmts) {
        if (!s.tree) {
            h = mix(h, 1);
            continue;
        }
        if (s.tree->node.op == ASM) {
            h = mix(mix(mix(h, 2), s.kind), std::hash<std::string>{}(s.text));
            continue;
        }
        stack.assign(1, s.tree.get());
        while (!stack.empty()) {
            const Tree* x = stack.back();
            stack.pop_back();
            if (!x) {
                h = mix(h, 3);
                continue;
            }
            h = mix(h, x->node.op);
            if (x->node.op == LABELREF) {
                h = mix(h, reinterpret_cast<std::uintptr_t>(label_target(g, static_cast<int>(x->node.value))));
                continue;
            }
            if (x->node.op != BRANCH) h = mix(mix(h, x->node.type), x->node.value);
            // The right child is pushed first so that the left one is popped and hashed first.
            stack.push_back(x->right.get());
            stack.push_back(x->left.get());
        }
    }
    return h;
}

// A result equal to the limit means "at least that many": a tree of five nodes with limit 3 gives
// 3.
int tree_size(const Tree* t, int limit) {
    int n = 0;
    std::vector<const Tree*> stack{t};
    while (!stack.empty() && n < limit) {
        const Tree* x = stack.back();
        stack.pop_back();
        if (!x) continue;
        ++n;
        stack.push_back(x->left.get());
        stack.push_back(x->right.get());
    }
    return n;
}

namespace {

// add_addressed_names with the walk's stack given, so that its storage
// serves every list of a function.
void add_addressed(const std::vector<Stmt>& stmts, std::unordered_set<std::uint32_t>& out,
                   std::vector<const Tree*>& stack) {
    for (const Stmt& s : stmts) {
        stack.assign(1, s.tree.get());
        while (!stack.empty()) {
            const Tree* t = stack.back();
            stack.pop_back();
            if (!t) continue;
            // Member selections are followed down to their base, so the address of s.a.b records
            // s. A base that is not a NAME records nothing here.
            if (t->node.op == UAND) {
                const Tree* x = t->left.get();
                while (x && x->node.op == STDOT) x = x->left.get();
                if (x && x->node.op == NAME) out.insert(x->node.value);
            }
            // The operand of an address is walked too, since it may hold further addresses.
            stack.push_back(t->left.get());
            stack.push_back(t->right.get());
        }
    }
}

}  // namespace

void add_addressed_names(const std::vector<Stmt>& stmts, std::unordered_set<std::uint32_t>& out) {
    std::vector<const Tree*> stack;
    add_addressed(stmts, out, stack);
}

std::unordered_set<std::uint32_t> addressed_names(const FlowGraph& g) {
    std::unordered_set<std::uint32_t> out;
    std::vector<const Tree*> stack;
    for (const auto& b : g.layout) add_addressed(b->stmts, out, stack);
    return out;
}

// The first statement that is neither treeless nor a '/' asm record decides; a block without one
// gives false.
bool skipped_block(const Block& b) {
    for (const Stmt& s : b.stmts) {
        if (!s.tree) continue;
        if (s.tree->node.op == ASM && s.kind == '/') continue;
        std::uint8_t op = s.tree->node.op;
        if (op == BRANCH || op == URETURN) return true;
        if (op == RETURN) {
            const Tree* v = s.tree->right.get();
            return !v || v->node.op == ICON || v->node.op == FCON || v->node.op == SCON;
        }
        return false;
    }
    return false;
}

bool has_call(const Tree* t) {
    std::vector<const Tree*> stack{t};
    while (!stack.empty()) {
        const Tree* x = stack.back();
        stack.pop_back();
        if (!x) continue;
        if (is_call_op(x->node.op) || x->node.op == SQRT || x->node.op == MEMCPY) return true;
        stack.push_back(x->left.get());
        stack.push_back(x->right.get());
    }
    return false;
}

int first_label(Context& ctx, FlowGraph& g, Block& b) {
    if (b.labels.empty()) {
        // The counter is already above the label numbers read, so incrementing it gives an unused
        // one. The block's list and the map must both get it, or label_target would not find the
        // block.
        int n = ++ctx.fn.next_label;
        b.labels.push_back(n);
        g.label_block[n] = &b;
    }
    return b.labels.front();
}

Block* label_target(const FlowGraph& g, int label) {
    auto it = g.label_block.find(label);
    return it == g.label_block.end() ? nullptr : it->second;
}

Stmt make_branch_stmt(int label, std::uint16_t line, std::uint16_t rline) {
    auto ref = make_node(LABELREF, T_INT);
    ref->node.value = static_cast<std::uint32_t>(label);
    Stmt s;
    s.tree = make_node(BRANCH, T_INT, std::move(ref));
    s.line = line;
    s.rline = rline;
    return s;
}

// The pointers refer into the block's own tree and dangle once that statement is freed or
// replaced.
std::vector<Tree*> block_jumps(Block& b) {
    std::vector<Tree*> out;
    if (b.stmts.empty() || !b.stmts.back().tree) return out;
    std::uint8_t op = b.stmts.back().tree->node.op;
    if (op == RETURN || op == URETURN) return out;
    // An IF's test may name a label of its own (a loop's end): only its
    // targets are jumps.
    Tree* t = b.stmts.back().tree.get();
    collect_labelrefs(op == IF ? t->right.get() : t, out);
    return out;
}

// An IF holds its test on the left and a COMMA of two targets on the right, nonzero first. Any
// other shape gives null, here and in if_zero.
Tree* if_nonzero(Tree& t) {
    return t.right && t.right->node.op == COMMA ? t.right->left.get() : nullptr;
}

Tree* if_zero(Tree& t) {
    return t.right && t.right->node.op == COMMA ? t.right->right.get() : nullptr;
}

// Only the statements go; the block's labels stay, so jumps to it still resolve.
void clear_block(Block& b) {
    for (Stmt& s : b.stmts) free_tree(std::move(s.tree));
    b.stmts.clear();
}

}  // namespace kv::refine
