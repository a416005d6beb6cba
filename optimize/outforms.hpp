// Output forms that move or make statements inside a block, for the code
// generator: counted loops (LOOP, ENDLOOP, INITLOOP) in the form it reads,
// post-increments of register variables split off their statement, and
// assignments of constants merged into the one statement that next reads
// the variable (x = 5; f(x) as f(x = 5)).
#pragma once

#include <cstdint>
#include <vector>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

inline constexpr std::uint8_t kInitLoop = 156;

// The LOOP and ENDLOOP nodes given a loop label, newest first.
using LoopLabelList = std::vector<Tree*>;

// Counted-loop statements of a block in output form, before the other
// rewrites. `blocks` is the function's block count N.
//   LOOP(c) at a loop's head: with c a register variable (class C_REG) it
//     keeps c and gets a LABELREF numbered value + 2N, the pairing key;
//     otherwise the statement goes.
//   IF(ENDLOOP(c = c - 1), ...) at a loop's end: ENDLOOP gets its LABELREF
//     likewise when c is a register variable; otherwise the test becomes
//     (c = c - 1) != -1.
//   INITLOOP(c, e) anywhere: e.
void prepare_loop_forms(Context& ctx, std::vector<Stmt>& stmts, int blocks);

// The LOOP and ENDLOOP nodes of a block's statements that carry a loop
// label, added at the end of `loops` in statement order.
void collect_loop_labels(std::vector<Stmt>& stmts, LoopLabelList& loops);

// The loop labels' final numbers, after the block labels: one number per
// LOOP/ENDLOOP pair (the two nodes carrying the same key), newest first
// (from the end of the list), from `counter` + 1 on.
void number_loop_labels(LoopLabelList& loops, int& counter);

// An IF whose test is an ENDLOOP (a counted loop's end, its counter in a
// register): the ENDLOOP over the counter alone and a BRANCH to the IF's
// zero target, the lines repeated. False for any other statement.
bool split_loop_end(Stmt& s, std::vector<Stmt>& out);

// z = i++ + w as z = i + w; i += 1 when i is a register variable (class
// C_REG, or a global register variable), integral, stepped by a constant,
// read nowhere else in the statement, and the statement is not the block's
// last. New statements are put in output form by `unsimplify`.
void split_post_increments(Context& ctx, std::vector<Stmt>& stmts);

// x = e; ...; use(x) as use(x = e) for a candidate local x (sorted ids)
// whose value e reads no variable or memory, when the first statement after
// it that mentions x mentions it once, outside ?:, && and ||, not as the
// target of an assignment or of &, and in the assignment's type. An
// assignment of a constant to a loop counter ("L$...") first moves down
// past the statements that do not mention it.
void sink_assignments(Context& ctx, std::vector<Stmt>& stmts, const std::vector<std::uint32_t>& candidates);

}  // namespace kv::refine
