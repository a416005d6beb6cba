/*
 * Watches the stream of emitted instructions for sequences that need a warning, carrying state
 * from one call to the next in ctx.pipe. Small countdowns there record how long a delayed
 * instruction or a NORM still affects what follows, and flags mark conditions such as a pending
 * ZAP. The result therefore depends on check_pipeline being called once per instruction, in
 * program order.
 */
#include "asm/pipeline.hpp"

#include <algorithm>

#include "asm/context.hpp"
#include "asm/encoders.hpp"
#include "asm/insn_messages.hpp"

namespace kvasm {

namespace {

bool delayed(std::uint16_t w) {
    switch (w) {
    case 0xBE31: case 0x7F80: case 0x7D80: case 0x7E80: case 0xBE21:
    case 0xF300: case 0xBE3D: case 0xFB00: case 0xFF00:
        return true;
    default:
        return false;
    }
}

bool flow_change(std::uint16_t w) {
    switch (w) {
    case 0xBE30: case 0x7980: case 0x7A80: case 0x7B80: case 0xBE20:
    case 0xEB00: case 0xBE51: case 0xE300: case 0xEF00:
        return true;
    default:
        return false;
    }
}

// A counter of 3 means it was set in this very call, so it drops to 2 whatever the instruction's
// length. Later instructions take off one per word: from 2, a one-word instruction leaves 1 and a
// two-word one leaves 0.
int count_down(int counter, int extra) {
    return counter == 3 ? 2 : std::max(0, counter - (extra + 1));
}

void sequence_checks(AsmContext& ctx, const InsnState& st, int original_class) {
    PipelineState& p = ctx.pipe;
    std::uint16_t id = st.row->column2;
    int n = static_cast<int>(st.extra.size());
    if (st.register_as_address) p.register_access = true;
    // Tested before the flag can be set below, so that it concerns the instruction right after the
    // ZAP and lasts for that one only.
    if (p.zap) {
        if ((id >> 8) == 0x75) ctx.report(insn_msg::kZapConflict);
        p.zap = false;
    }
    if (delayed(id)) {
        // Must look at the old count before it is restarted, to notice a delayed instruction
        // inside another's delay.
        if (p.delayed != 0) p.context_switch = true;
        p.delayed = 3;
    } else if (id == 0xA080) {
        p.norm = 3;
    } else if (id == 0xBE59 || id == 0xBE58) {
        p.zap = true;
    } else if (p.delayed != 0 && flow_change(id)) {
        p.context_switch = true;
    }
    if (p.register_access) {
        ctx.report(insn_msg::kArAccess);
        p.register_access = false;
    }
    if (p.delayed != 0) {
        // norm is 3 only in the call that has just seen the NORM, so this means a NORM placed
        // within the delay.
        if (p.norm == 3) ctx.report(insn_msg::kPipeHitAtBranch);
        else if (p.context_switch) ctx.report(insn_msg::kContextSwitch);
        else if (p.delayed == 1 && n > 0) ctx.report(insn_msg::kMissesSecondWord);
        p.delayed = count_down(p.delayed, n);
    }
    p.context_switch = false;
    if (p.norm != 0) {
        int cls = st.row->op_class;
        bool ar_use = cls == 5 || cls == 10 || cls == 15 || original_class == 5;
        // The value 3 is excluded so that the NORM does not conflict with itself.
        if (p.norm != 3 && (st.mode != kDirect || ar_use)) ctx.report(insn_msg::kNormConflict);
        p.norm = count_down(p.norm, n);
    }
}

void repeat_checks(AsmContext& ctx, const InsnState& st) {
    PipelineState& p = ctx.pipe;
    switch (st.word >> 8) {
    case 0x0B: case 0xBB:
        p.repeat = p.previous_repeat = true;
        break;
    case 0x72: case 0x77: case 0xA3: case 0xA6: case 0xA7: case 0xAF:
        ctx.report(insn_msg::kNotVisible);
        p.previous_repeat = false;
        break;
    case 0xA2: case 0xA5: case 0xA8: case 0xA9:
        // previous_repeat survives for one instruction, so this group is reported only directly
        // after a repeat.
        if (p.previous_repeat) ctx.report(insn_msg::kRepeatNotVisible);
        p.previous_repeat = false;
        break;
    default:
        p.previous_repeat = false;
        break;
    }
}

}  // namespace

void check_pipeline(AsmContext& ctx, const InsnState& st, int original_class) {
    if (ctx.pass != 2) return;
    int code = ctx.ver.code;
    if (ctx.opt.pipeline_checks >= 1 && (code == 49 || code == 70))
        sequence_checks(ctx, st, original_class);
    if (ctx.opt.pipeline_checks >= 2 && code == 49) repeat_checks(ctx, st);
}

}  // namespace kvasm
