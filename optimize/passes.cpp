/*
 * Takes one function from its statement list to written output. A constant table fixes the order
 * of the passes, and small wrappers give the passes one signature. The driver tests each row's
 * condition just before running it, so the condition sees the graph as the earlier rows left it.
 * State travels between passes in the shared Context and in one FlowGraph, which is new for each
 * function. After the last row the local symbols, the blocks and the end record are written, in
 * that order.
 */
#include "optimize/passes.hpp"

#include "optimize/assigns.hpp"
#include "optimize/deadasg.hpp"
#include "optimize/copyprop.hpp"
#include "optimize/dataflow.hpp"
#include "optimize/bitfields.hpp"
#include "optimize/fastcp.hpp"
#include "optimize/fold.hpp"
#include "optimize/gcse.hpp"
#include "optimize/loops.hpp"
#include "optimize/nasserts.hpp"
#include "optimize/incprop.hpp"
#include "optimize/integrate.hpp"
#include "optimize/ipconst.hpp"
#include "optimize/lcse.hpp"
#include "optimize/memstats.hpp"
#include "optimize/merge.hpp"
#include "optimize/regalloc.hpp"
#include "optimize/rename.hpp"
#include "optimize/restructure.hpp"
#include "optimize/simpcfg.hpp"
#include "optimize/tailrec.hpp"
#include "optimize/subrange.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

namespace {

// The graph parameter goes unnamed here and in the next wrapper: both rows stand above build_cfg
// in the table, so there is no graph to work on yet.
void run_integrate(Context& ctx, FlowGraph&) { integrate_calls(ctx); }
void run_sequence(Context& ctx, FlowGraph&) { sequence_statements(ctx); }
void run_build_cfg(Context& ctx, FlowGraph& g) { build_cfg(ctx, g); }
void run_beta_convert(Context& ctx, FlowGraph& g) { beta_convert(ctx, g); }
void run_simpcfg(Context& ctx, FlowGraph& g) { simplify_cfg(ctx, g); }
void run_tail_recursion(Context& ctx, FlowGraph& g) { remove_tail_recursion(ctx, g); }
void run_strip_nasserts(Context& ctx, FlowGraph& g) { strip_nasserts(ctx, g); }
void run_fold_andbasgs(Context& ctx, FlowGraph& g) { fold_andbasgs(ctx, g); }
// Calls simpcfg with 1, while the earlier row named simpcfg(0) goes through simplify_cfg; a change
// to one entry point does not by itself reach the other row.
void run_late_simpcfg(Context& ctx, FlowGraph& g) { simpcfg(ctx, g, 1); }
void run_rotate_loops(Context& ctx, FlowGraph& g) { rotate_loops(ctx, g); }
void run_bitfields(Context& ctx, FlowGraph& g) { expand_bitfields(ctx, g); }
void run_assigns(Context& ctx, FlowGraph& g) { elim_dead_assigns(ctx, g); }
void run_allocate_regs(Context& ctx, FlowGraph& g) { allocate_regs(ctx, g); }
void run_prepare_output(Context& ctx, FlowGraph& g) { prepare_output(ctx, g); }
void run_fast_cp(Context& ctx, FlowGraph& g) { fast_cp(ctx, g, 4, true); }
void run_subrange_forward(Context& ctx, FlowGraph& g) { lcse_subrange_assignments(ctx, g); }
void run_subrange_dead(Context& ctx, FlowGraph& g) { elim_dead_subrange_assigns(ctx, g); }
void run_lcse(Context& ctx, FlowGraph& g) { lcse(ctx, g); }
void run_copyprop(Context& ctx, FlowGraph& g) { copyprop(ctx, g); }
void run_annotate_cfg(Context& ctx, FlowGraph& g) { annotate_cfg(ctx, g); }
void run_gcse(Context& ctx, FlowGraph& g) { gcse(ctx, g); }
void run_increments(Context& ctx, FlowGraph& g) { propagate_increments(ctx, g); }
void run_rename(Context& ctx, FlowGraph& g) { rename_symbols(ctx, g); }
void run_merge(Context& ctx, FlowGraph& g) { merge_symbols(ctx, g); }
void run_restructure_loops(Context& ctx, FlowGraph& g) { restructure_loops(ctx, g); }

// Row order is run order. copyprop stands twice under different conditions: at level 2 with two or
// more blocks it runs in both places, at level 1 only among the local passes, and at level 0 not
// at all.
constexpr Pass kPasses[] = {
    {"integrate_calls", run_integrate, RunWhen::always},
    {"sequence_statements", run_sequence, RunWhen::always},
    {"build_cfg", run_build_cfg, RunWhen::always},
    {"beta_convert", run_beta_convert, RunWhen::always},  // level 3, second pass
    {"remove_tail_recursion", run_tail_recursion, RunWhen::always},  // level 2 and up
    {"simpcfg(0)", run_simpcfg, RunWhen::always},
    {"expand_bitfields", run_bitfields, RunWhen::from_level1},
    {"fast_CP", run_fast_cp, RunWhen::always},
    // global passes
    {"copyprop", run_copyprop, RunWhen::global},
    {"annotate_cfg", run_annotate_cfg, RunWhen::global},
    {"gcse", run_gcse, RunWhen::global},
    {"restructure_loops", run_restructure_loops, RunWhen::global},
    {"rename_symbols", run_rename, RunWhen::global},
    {"merge_symbols", run_merge, RunWhen::global},
    // local passes
    {"lcse_subrange_assignments", run_subrange_forward, RunWhen::from_level1},
    {"elim_dead_subrange_assigns", run_subrange_dead, RunWhen::from_level1},
    {"copyprop", run_copyprop, RunWhen::from_level1},
    {"lcse", run_lcse, RunWhen::from_level1},
    {"propagate_increments", run_increments, RunWhen::from_level1},
    // register passes
    {"elim_dead_assigns", run_assigns, RunWhen::always},  // from strip_nasserts
    {"strip_nasserts", run_strip_nasserts, RunWhen::always},
    {"allocate_regs", run_allocate_regs, RunWhen::always},
    // late passes
    {"fold_ANDBASGs", run_fold_andbasgs, RunWhen::always},
    {"simpcfg(1)", run_late_simpcfg, RunWhen::always},
    {"rotate_loops", run_rotate_loops, RunWhen::always},
    {"prepare_output", run_prepare_output, RunWhen::always},
};

// Asked again for each row, so g.count is the current block count. A one-block function at level 2
// skips the global rows but still gets the local ones.
bool wanted(const Context& ctx, const FlowGraph& g, RunWhen when) {
    switch (when) {
        case RunWhen::always: return true;
        case RunWhen::from_level1: return ctx.opt.level >= 1;
        case RunWhen::global: return ctx.opt.level >= 2 && g.count >= 2;
    }
    return false;
}

// A local that allocation placed in static storage is written under a name
// of its own: "_k$AUTO$1" for k, the number counting over the whole run.
void write_auto_static(Context& ctx, Symbol& s) {
    // The index is set on the symbol itself before the copy is made, so the written record and
    // later references through the symbol agree on it.
    s.index = ctx.body_index++;
    s.level = 2;
    // Only the copy is renamed; the symbol in the function keeps its own name.
    Symbol copy = s;
    std::string shown = s.rec.name;
    std::string lead;
    if (!shown.empty() && shown[0] == '_') {
        lead = "_";
        shown.erase(0, 1);
    }
    // Cuts an older suffix: "_k$3" has become "k$3" here and then "k", giving "_k$AUTO$1" for the
    // first such local. Without a '$' find returns npos and the whole name stays.
    shown = shown.substr(0, shown.find('$'));
    copy.rec.name = lead + shown + "$AUTO$" + std::to_string(++ctx.auto_statics);
    write_symbol(ctx, copy, false);
    // Marked by hand, since write_symbol was given the copy and not this symbol.
    s.written = true;
}

// Index numbers are handed out in the order of writing, from a counter held in the context. After
// allocation the locals made static come first, then the frame in its own order; without
// allocation the plain local list is used.
void write_locals(Context& ctx) {
    if (ctx.fn.allocated) {
        for (Symbol* s : ctx.fn.made_static) write_auto_static(ctx, *s);
        for (Symbol* s : ctx.fn.frame_order) {
            s->index = ctx.body_index++;
            s->level = 2;
            write_symbol(ctx, *s, false);
        }
    } else {
        // The local list is kept newest first.
        for (auto it = ctx.fn.locals.rbegin(); it != ctx.fn.locals.rend(); ++it) {
            Symbol& s = **it;
            s.index = ctx.body_index++;
            s.level = 2;
            write_symbol(ctx, s, false);
        }
    }
    // The EL record follows the last local symbol and comes before the leaf mark and the storage
    // report.
    write_control(ctx, icode::kEL, ctx.fn.el_line);
    if (ctx.fn.leaf) {
        write_leaf(ctx);
        std::string name = ctx.fn.symbol->rec.name;
        ctx.debug("\n@\t'L':\t" + name + " is a leaf function.\n");
    }
    // The storage report of register allocation.
    if (!ctx.fn.frame_notes.empty()) {
        write_text_record(ctx, icode::kComment, "*", 0, 0);
        for (const std::string& note : ctx.fn.frame_notes) write_text_record(ctx, icode::kComment, note, 0, 0);
        write_text_record(ctx, icode::kComment, "*", 0, 0);
    }
}

}  // namespace

// The span views a table with static storage, so callers may keep it for the whole run.
std::span<const Pass> function_passes() { return kPasses; }

void compile_function(Context& ctx) {
    if (ctx.fn.suppressed) {
        // A suppressed function runs no pass and writes nothing; its trees are handed to free_tree
        // and the emptied statements are then cleared.
        for (Stmt& s : ctx.fn.stmts) free_tree(std::move(s.tree));
        ctx.fn.stmts.clear();
        return;
    }
    FlowGraph g;
    for (const Pass& p : kPasses) {
        if (!wanted(ctx, g, p.when)) continue;
        // A null run is allowed by Pass, so such a row is stepped over without an effect.
        if (p.run) p.run(ctx, g);
    }
    if (ctx.odb) count_function_storage(ctx, g, ctx.memory);
    write_locals(ctx);
    write_blocks(ctx, g);
    write_control(ctx, icode::kEF, ctx.fn.ef_line);
    print_memory_stats(ctx, ctx.memory);
    // Flushing once per function keeps the debugging text of finished functions on disk even if a
    // later one stops the run.
    if (ctx.odb) std::fflush(ctx.odb);
}

}  // namespace kv::refine
