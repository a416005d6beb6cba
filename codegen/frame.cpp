// The run-time model written into every function: the frame need, the LF
// symbol, interrupt functions, the prologue and the epilogue.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "codegen/core.hpp"
#include "codegen/runtime_routines.hpp"
#include "codegen/structs.hpp"

namespace kv::codegen {

// Either the qualifier or the name decides. The name must be exactly seven characters, so _c_int0
// to _c_int9 match and _c_int10 does not.
bool is_interrupt_function(const GenSymbol& sym) {
    if (sym.scqual & icode::SCQ_interrupt) return true;
    const std::string& n = sym.name;
    return n.size() == 7 && n.compare(0, 6, "_c_int") == 0 &&
           std::isdigit(static_cast<unsigned char>(n[6]));
}

// The binary search relies on the table being kept in ascending name order.
bool is_known_runtime_routine(std::string_view name) {
    return std::binary_search(kKnownRuntimeRoutines.begin(), kKnownRuntimeRoutines.end(), name);
}

// One call to a name outside the table clears lf, and no later call sets it again here; from then
// on the return address needs a word on the software stack.
void note_call_name(EmitContext& ctx, std::string_view name) {
    if (!is_known_runtime_routine(name)) ctx.fn.lf = false;
}

// A frame of one word does not count by itself. The prologue and the epilogue each ask again, so
// the answer and lf must be the same for both or the pops no longer match the pushes.
bool frame_needed(const EmitContext& ctx) {
    return ctx.fn.frame_size > 1 || ctx.opt.full_debug || ctx.fn.ar0_used || ctx.fn.has_params ||
           (ctx.fn.symbol && returns_struct(ctx.fn.symbol->type));
}

namespace {

// The frame is built and popped by a 16-bit count in AR0 (the frame size,
// and the size with the saved F word): a larger frame is refused.
void check_frame_size(EmitContext& ctx) {
    if (!ctx.fn.symbol || !frame_needed(ctx)) return;
    // The epilogue of an ordinary function pops frame_size + 1, so 65534 gives 65535, the largest
    // 16-bit count; an interrupt function pops frame_size alone.
    long limit = ctx.fn.interrupt ? 65535 : 65534;
    if (ctx.fn.frame_size <= limit) return;
    std::printf("\n>>>ERROR - FRAME TOO LARGE : function %s needs %ld words, at most %ld\n",
                c_name(ctx.fn.symbol->name).c_str(), static_cast<long>(ctx.fn.frame_size), limit);
    ++ctx.errors;
    throw FinishRun{true, 1, true};
}

}  // namespace

void gen_prologue(EmitContext& ctx, PostPass& pass) {
    if (!ctx.fn.symbol) return;
    const std::string stars(54, '*');
    const std::string& name = ctx.fn.symbol->name;
    pass.write_direct(stars + "\n* FUNCTION DEF : " + name + "\n" + stars + "\n" + name + ":\n");
    check_frame_size(ctx);
    bool frame = frame_needed(ctx);
    // LFn is 1 when the return address stays on the hardware stack, which puts the arguments one
    // word closer to the frame.
    if (ctx.fn.has_params || returns_struct(ctx.fn.symbol->type))
        pass.write_direct(strf("\nLF%d\t.set\t%d\n\n", ctx.fn.number, ctx.fn.lf ? 1 : 0));
    if (ctx.fn.interrupt) {
        pass.post_line("f\tCALL\tI$$SAVE\n");
    } else if (ctx.facts->ar0_saved_before_return && !ctx.opt.full_debug) {
        if (frame) pass.post_line("W1\tSAR\tAR0,*+\n");
        if (!ctx.fn.lf) pass.post_line("v\tPOPD\t*+\n");
    } else {
        // Whichever order is chosen, the epilogue takes the two words back in reverse.
        if (!ctx.fn.lf) pass.post_line("v\tPOPD\t*+\n");
        if (frame) pass.post_line("W1\tSAR\tAR0,*+\n");
    }
    if (frame) {
        pass.post_line("W1\tSAR\tAR1,*\n");
        if (ctx.fn.frame_size == 1 && !ctx.opt.full_debug) {
            pass.post_line("U\tLAR\tAR0,*+\n");
        } else {
            // AR0 first serves as the step that moves AR1 past the frame, then receives the
            // frame's own address from the word just stored there.
            pass.post_line(strf("\tLARK\tAR0,%d\n", ctx.fn.frame_size));
            pass.post_line("U\tLAR\tAR0,*0+\n");
        }
    }
    regvars_entry(ctx, pass);
}

void gen_epilogue(EmitContext& ctx, int length) {
    check_frame_size(ctx);
    bool frame = frame_needed(ctx);
    bool interrupt = ctx.fn.interrupt;
    if (interrupt) {
        add_undefined(ctx, "I$$SAVE");
        add_undefined(ctx, "I$$REST");
    }
    if (ctx.fn.symbol && returns_struct(ctx.fn.symbol->type)) {
        // The structure result: r takes the caller's result address; the copy
        // itself belongs to the structure handlers.
        ctx.regs[3].uses += 1;
        int r = alloc_ar(ctx, kKindExpression, -1);
        ctx.regs[3].uses -= 1;
        ctx.labels->jump(cond::kAlways, kEpilogueLabel, -1);
        ctx.labels->define_label(kStructResultLabel);
        if (r >= 0) {
            set_arp(ctx, r);
            // The result address lies below the frame and the saved words: at AR0-3 with LF 0, at
            // AR0-2 with LF 1.
            write_tagged(ctx, strf("K%d\tLARK\tAR%d,-3+LF%d\nU\tMAR\t*0+\n", r, r, ctx.fn.number));
            write_tagged(ctx, strf("u%d\tLAR\tAR%d,* \n", r, r));
            ctx.labels->jump(cond::BAZNORM, kEpilogueLabel, r);
            struct_result_copy(ctx, r);
            release_ar(ctx, r);
            ctx.regs[static_cast<std::size_t>(r)].contents.clear();
        }
    }
    ctx.labels->define_label(kEpilogueLabel);
    if (ctx.fn.summary) ctx.fn.summary->exit_sign = ctx.tracked.sign;
    if (ctx.opt.debug_directives && length > 0) write_tagged(ctx, strf("a\t.line\t%d\n", length));
    set_arp(ctx, 1);
    regvars_exit(ctx);
    if (frame) {
        // The extra word brings AR1 onto the last word saved before the frame.
        int n = ctx.fn.frame_size + (interrupt ? 0 : 1);
        if (n <= 255) {
            write_tagged(ctx, strf("\tSBRK\t%d\n", n));
        } else if (n <= 765) {
            // Using n - 1 keeps the last step between 1 and 255: 510 gives k = 1 and a remainder
            // of 255, not 0.
            int k = (n - 1) / 255;
            for (int i = 0; i < k; ++i) write_tagged(ctx, "\tSBRK\t255\n");
            write_tagged(ctx, strf("\tSBRK\t%d\n", n - 255 * k));
        } else {
            write_tagged(ctx, strf("\tLARK\tAR0,%d\n\tMAR\t*0-\n", n));
        }
    } else if (!ctx.fn.lf && !interrupt) {
        // Without a frame, only the return address was stored, and AR1 stands one word past it.
        write_tagged(ctx, "\tSBRK\t1\n");
    }
    if (interrupt) {
        write_tagged(ctx, "\tB\tI$$REST,AR1   ;and return\n");
        return;
    }
    if (ctx.facts->ar0_saved_before_return && !ctx.opt.full_debug) {
        // With a frame, AR1 must step down once more to reach the saved AR0.
        if (!ctx.fn.lf) write_tagged(ctx, frame ? "v\tPSHD\t*-\n" : "v\tPSHD\t* \n");
        if (frame) write_tagged(ctx, "\tLAR\tAR0,*\n");
    } else {
        if (frame) write_tagged(ctx, ctx.fn.lf ? "\tLAR\tAR0,* \n" : "\tLAR\tAR0,*-\n");
        if (!ctx.fn.lf) write_tagged(ctx, "v\tPSHD\t*\n");
    }
    write_tagged(ctx, "V\tRET\n");
}

}  // namespace kv::codegen
