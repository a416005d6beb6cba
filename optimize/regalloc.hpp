// Register allocation and frame storage of one function: which candidate
// locals live in AR5, AR6 or AR7 for the whole function (class C_REG, the
// register number in the offset), which become local statics under -j,
// which stack variables share one frame slot, the order of the frame and the
// covering registers (class C_VREG), and the report lines the writer puts
// after the function's locals.
#pragma once

#include <string>
#include <vector>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// Register names as the report lines spell them: AR0-AR7, then BRCR.
std::string register_name(int r);

// AR6 or AR7 reserved for a global register variable (-g, or a file-scope
// register variable of that name).
struct Reserved {
    bool ar6 = false, ar7 = false;
    bool any() const { return ar6 || ar7; }
};
Reserved reserved_registers(const Context& ctx);

// One report line: a register line carries its register number, the others
// their kind (1 AUTO, 2 STATIC, 3 shared storage) and register 0.
struct ReportLine {
    int reg = 0;
    int kind = 0;
    std::string text;
};

// Keeps the list newest first: a register line goes before the first line
// of a lower register number (other lines count as 0) or of the same
// register and a text that sorts below; an identical register line is
// dropped. The other lines are pushed at the front.
void add_report_line(std::vector<ReportLine>& list, const ReportLine& line);

// The pass: allocates the function's candidates and fixes the order of its
// locals (Function::frame_order) and its report lines (Function::frame_notes).
void allocate_regs(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
