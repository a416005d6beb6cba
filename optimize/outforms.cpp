#include "optimize/outforms.hpp"

#include <algorithm>

#include "optimize/fold.hpp"
#include "optimize/ops.hpp"
#include "optimize/temps.hpp"

namespace kv::refine {

using namespace icode;

namespace {

const Symbol* symbol_of(const Context& ctx, const Tree* t) {
    if (!t || t->node.op != NAME || t->node.value == 0 || t->node.value > ctx.symbols.size()) return nullptr;
    return &ctx.symbols[t->node.value - 1];
}

bool register_class(const Symbol* s) {
    return s && (s->rec.storage_class == C_REG || s->rec.storage_class == C_VREG);
}

// A NAME that stands for the variable `x`: its own symbol, or a register
// variable kept in the same register.
bool refers_to(const Context& ctx, const Tree* t, const Symbol* x) {
    if (!t || t->node.op != NAME) return false;
    const Symbol* s = symbol_of(ctx, t);
    if (!s) return false;
    if (s == x) return true;
    return register_class(s) && register_class(x) && s->rec.offset == x->rec.offset;
}

bool is_control(std::uint8_t op) {
    return op == IF || op == BRANCH || op == RETURN || op == URETURN || op == SWITCH ||
           op == CBRANCH || op == LABELDEF;
}

TreePtr make_labelref(std::uint32_t number) {
    auto t = make_node(LABELREF, T_INT);
    t->node.value = number;
    return t;
}

TreePtr copy_tree(const Tree* t) { return t ? kv::refine::copy_tree(*t) : nullptr; }

// The counter of a counted loop: LOOP's operand, or the target of the
// decrement under ENDLOOP.
const Tree* loop_counter(const Tree* operand) {
    if (!operand) return nullptr;
    if (operand->node.op == NAME) return operand;
    if (is_assignment(operand->node.op) && operand->left && operand->left->node.op == NAME)
        return operand->left.get();
    return nullptr;
}

bool counter_in_register(const Context& ctx, const Tree* operand) {
    const Symbol* s = symbol_of(ctx, loop_counter(operand));
    return s && s->rec.storage_class == C_REG;
}

// INITLOOP(c, e) nodes anywhere in a tree replaced by e.
void drop_initloops(TreePtr& root) {
    std::vector<TreePtr*> stack{&root};
    while (!stack.empty()) {
        TreePtr* slot = stack.back();
        stack.pop_back();
        if (!*slot) continue;
        if ((*slot)->node.op == kInitLoop) {
            TreePtr keep = std::move((*slot)->right);
            free_tree(std::move(*slot));
            *slot = std::move(keep);
            stack.push_back(slot);
            continue;
        }
        stack.push_back(&(*slot)->left);
        stack.push_back(&(*slot)->right);
    }
}

}  // namespace

void prepare_loop_forms(Context& ctx, std::vector<Stmt>& stmts, int blocks) {
    std::uint32_t shift = static_cast<std::uint32_t>(2 * blocks);
    for (Stmt& s : stmts) {
        if (!s.tree || s.tree->node.op == ASM) continue;
        drop_initloops(s.tree);
        if (!s.tree) continue;
        Tree* t = s.tree.get();
        if (t->node.op == LOOP) {
            if (counter_in_register(ctx, t->left.get())) {
                free_tree(std::move(t->right));
                t->right = make_labelref(t->node.value + shift);
            } else {
                // The counter is an ordinary variable: the loop's end tests
                // it, and the head has nothing to do.
                free_tree(std::move(s.tree));
            }
            continue;
        }
        if (t->node.op == IF && t->left && t->left->node.op == ENDLOOP) {
            Tree* e = t->left.get();
            if (counter_in_register(ctx, e->left.get())) {
                free_tree(std::move(e->right));
                e->right = make_labelref(e->node.value + shift);
            } else if (const Tree* c = loop_counter(e->left.get())) {
                // The loop goes on while the decremented counter is not -1.
                std::uint16_t type = c->node.type;
                e->node.op = NEQ;
                e->node.type = T_INT;
                free_tree(std::move(e->right));
                e->right = make_icon(type, -1);
            }
        }
    }
    std::erase_if(stmts, [](const Stmt& s) { return !s.tree; });
}

void collect_loop_labels(std::vector<Stmt>& stmts, LoopLabelList& loops) {
    for (Stmt& s : stmts) {
        Tree* t = s.tree.get();
        if (!t) continue;
        if (t->node.op == IF) t = t->left.get();
        if (t && (t->node.op == LOOP || t->node.op == ENDLOOP) && t->right && t->right->node.op == LABELREF)
            loops.push_back(t);
    }
}

void number_loop_labels(LoopLabelList& loops, int& counter) {
    // Numbered newest first.
    std::reverse(loops.begin(), loops.end());
    std::vector<bool> done(loops.size(), false);
    for (std::size_t i = 0; i < loops.size(); ++i) {
        if (done[i] || !loops[i]->right) continue;
        std::uint32_t key = loops[i]->right->node.value;
        std::uint32_t number = static_cast<std::uint32_t>(++counter);
        loops[i]->right->node.value = number;
        done[i] = true;
        for (std::size_t j = i + 1; j < loops.size(); ++j) {
            if (done[j] || !loops[j]->right || loops[j]->right->node.value != key) continue;
            loops[j]->right->node.value = number;
            done[j] = true;
            break;
        }
    }
}

bool split_loop_end(Stmt& s, std::vector<Stmt>& out) {
    Tree* t = s.tree.get();
    if (!t || t->node.op != IF || !t->left || t->left->node.op != ENDLOOP || !t->right ||
        t->right->node.op != COMMA || !t->right->right)
        return false;
    TreePtr end = std::move(t->left);
    if (end->left && end->left->node.op != NAME && end->left->left) {
        TreePtr counter = std::move(end->left->left);
        free_tree(std::move(end->left));
        end->left = std::move(counter);
    }
    Stmt e;
    e.tree = std::move(end);
    e.line = s.line;
    e.rline = s.rline;
    Stmt br;
    br.tree = make_node(BRANCH, T_INT, std::move(t->right->right));
    br.line = s.line;
    br.rline = s.rline;
    free_tree(std::move(s.tree));
    out.push_back(std::move(e));
    out.push_back(std::move(br));
    return true;
}

namespace {

bool is_register_variable(const Symbol* s) {
    if (!s) return false;
    if (s->rec.storage_class == C_REG) return true;
    return (s->rec.scqual & SCQ_register) != 0;
}

// Whether x's increment in `stmt` may wait until after the statement: x is
// read nowhere else in it (no other register variable in x's register
// either), nothing in it is evaluated conditionally or in sequence, and for
// a global register variable no call in it could read x.
bool can_defer_increment(const Context& ctx, const Symbol* x, const Tree* stmt) {
    int refs = 0;
    bool local = x->rec.storage_class == C_REG;
    std::vector<const Tree*> stack{stmt};
    while (!stack.empty()) {
        const Tree* t = stack.back();
        stack.pop_back();
        if (!t) continue;
        std::uint8_t op = t->node.op;
        if (op == QUEST || op == ANDAND || op == OROR || op == COMMAOP) return false;
        if (!local && is_call_op(op)) return false;
        if (refers_to(ctx, t, x) && ++refs > 1) return false;
        stack.push_back(t->left.get());
        stack.push_back(t->right.get());
    }
    return refs == 1;
}

// The slots of post-increments and post-decrements that may be split off.
std::vector<TreePtr*> splittable_steps(const Context& ctx, TreePtr& root) {
    std::vector<TreePtr*> found;
    std::vector<TreePtr*> stack{&root};
    while (!stack.empty()) {
        TreePtr* slot = stack.back();
        stack.pop_back();
        Tree* t = slot->get();
        if (!t) continue;
        if ((t->node.op == PLUSPLUS || t->node.op == MINMIN) && t->node.type < 16 &&
            is_integral_type(t->node.type) && t->left && t->left->node.op == NAME &&
            !(t->left->node.qual & Q_VOLATILE) && t->right && t->right->node.op == ICON &&
            is_integral_type(t->right->node.type)) {
            const Symbol* x = symbol_of(ctx, t->left.get());
            // An I/O port is read once by its increment: it keeps its form.
            if (is_register_variable(x) && !(x->rec.scqual & SCQ_cregister) &&
                !(x->rec.squal & Q_VOLATILE))
                found.push_back(slot);
        }
        stack.push_back(&t->left);
        stack.push_back(&t->right);
    }
    return found;
}

}  // namespace

void split_post_increments(Context& ctx, std::vector<Stmt>& stmts) {
    for (std::size_t i = 0; i + 1 < stmts.size(); ++i) {
        Stmt& s = stmts[i];
        if (!s.tree || s.tree->node.op == ASM) continue;
        std::vector<TreePtr*> steps = splittable_steps(ctx, s.tree);
        std::vector<Stmt> after;
        for (TreePtr* slot : steps) {
            const Symbol* x = symbol_of(ctx, (*slot)->left.get());
            if (!can_defer_increment(ctx, x, s.tree.get())) continue;
            TreePtr step = std::move(*slot);
            *slot = copy_tree(step->left.get());
            step->node.op = step->node.op == PLUSPLUS ? PLUSASG : MINUSASG;
            Stmt n;
            n.tree = unsimplify(std::move(step));
            n.line = s.line;
            n.rline = s.rline;
            after.push_back(std::move(n));
        }
        if (after.empty()) continue;
        // A statement left as the bare variable does nothing.
        if (s.tree->node.op == NAME) {
            free_tree(std::move(stmts[i].tree));
            stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i));
            --i;
            stmts.insert(stmts.begin() + static_cast<std::ptrdiff_t>(i + 1),
                         std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
            i += after.size();
            continue;
        }
        stmts.insert(stmts.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                     std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
        i += after.size();
    }
}

namespace {

// True when evaluating the tree reads no variable or memory and has no
// effect: constants and the operators that only combine them.
bool reads_memory(const Tree* root) {
    std::vector<const Tree*> stack{root};
    while (!stack.empty()) {
        const Tree* t = stack.back();
        stack.pop_back();
        if (!t) continue;
        switch (t->node.op) {
            case ICON: case FCON: case SCON: case PLUS: case MINUS: case UMINUS: case MULT:
            case DIV: case MOD: case ANDB: case ORB: case XORB: case SLL: case SRL: case NOTB:
            case EXCLAIM: case EQ: case NEQ: case LE: case LT: case GE: case GT: case ULE:
            case ULT: case UGE: case UGT: case SCONV: case PCONV: case PMCONV: case PVCONV:
            case ABS:
                break;
            default:
                return true;
        }
        stack.push_back(t->left.get());
        stack.push_back(t->right.get());
    }
    return false;
}

enum class Use { none, conflict, one };

// The one NAME of x in a statement, or none, or a conflict: two reads, a
// read of another type, x assigned or its address taken, or a part that is
// evaluated conditionally or repeatedly, or a statement whose reads cannot
// be seen (asm text, parallel assignments).
Use find_single_use(const Context& ctx, const Symbol* x, std::uint16_t type, TreePtr& root,
                    TreePtr*& slot_out) {
    slot_out = nullptr;
    std::vector<TreePtr*> stack{&root};
    while (!stack.empty()) {
        TreePtr* slot = stack.back();
        stack.pop_back();
        Tree* t = slot->get();
        if (!t) continue;
        std::uint8_t op = t->node.op;
        switch (op) {
            case QUEST: case ANDAND: case OROR: case LOOP: case ENDLOOP: case kInitLoop:
            case ASM: case PCOMMA:
                return Use::conflict;
            default:
                break;
        }
        if ((is_assignment(op) || op == UAND || op == ARGREF) && refers_to(ctx, t->left.get(), x))
            return Use::conflict;
        if (refers_to(ctx, t, x)) {
            if (slot_out || t->node.type != type) return Use::conflict;
            slot_out = slot;
            continue;
        }
        stack.push_back(&t->right);
        stack.push_back(&t->left);
    }
    return slot_out ? Use::one : Use::none;
}

// A plain or compound assignment of a value that reads nothing to a
// candidate local; its symbol, or null.
const Symbol* mergeable_assignment(const Context& ctx, const Stmt& s,
                                   const std::vector<std::uint32_t>& candidates) {
    const Tree* t = s.tree.get();
    if (!t || !t->left || !t->right) return nullptr;
    // A post-increment as a statement leaves x stepped; moved into a later
    // use it would hand over the old value, so it stays.
    if (!is_assignment(t->node.op) || t->node.op == PLUSPLUS || t->node.op == MINMIN ||
        t->node.op == STASG || t->node.op == ARASG)
        return nullptr;
    const Tree* x = t->left.get();
    if (x->node.op != NAME || x->left || x->right || (x->node.qual & Q_VOLATILE) ||
        x->node.type != t->node.type || type_bits(t->node.type) == 0)
        return nullptr;
    if (!std::binary_search(candidates.begin(), candidates.end(), x->node.value)) return nullptr;
    const Symbol* sx = symbol_of(ctx, x);
    if (!sx || (sx->rec.squal & Q_VOLATILE) || reads_memory(t->right.get())) return nullptr;
    return sx;
}

bool mentions(const Context& ctx, const Tree* root, const Symbol* x) {
    std::vector<const Tree*> stack{root};
    while (!stack.empty()) {
        const Tree* t = stack.back();
        stack.pop_back();
        if (!t) continue;
        if (refers_to(ctx, t, x)) return true;
        stack.push_back(t->left.get());
        stack.push_back(t->right.get());
    }
    return false;
}

// x = k for a loop counter moves down to just before the first statement
// that mentions x, never past the block's closing jump or an asm text.
void sink_counter_constant(const Context& ctx, std::vector<Stmt>& stmts, std::size_t i) {
    const Tree* t = stmts[i].tree.get();
    if (!t || t->node.op != ASG || !t->right || t->right->node.op != ICON) return;
    const Symbol* x = symbol_of(ctx, t->left.get());
    if (!x || x->rec.name.rfind("L$", 0) != 0 || t->left->left || t->left->right) return;
    for (std::size_t j = i; j + 1 < stmts.size(); ++j) {
        const Stmt& n = stmts[j + 1];
        if (!n.tree || is_control(n.tree->node.op) || n.tree->node.op == ASM ||
            mentions(ctx, n.tree.get(), x))
            return;
        std::swap(stmts[j], stmts[j + 1]);
    }
}

}  // namespace

void sink_assignments(Context& ctx, std::vector<Stmt>& stmts, const std::vector<std::uint32_t>& candidates) {
    for (std::size_t i = stmts.size(); i-- > 0;) {
        const Tree* t = stmts[i].tree.get();
        if (!t) continue;
        const Symbol* counter = symbol_of(ctx, t->left.get());
        if (t->node.op == ASG && t->right && t->right->node.op == ICON && counter &&
            counter->rec.name.rfind("L$", 0) == 0) {
            sink_counter_constant(ctx, stmts, i);
            continue;
        }
        const Symbol* x = mergeable_assignment(ctx, stmts[i], candidates);
        if (!x) continue;
        std::uint16_t type = t->node.type;
        for (std::size_t j = i + 1; j < stmts.size(); ++j) {
            if (!stmts[j].tree) continue;
            if (stmts[j].tree->node.op == ASM && stmts[j].kind == kComment) continue;
            TreePtr* slot = nullptr;
            Use use = find_single_use(ctx, x, type, stmts[j].tree, slot);
            if (use == Use::none) continue;
            if (use == Use::one) {
                free_tree(std::move(*slot));
                *slot = std::move(stmts[i].tree);
                stmts[j].tree = unsimplify(std::move(stmts[j].tree));
                stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i));
            }
            break;
        }
    }
}

}  // namespace kv::refine
