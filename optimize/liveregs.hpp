// Live registers: which variable registers hold a value still needed between
// statements, for the '!' records the code generator reads (a register
// reported dead may be reused there). A register is live when a variable of
// class C_REG with that register number in its offset may be read before it
// is written again.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// Bit r for register number r (0-7 AR0-AR7, 8 BRCR); numbers outside 0..63
// are ignored.
using RegSet = std::uint64_t;

// The registers live at the end of each block, iterated to a fixed point
// over the flow graph (blocks visited from the last of the layout back to the
// first); a block with no successor has none live at its end.
std::unordered_map<const Block*, RegSet> find_live_registers(Context& ctx, const FlowGraph& g);

// The sets live before each statement of a block and, last, the block's
// live-out set: size stmts.size() + 1.
std::vector<RegSet> live_between(const Context& ctx, const std::vector<Stmt>& stmts, RegSet live_out);

// The '!' record of a set (low word, high word).
void write_live_regs(Context& ctx, RegSet set);

}  // namespace kv::refine
