// Loop restructuring at level 2 and up: proper loops (a run of blocks
// entered only through a pre-header, with one back edge) whose test
// compares a variable stepped by constants with a bound that does not
// change become counted loops. A counter L$n is loaded with the trip count
// in the pre-header and counted down (LOOP at the head, ENDLOOP as the
// latch's test, INITLOOP in the pre-header), increments of variables the
// loop does not otherwise read move out as one multiplied increment, and
// pairs of nested counted loops are deltafied and coalesced. The loop
// clean-up (`clean_up_loop`) straightens counted loops that run once.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// The pass: banner, counted loops, fast_CP, nested loops, clean-up.
void restructure_loops(Context& ctx, FlowGraph& g);

// Invariant integral arithmetic (constants and const variables the loop
// does not store into, under +, - and *) that gcse's increments of a
// variable amount left in a proper loop is computed once before its
// pre-header's branch into a temporary X$n; equal expressions of one loop
// share it. Does nothing unless `ctx.fn.varstep_increment` is set.
void hoist_inserted_invariants(Context& ctx, FlowGraph& g);

// Gives every loop head entered from more than one block (or from a block
// with two ways out) a block of its own in front: the old block keeps its
// place, labels and ways in from before and branches to a new block that
// takes its statements and the back edges. True when one was made.
bool insert_loop_preheaders(Context& ctx, FlowGraph& g);

// The clean-up of a counted loop's head: an empty one-block loop goes, a
// loop that runs once becomes straight code. True when it changed.
bool clean_up_loop(Context& ctx, FlowGraph& g, Block& h);

// `h` with `loop_count` 1 and latch `l`: the back edge, LOOP and ENDLOOP go.
bool loop_runs_once(Context& ctx, FlowGraph& g, Block& h, Block& l);

}  // namespace kv::refine
