/*
 * Computes which register variables are live, as 64-bit sets with one bit per register number.
 * Each block is first summed up by the registers it reads before assigning and those it assigns; a
 * backward iteration over the successor edges then yields the set live at each block's end. Given
 * that set, a second backward walk over the block's statements yields the set at every point
 * between them. A set can then be written to the output as a record of two 32-bit halves. Where an
 * assignment is uncertain, the register stays live.
 */
#include "optimize/liveregs.hpp"

#include <cstdio>

#include "optimize/writer.hpp"
#include "parse/icode/opcode_table.hpp"
#include "parse/icode/records.hpp"

namespace kv::refine {

using namespace icode;

namespace {

constexpr std::uint8_t INITLOOP = 156;

// The register bit of a NAME of a register variable; 0 for anything else.
RegSet reg_bit(const Context& ctx, const Tree* t) {
    // Symbol ids count from 1, so id n is entry n-1 and 0 names no symbol.
    if (!t || t->node.op != NAME || t->node.value == 0 || t->node.value > ctx.symbols.size()) return 0;
    const SymbolRecord& r = ctx.symbols[t->node.value - 1].rec;
    // A parameter (C_REGPARM) is in a register only once register allocation
    // gives it one; allocation is not built, so the offset a parameter
    // carries is the parser's 0, not a register, and no parameter counts.
    if (r.storage_class != C_REG) return 0;
    // A shift by 64 or more is undefined, so a register number beyond the set yields no bit.
    if (r.offset > 63) return 0;
    return RegSet{1} << r.offset;
}

// Running totals for one block, built statement by statement in forward order: `uses` takes a
// register only while it is not yet in `defs`.
struct Local {
    RegSet uses = 0, defs = 0;
};

// Registers read before this block assigns them. Trees are at most the
// reader's nesting limit deep.
void reg_uses(const Context& ctx, const Tree* t, Local& b) {
    if (!t) return;
    switch (t->node.op) {
        case NAME: {
            RegSet bit = reg_bit(ctx, t);
            if (!(b.defs & bit)) b.uses |= bit;
            return;
        }
        case SWITCH: case STDOT: case STREF: case IF:
            reg_uses(ctx, t->left.get(), b);
            return;
        case ASG:
            // A plain name on the left is only written, so it is no read; any other left side is
            // an address whose registers are read.
            if (t->left && t->left->node.op != NAME) reg_uses(ctx, t->left.get(), b);
            reg_uses(ctx, t->right.get(), b);
            return;
        case LOOP: case INITLOOP:
            reg_uses(ctx, t->right.get(), b);
            return;
        default:
            reg_uses(ctx, t->right.get(), b);
            reg_uses(ctx, t->left.get(), b);
            return;
    }
}

// Registers the tree assigns whatever path it takes.
void reg_defs(const Context& ctx, const Tree* t, Local& b) {
    // Missing an assignment only keeps a register live longer, while counting one that may not
    // happen would hide a needed value. So just the operand sure to be evaluated is followed, and
    // only a plain assignment to a name counts.
    if (!t) return;
    switch (t->node.op) {
        case QUEST: case ANDAND: case OROR: case SWITCH: case STDOT: case STREF: case IF:
            reg_defs(ctx, t->left.get(), b);
            return;
        case ASG:
            if (t->left && t->left->node.op == NAME) {
                b.defs |= reg_bit(ctx, t->left.get());
                reg_defs(ctx, t->right.get(), b);
                return;
            }
            break;
        default:
            break;
    }
    reg_defs(ctx, t->right.get(), b);
    reg_defs(ctx, t->left.get(), b);
}

void local_step(const Context& ctx, const Stmt& s, Local& b) {
    const Tree* t = s.tree.get();
    if (!t) return;
    if (t->node.op == IF) t = t->left.get();
    else if (t->node.op == RETURN) t = t->right.get();
    if (!t) return;
    std::uint8_t op = t->node.op;
    if (op == ANDAND || op == OROR || op == QUEST) {
        // What the conditionally evaluated part assigns is not counted.
        reg_uses(ctx, t->left.get(), b);
        reg_defs(ctx, t->left.get(), b);
        // The right operand comes after the left one's assignments are recorded: in (r = f()) && r
        // the second r is not a read from before the block.
        reg_uses(ctx, t->right.get(), b);
    } else {
        // Reads are gathered before assignments; in r = r + 1 the other order would hide the read
        // of the old r.
        reg_uses(ctx, t, b);
        reg_defs(ctx, t, b);
    }
}

// The running set backwards over one tree: `unconditional` is cleared below
// operands that may not be evaluated or that only address memory.
void step_back(const Context& ctx, const Tree* t, bool unconditional, RegSet& live) {
    if (!t) return;
    switch (t->node.op) {
        case NAME:
            live |= reg_bit(ctx, t);
            return;
        case QUEST: case ANDAND: case OROR:
            step_back(ctx, t->right.get(), false, live);
            step_back(ctx, t->left.get(), unconditional, live);
            return;
        case SWITCH: case STDOT: case STREF: case CBRANCH: case IF:
            step_back(ctx, t->left.get(), unconditional, live);
            return;
        case PCOMMA: case COMMAOP:
            step_back(ctx, t->right.get(), unconditional, live);
            step_back(ctx, t->left.get(), unconditional, live);
            return;
        case ASG:
            if (t->left && t->left->node.op == NAME) {
                // The target is cleared before the right side is walked, so r = r + 1 leaves r
                // live before the statement, through the read.
                if (unconditional) live &= ~reg_bit(ctx, t->left.get());
                step_back(ctx, t->right.get(), unconditional, live);
            } else {
                step_back(ctx, t->left.get(), false, live);
                step_back(ctx, t->right.get(), false, live);
            }
            return;
        default:
            break;
    }
    if (!t->left && !t->right) return;
    // With a constant on the right there is no other operand whose reads could be lost, so the
    // left keeps its `unconditional`.
    if (t->right && (t->right->node.op == ICON || t->right->node.op == FCON)) {
        step_back(ctx, t->left.get(), unconditional, live);
        return;
    }
    // Neither of two operands may clear a register, or an assignment in one could erase a read in
    // the other: for (r = 1) + r the right side makes r live and the left must leave it so.
    step_back(ctx, t->right.get(), false, live);
    step_back(ctx, t->left.get(), false, live);
}

}  // namespace

// Returns the set live at the end of each block. A block without successors gets the empty set.
std::unordered_map<const Block*, RegSet> find_live_registers(Context& ctx, const FlowGraph& g) {
    ctx.debug("\n\n\t\t\t---------- ENTERING 'find_live_registers' --------\n");
    struct Sets {
        RegSet uses = 0, defs = 0, in = 0, out = 0;
    };
    std::unordered_map<const Block*, Sets> sets;
    for (const auto& bp : g.layout) {
        Local l;
        for (const Stmt& s : bp->stmts) local_step(ctx, s, l);
        Sets& x = sets[bp.get()];
        // A register read first and assigned later is live on entry all the same, so it stays in
        // `uses` alone.
        x.defs = l.defs & ~l.uses;
        x.uses = l.uses;
        x.in = l.uses;
    }
    // Sets only gain bits from round to round and have 64 at most, so the loop ends; the last
    // round finds no change.
    for (bool changed = true; changed;) {
        changed = false;
        ctx.debug("\n\tNext iteration of global live register loop\n");
        // Walking the layout backwards tends to reach successors first, which saves rounds; the
        // final sets do not depend on the order.
        for (auto it = g.layout.rbegin(); it != g.layout.rend(); ++it) {
            Sets& x = sets[it->get()];
            RegSet out = x.out;
            for (const Block* s : (*it)->succs) out |= sets[s].in;
            if (out != x.out) changed = true;
            x.out = out;
            x.in = (x.out & ~x.defs) | x.uses;
        }
    }
    std::unordered_map<const Block*, RegSet> live_out;
    for (const auto& [b, x] : sets) live_out[b] = x.out;
    return live_out;
}

// Element i is the set live before statement i, and the extra last element is `live_out`. For r =
// 1; x = r; with r in register 3, x not in a register and `live_out` 0, the result is 0, 8, 0.
std::vector<RegSet> live_between(const Context& ctx, const std::vector<Stmt>& stmts, RegSet live_out) {
    std::vector<RegSet> sets(stmts.size() + 1);
    RegSet live = live_out;
    sets[stmts.size()] = live;
    for (std::size_t i = stmts.size(); i-- > 0;) {
        step_back(ctx, stmts[i].tree.get(), true, live);
        sets[i] = live;
    }
    return sets;
}

// Register 33, for example, is bit 1 of the high word: high = 2, low = 0. The text form is
// produced only when `ctx.odb` is set.
void write_live_regs(Context& ctx, RegSet set) {
    LiveRegsRecord r;
    r.low = static_cast<std::uint32_t>(set);
    r.high = static_cast<std::uint32_t>(set >> 32);
    Bytes b;
    encode_live_regs(b, r);
    put_record(ctx, b);
    if (ctx.odb) {
        char text[96];
        std::snprintf(text, sizeof text, "\n%c\tLive registers:  high = 0x%08lx,  low = 0x%08lx\n", kLiveRegs,
                      static_cast<unsigned long>(r.high), static_cast<unsigned long>(r.low));
        ctx.debug(text);
    }
}

}  // namespace kv::refine
