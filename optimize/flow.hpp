// The function as a flow graph: sequencing of tests, basic blocks, edges,
// depth-first order, output preparation (label numbers, leaf flag) and the
// block writer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "optimize/context.hpp"

namespace kv::refine {

struct Block {
    std::vector<Stmt> stmts;
    std::vector<int> labels;  // label numbers defined at the block's start
    std::vector<Block*> succs;
    std::vector<Block*> preds;
    int uon = 0;
    int dfn = 0;
    // The depth-first search: the order in which it reached the block, and
    // the block it came from.
    int pre = 0;
    Block* parent = nullptr;
    // Bit 0: a loop head whose entry test repeats its back test.
    // `twin_varying`: the variables that test read and the loop stored
    // then. Later passes may rewrite the back test with what holds inside
    // the loop only (x = 5 in the loop, the test's x as 5): the entry test
    // decides the back test's relation only when the counter is the one
    // variable of the test the loop changes.
    int loop_flags = 0;
    std::vector<std::uint32_t> twin_varying;
    // A counted loop's head: its counter (a NAME), its count and whether
    // it has the LOOP/ENDLOOP form (restructure.cpp).
    TreePtr loop_var;
    TreePtr loop_count;
    int hw_loop = 0;
    Block* next = nullptr;    // depth-first chain
    Block* prev = nullptr;
    // Output labels: one for jumps forward, one for jumps backward.
    int fwd_refs = 0, back_refs = 0;
    int fwd_number = 0, back_number = 0;
    // link_blocks: the block has been found among the current block's targets.
    std::uint64_t target_mark = 0;
};

struct LabelUse {
    Block* target = nullptr;
    bool forward = true;
};

struct FlowGraph {
    std::vector<std::unique_ptr<Block>> layout;  // layout chain
    Block* entry = nullptr;
    Block* exit = nullptr;
    int count = 0;
    std::unordered_map<int, Block*> label_block;
    std::map<const Tree*, LabelUse> uses;  // LABELREF nodes of jumps
    std::uint64_t link_round = 0;  // link_blocks: one number per block linked
    std::uint64_t whole_links = 0;  // how many times link_blocks has run
};

// Turns every CBRANCH into an IF with both targets named.
void sequence_statements(Context& ctx);
// Cuts the statements into blocks and numbers them; unreachable blocks are emptied.
void build_cfg(Context& ctx, FlowGraph& g);
// Successor and predecessor edges from each block's last statement, the
// depth-first numbers and chain from the entry; unreachable blocks are emptied.
void link_blocks(Context& ctx, FlowGraph& g);
// Links the graph again after an edit of `b`'s last statement only,
// without walking the whole graph when the edit leaves the depth-first
// order as it was, but for a block that only `b` reached and that is left
// out. Depth-first numbers then keep their order but may skip the number
// of a block left out; link_blocks numbers the blocks from 1 again. With
// `dense`, a block left out takes a whole relinking too, so that the
// numbers stay 1 to the count.
void relink_block(Context& ctx, FlowGraph& g, Block& b, bool dense = false);
// Links the graph again after `b`, whose one successor was `s` and `s`'s
// one predecessor `b`, has taken over `s`'s statements: the depth-first
// order is the same without `s`, whose number is then skipped as above.
void relink_merged(Context& ctx, FlowGraph& g, Block& b, Block& s);
// Every LABELREF node of a tree, left before right.
void collect_labelrefs(Tree* t, std::vector<Tree*>& out);
// Final label numbers and the leaf flag.
void prepare_output(Context& ctx, FlowGraph& g);
// Writes the blocks in depth-first order.
void write_blocks(Context& ctx, FlowGraph& g);

// Exact comparison of two trees.
bool same_tree(const Tree* a, const Tree* b);
// The tree holds a NAME of the symbol `id` (read or written).
bool names_var(const Tree* t, std::uint32_t id);
// A variable named alone (a NAME without operands).
bool is_bare_name(const Tree* t);
// The variable a store to `t` writes (through members of a structure), or
// null when it writes through a pointer.
const Tree* stored_name(const Tree* t);
// The head's entry test repeats its back test, and `counter` is the one
// variable of that test the loop stores: the entry test decided the back
// test's relation at the loop's start.
bool entry_repeats_back_test(const Block& h, std::uint32_t counter);

}  // namespace kv::refine
