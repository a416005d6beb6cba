/*
 * Finds a computation repeated within one block and rewrites it to read a new temporary. The pass
 * walks each block forward: a statement offers its candidate subtrees, and for each one the
 * statements after it are scanned until one of its variables may change. The first candidate with
 * a later match wins; all matches become names of the temporary, whose defining assignment goes in
 * just before the statement. Whether a variable can change behind its name depends on the set of
 * addressed symbols, which must be gathered before a block is processed.
 */
#include "optimize/lcse.hpp"

#include <unordered_set>

#include "optimize/fold.hpp"
#include "optimize/temps.hpp"
#include "optimize/ops.hpp"
#include "optimize/cfgedit.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// The longest search, in statements after the first occurrence.
constexpr std::size_t kSearchStatements = 64;

// An operator belongs here only if computing it changes nothing, since a candidate is evaluated
// once and its value reused.
bool is_operator(std::uint8_t op) {
    switch (op) {
        case PLUS: case MINUS: case MULT: case DIV: case MOD: case ANDB: case ORB: case XORB:
        case SLL: case SRL: case UMINUS: case NOTB: case SCONV: case PCONV:
            return true;
        default:
            return false;
    }
}

// Rewrites one block's statement list in place. Slots (TreePtr*) point into the statements' trees,
// and a root slot points into the vector itself, so they are good only until a tree is simplified
// or a statement is inserted.
struct Lcse {
    Context& ctx;
    // Symbol ids from addressed_names; it has to be filled before the first block() call, because
    // a local missing from it is taken as untouched by calls and stores through pointers.
    std::unordered_set<std::uint32_t> addressed;

    // A local that only its own name reaches.
    bool private_name(const Node& n) const {
        const Symbol* s = symbol_of(ctx, n);
        // Symbols of level 0 are file-level, so other functions can reach them by name.
        if (!s || s->level < 1) return false;
        std::uint8_t c = s->rec.storage_class;
        if (c != C_AUTO && c != C_REG && c != C_VREG && c != C_ARG && c != C_REGPARM) return false;
        return !addressed.count(s->id);
    }

    // An expression of variables and constants worth a temporary; `leaves`
    // gets its variables.
    bool candidate(const Tree& e, std::vector<std::uint32_t>& leaves, bool& memory) const {
        // The root test comes first, so a bare variable or constant is turned down before the
        // walk. `leaves` and `memory` mean something only when the result is true.
        if (!is_operator(e.node.op)) return false;
        int operators = 0;
        bool costly = false;
        bool variable = false;
        std::vector<const Tree*> stack{&e};
        while (!stack.empty()) {
            const Tree* t = stack.back();
            stack.pop_back();
            if (!t) continue;
            std::uint8_t op = t->node.op;
            if (op == ICON) continue;
            if (op == NAME) {
                if (t->node.qual & Q_VOLATILE) return false;
                if (type_bits(t->node.type) == 0) return false;
                leaves.push_back(t->node.value);
                // One variable that something else can reach makes the whole expression sensitive
                // to calls and indirect stores.
                if (!private_name(t->node)) memory = true;
                variable = true;
                continue;
            }
            if (!is_operator(op)) return false;
            if (type_bits(t->node.type) == 0) return false;
            ++operators;
            if (op == MULT || op == DIV || op == MOD) costly = true;
            stack.push_back(t->left.get());
            stack.push_back(t->right.get());
        }
        // x*y passes with its single costly operator, x+y+1 with two cheap ones; x+1 fails, and
        // 3*4 fails for want of a variable.
        return variable && (costly || operators >= 2);
    }

    // Whether a statement may change one of the leaves (memory: any call
    // or store that is not to a local reached by name only).
    bool changes(const Tree* root, const std::vector<std::uint32_t>& leaves, bool memory,
                 bool& only_at_top) const {
        // `only_at_top` matters only when the result is true: it then says that the sole change is
        // made by a plain assignment at the root of the statement.
        only_at_top = true;
        bool any = false;
        std::vector<std::pair<const Tree*, bool>> stack{{root, true}};
        while (!stack.empty()) {
            auto [t, top] = stack.back();
            stack.pop_back();
            if (!t) continue;
            std::uint8_t op = t->node.op;
            bool store = op == ASG || op == PLUSASG || op == MINUSASG || op == MULTASG ||
                         op == ANDBASG || op == ORBASG || op == XORBASG || op == DIVASG ||
                         op == MODASG || op == SLLASG || op == SRLASG || op == PLUSPLUS ||
                         op == MINMIN || op == STASG || op == ARASG;
            bool call = op == CALL || op == UCALL || op == STCALL || op == USTCALL ||
                        op == XCALL || op == UXCALL || op == ICALL || op == MEMCPY || op == ASM;
            // A call cannot alter private locals, so it counts only when `memory` is set; inline
            // assembly counts whatever the variables are.
            if (call && (memory || op == ASM)) {
                any = true;
                only_at_top = false;
            }
            if (store && t->left) {
                const Tree* x = t->left.get();
                bool hit = false;
                if (x->node.op == NAME) {
                    for (std::uint32_t id : leaves)
                        if (id == x->node.value) hit = true;
                    // Two different names are not compared here: with `memory` set, a store to any
                    // variable that is not private counts as a change.
                    if (memory && !private_name(x->node)) hit = true;
                } else if (memory) {
                    hit = true;
                }
                if (hit) {
                    any = true;
                    // An assignment at the root stores after its operands are computed, so
                    // occurrences within that statement still see the old values. A nested or
                    // compound store gives no such guarantee here.
                    if (!(top && op == ASG)) only_at_top = false;
                }
            }
            stack.push_back({t->left.get(), false});
            stack.push_back({t->right.get(), false});
        }
        return any;
    }

    // The slots of the occurrences of `e` evaluated for certain.
    void occurrences(TreePtr& root, const Tree& e, std::vector<TreePtr*>& out) const {
        std::vector<TreePtr*> stack{&root};
        while (!stack.empty()) {
            TreePtr* slot = stack.back();
            stack.pop_back();
            Tree* t = slot->get();
            if (!t) continue;
            if (t->node.op == e.node.op && same_tree(t, &e)) {
                out.push_back(slot);
                continue;
            }
            std::uint8_t op = t->node.op;
            // Only the left operand is sure to run; the right side is skipped, as its value may
            // never be needed.
            if (op == QUEST || op == ANDAND || op == OROR) {
                stack.push_back(&t->left);
                continue;
            }
            if (op == UAND) continue;
            stack.push_back(&t->right);
            stack.push_back(&t->left);
        }
    }

    // The candidate expressions of a statement evaluated for certain, outermost first.
    void candidates_of(TreePtr& root, std::vector<TreePtr*>& out) const {
        // The right slot is pushed before the left, so candidates come out left to right and a
        // whole before its parts: x*y+z is tried before x*y.
        std::vector<TreePtr*> stack{&root};
        while (!stack.empty()) {
            TreePtr* slot = stack.back();
            stack.pop_back();
            Tree* t = slot->get();
            if (!t) continue;
            std::vector<std::uint32_t> leaves;
            bool memory = false;
            if (candidate(*t, leaves, memory)) out.push_back(slot);
            std::uint8_t op = t->node.op;
            // Moving a computation out of the right operand would run it unconditionally: in y &&
            // x/y the division would come before the test of y.
            if (op == QUEST || op == ANDAND || op == OROR) {
                stack.push_back(&t->left);
                continue;
            }
            // The operand of an address operator stands for a location, not a value, so no
            // temporary may replace anything in it.
            if (op == UAND || op == ASM) continue;
            stack.push_back(&t->right);
            stack.push_back(&t->left);
        }
    }

    // Returns true after one rewrite, with the definition at i and the original statement at i+1.
    // On false the statements are unchanged.
    bool try_statement(std::vector<Stmt>& stmts, std::size_t i) {
        std::vector<TreePtr*> cands;
        candidates_of(stmts[i].tree, cands);
        for (TreePtr* c : cands) {
            std::vector<std::uint32_t> leaves;
            bool memory = false;
            if (!candidate(**c, leaves, memory)) continue;
            bool top_only = true;
            // The first statement must leave the variables as they are.
            if (changes(stmts[i].tree.get(), leaves, memory, top_only)) continue;
            std::vector<std::pair<std::size_t, std::vector<TreePtr*>>> later;
            for (std::size_t j = i + 1; j < stmts.size() && j <= i + kSearchStatements; ++j) {
                Stmt& s = stmts[j];
                if (!s.tree || s.tree->node.op == ASM) break;
                bool top = true;
                bool changed = changes(s.tree.get(), leaves, memory, top);
                // A change made somewhere inside the statement could come before an occurrence
                // there, so nothing in this statement is taken.
                if (changed && !top) break;
                std::vector<TreePtr*> found;
                occurrences(s.tree, **c, found);
                if (!found.empty()) later.push_back({j, std::move(found)});
                // The occurrences of the changing statement are kept, then the search ends. With
                // x*y as candidate in a = x*y; x = x*y; c = x*y, the second statement reads the
                // temporary and the third computes again.
                if (changed) break;
            }
            // The temporary is created only once a second use is certain, so a failed search
            // leaves no unused symbol behind.
            if (later.empty()) continue;
            // C$n = e before the first statement; every occurrence reads C$n.
            std::uint16_t type = (*c)->node.type;
            Symbol& temp = new_temp(ctx, 'C', type, static_cast<std::uint32_t>(type_bits(type)));
            for (auto& [j, slots] : later) {
                for (TreePtr* slot : slots) {
                    free_tree(std::move(*slot));
                    *slot = make_name(temp, type);
                }
                // Simplifying may reshape the tree, so it waits until every slot collected in this
                // statement has been filled.
                stmts[j].tree = simplify(std::move(stmts[j].tree));
            }
            // The first occurrence itself becomes the value of the definition; it is moved, not
            // copied, and its place takes the temporary's name.
            TreePtr value = std::move(*c);
            *c = make_name(temp, type);
            stmts[i].tree = simplify(std::move(stmts[i].tree));
            Stmt def;
            def.tree = make_node(ASG, type, make_name(temp, type), std::move(value));
            def.line = stmts[i].line;
            def.rline = stmts[i].rline;
            // The insertion shifts the later statements and may reallocate the vector, which
            // invalidates the remaining entries of `cands`; hence the immediate return.
            stmts.insert(stmts.begin() + static_cast<std::ptrdiff_t>(i), std::move(def));
            (void)is_pointer;
            return true;
        }
        return false;
    }

    // `stmts` grows during the loop, so its size is read afresh each time. The step inside the
    // while keeps i on the rewritten statement, which may hold further candidates, and passes over
    // the definition just inserted.
    void block(std::vector<Stmt>& stmts) {
        for (std::size_t i = 0; i < stmts.size(); ++i) {
            if (!stmts[i].tree || stmts[i].tree->node.op == ASM) continue;
            // A new temporary's definition goes before; look at the statement again.
            while (try_statement(stmts, i)) ++i;
        }
    }
};

}  // namespace

// Runs over every block of the layout separately; no value is carried from one block to the next.
void lcse(Context& ctx, FlowGraph& g) {
    ctx.debug("\n\n\t\t\t---------- ENTERING 'lcse' ----------\n");
    Lcse l{ctx, {}};
    l.addressed = addressed_names(g);
    for (const auto& b : g.layout) l.block(b->stmts);
}

}  // namespace kv::refine
