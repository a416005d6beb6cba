/*
 * Carries out conditional and repeated blocks by steering which source lines are read next. The
 * handlers share ctx.lang.blocks, a stack of the open if and loop blocks, and skip_lines passes
 * over lines that are not to be assembled while keeping that stack up to date. A false if skips
 * forward to the arm that applies; h_else is reached after an arm was assembled and skips the
 * rest. A loop first skips its body to find the end, then rewinds the source, and h_endloop
 * rewinds again until the count is used up.
 */
#include "asm/conditionals.hpp"

#include <vector>

#include "asm/context.hpp"
#include "asm/directive_table.hpp"
#include "asm/directives.hpp"
#include "asm/expr.hpp"
#include "asm/lang_messages.hpp"
#include "asm/source_stack.hpp"

namespace kvasm {

namespace {

bool push_block(AsmContext& ctx, const CondBlock& b) {
    if (ctx.lang.blocks.size() >= kMaxBlocks) {
        ctx.report(msg::BlockNesting);
        return false;
    }
    ctx.lang.blocks.push_back(b);
    return true;
}

// Removes the innermost block only if it has the given kind. On a mismatch it reports and leaves
// the stack alone, so a stray end does not close a block of the other kind.
bool pop_block(AsmContext& ctx, int kind) {
    auto& blocks = ctx.lang.blocks;
    if (blocks.empty() || blocks.back().kind != kind) {
        ctx.report(kind == kBlockIf ? msg::UnexpectedEndif : msg::UnexpectedEndloop);
        return false;
    }
    blocks.pop_back();
    return true;
}

// Gives 0 for an empty, unknown or non-directive operation, which skip_lines then passes over as
// an ordinary line.
int directive_code(AsmContext& ctx, const std::string& op) {
    if (op.empty()) return 0;
    const ReservedEntry* r = ctx.reserved.find(op);
    return r && r->kind == kRwDirective ? r->code : 0;
}

// Evaluates a condition (recorded in pass 1, replayed in pass 2).
bool condition(AsmContext& ctx) {
    ExprValue v;
    if (!evaluate_expression(ctx, v, false, kModeAny)) return replay_value(ctx, 0) != 0;
    if (v.floating()) {
        bool truth = !real_equal(v.fvalue, real_zero());
        return replay_value(ctx, truth ? 1 : 0) != 0;
    }
    return checked_value(ctx, v) != 0;
}

// Starts the line a skip stopped at: its operation is the current token.
void scan_to_operation(AsmContext& ctx) {
    // skip_lines left the scanner with an empty line, so the stop line is loaded again. A label in
    // column 1 and a parallel mark can come before the operation and are stepped over.
    ctx.scan.start_line(ctx.line);
    next_token(ctx);
    if (ctx.scan.tok.column1) next_token(ctx);
    if (ctx.scan.tok.kind == Tok::Parallel) next_token(ctx);
}

}  // namespace

// Both are cleared together: a depth left over from an unclosed loop would make h_loop treat later
// bodies as repeats.
void reset_blocks(AsmContext& ctx) {
    ctx.lang.blocks.clear();
    ctx.lang.repeat_depth = 0;
}

// Drops lines until a directive selected by stop is met at the level of the current block, and
// returns its code, or 0 when the source ends. Blocks opened within the skipped lines go to
// nested, so their else and end directives are not taken for those of the current block.
int skip_lines(AsmContext& ctx, unsigned stop, bool listed) {
    // The line that starts the skip is an ordinary line; the lines passed
    // over are marked for the listing until the skip ends.
    ctx.finish_line(ctx);
    struct Marking {
        LangState& L;
        Marking(LangState& l, bool listed, bool conditional) : L(l) {
            L.skipping = true;
            L.skip_listed = listed;
            L.skip_conditional = conditional;
        }
        // Runs on each return, so the lines after the skip count as ordinary again.
        ~Marking() { L.skipping = false; }
    } marking(ctx.lang, listed, (stop & (kStopElse | kStopElseif | kStopEndif)) != 0);
    struct Nested {
        int kind;  // kBlockIf, kBlockLoop or 3 for a macro definition
        bool else_seen;
    };
    std::vector<Nested> nested;
    auto& blocks = ctx.lang.blocks;
    while (true) {
        ctx.finish_line(ctx);
        if (ctx.source_ended || !ctx.next_line(ctx)) {
            if (!nested.empty()) {
                int k = nested.back().kind;
                ctx.report(k == kBlockIf ? msg::MissingEndif : k == kBlockLoop ? msg::MissingEndloop
                                                                               : msg::MissingEndm);
            }
            return 0;
        }
        ctx.scan.start_line(std::string());
        int code = directive_code(ctx, operation_of(ctx.line));
        // Inside a macro definition only further definitions and their ends count; an if or loop
        // there is just text of the macro.
        if (!nested.empty() && nested.back().kind == 3) {
            if (code == D_MACRO) nested.push_back({3, false});
            else if (code == D_ENDM) nested.pop_back();
            continue;
        }
        switch (code) {
        case D_END:
            ctx.source_ended = true;
            return 0;
        case D_IF:
            if (blocks.size() + nested.size() >= kMaxBlocks) ctx.report(msg::BlockNesting);
            nested.push_back({kBlockIf, false});
            break;
        case D_ELSE:
        case D_ELSEIF:
            if (!nested.empty()) {
                if (nested.back().kind != kBlockIf || nested.back().else_seen) ctx.report(msg::ElseWithoutIf);
                else if (code == D_ELSE) nested.back().else_seen = true;
                break;
            }
            if (blocks.empty() || blocks.back().kind != kBlockIf || blocks.back().else_seen) {
                ctx.report(msg::ElseWithoutIf);
                break;
            }
            if (code == D_ELSE) {
                if (stop & kStopElse) {
                    blocks.back().else_seen = true;
                    return code;
                }
                blocks.back().else_seen = true;
            } else if (stop & kStopElseif) {
                return code;
            }
            break;
        case D_ENDIF:
            if (!nested.empty()) {
                if (nested.back().kind == kBlockIf) nested.pop_back();
                else ctx.report(msg::UnexpectedEndif);
                break;
            }
            // Closes the block here, so h_if and h_else do not pop it themselves. It also removes
            // an open if that h_break skips out of.
            pop_block(ctx, kBlockIf);
            if (stop & kStopEndif) return code;
            break;
        case D_LOOP:
            if (blocks.size() + nested.size() >= kMaxBlocks) ctx.report(msg::BlockNesting);
            nested.push_back({kBlockLoop, false});
            break;
        case D_ENDLOOP:
            if (!nested.empty()) {
                if (nested.back().kind == kBlockLoop) nested.pop_back();
                else ctx.report(msg::UnexpectedEndloop);
                break;
            }
            // h_loop still needs its block for the repeats and keeps it; for h_break the loop is
            // over.
            if (!(stop & kKeepLoop)) pop_block(ctx, kBlockLoop);
            if (stop & kStopEndloop) return code;
            break;
        case D_MACRO:
            nested.push_back({3, false});
            break;
        case D_ENDM:
            if (stop & kStopEndm) return code;
            ctx.report(msg::UnexpectedEndm);
            break;
        default:
            break;
        }
    }
}

void h_if(AsmContext& ctx, int) {
    next_token(ctx);
    bool truth = condition(ctx);
    push_block(ctx, CondBlock{kBlockIf});
    if (truth) return;
    while (true) {
        int code = skip_lines(ctx, kStopElse | kStopElseif | kStopEndif, true);
        if (code == 0) {
            ctx.report(msg::MissingEndif);
            return;
        }
        scan_to_operation(ctx);
        next_token(ctx);
        if (code != D_ELSEIF) return;
        // A true arm goes back to normal reading, and its successor later reaches h_else, which
        // skips to the end of the block.
        if (condition(ctx)) return;
    }
}

void h_else(AsmContext& ctx, int code) {
    next_token(ctx);
    auto& blocks = ctx.lang.blocks;
    if (blocks.empty() || blocks.back().kind != kBlockIf || blocks.back().else_seen) {
        ctx.report(msg::ElseWithoutIf);
        while (ctx.scan.tok.kind != Tok::End) next_token(ctx);
        return;
    }
    while (ctx.scan.tok.kind != Tok::End) next_token(ctx);
    // An elseif leaves else_seen unset, so the skip below still accepts one else; after an else,
    // another one is reported.
    if (code == D_ELSE) blocks.back().else_seen = true;
    if (skip_lines(ctx, kStopEndif, true) == 0) ctx.report(msg::MissingEndif);
}

void h_endif(AsmContext& ctx, int) {
    next_token(ctx);
    pop_block(ctx, kBlockIf);
}

void h_loop(AsmContext& ctx, int) {
    LangState& L = ctx.lang;
    next_token(ctx);
    std::int64_t count = kDefaultLoopCount;
    if (ctx.scan.tok.kind != Tok::End) {
        ExprValue v;
        if (evaluate_expression(ctx, v, false, kModeInt)) count = checked_value(ctx, v);
        else count = replay_value(ctx, 0);
        if (count < 0) {
            ctx.report(msg::ValueOutOfRange);
            count = 0;
        }
    }
    CondBlock b;
    b.kind = kBlockLoop;
    // With no frames the subtraction wraps to the largest value, which the later tests against
    // frames.size() reject.
    b.frame = L.frames.size() - 1;  // none when lines come from elsewhere
    b.pos = L.frames.empty() ? 0 : L.frames.back().pos;
    b.count = count;
    b.line = ctx.line_number;
    if (!push_block(ctx, b)) return;
    std::size_t depth = L.blocks.size();
    // The end is found before the body is first assembled, so a count of 0 can drop the loop
    // without running it. In a repeat of an outer loop this skip is not listed.
    if (skip_lines(ctx, kStopEndloop | kKeepLoop, L.repeat_depth == 0) == 0) {
        ctx.report(msg::MissingEndloop);
        return;
    }
    if (L.blocks.size() != depth) return;  // the body closed other blocks
    if (count == 0) {
        L.blocks.pop_back();
        return;
    }
    ctx.finish_line(ctx);
    ++L.repeat_depth;
    if (b.frame < L.frames.size()) L.frames[b.frame].pos = b.pos;
    ctx.line_number = b.line;
}

void h_endloop(AsmContext& ctx, int) {
    LangState& L = ctx.lang;
    next_token(ctx);
    if (L.blocks.empty() || L.blocks.back().kind != kBlockLoop) {
        ctx.report(msg::UnexpectedEndloop);
        return;
    }
    CondBlock& b = L.blocks.back();
    // A count of 3 gives three readings: the first starts in h_loop, then 3 becomes 2 and 2
    // becomes 1 with a rewind each time, and at 1 the block is closed.
    if (b.count < 2) {
        L.blocks.pop_back();
        if (L.repeat_depth > 0) --L.repeat_depth;
        return;
    }
    --b.count;
    if (b.frame >= L.frames.size() || b.frame + 1 != L.frames.size()) return;  // not in the loop's file
    ctx.finish_line(ctx);
    L.frames[b.frame].pos = b.pos;
    ctx.line_number = b.line;
}

void h_break(AsmContext& ctx, int) {
    LangState& L = ctx.lang;
    next_token(ctx);
    bool truth = true;
    if (ctx.scan.tok.kind != Tok::End) {
        ExprValue v;
        if (evaluate_expression(ctx, v, false, kModeAny) && v.known) {
            if (v.floating()) truth = !real_equal(v.fvalue, real_zero());
            else if (v.absolute()) truth = !wide_is_zero(v.value);
        }
    }
    bool inside = false;
    // The whole stack is searched, because a break may sit in an if inside the loop.
    for (const CondBlock& b : L.blocks)
        if (b.kind == kBlockLoop) inside = true;
    if (!inside) {
        ctx.report(msg::BreakOutsideLoop);
        return;
    }
    if (!truth) return;
    if (skip_lines(ctx, kStopEndloop, false) == 0) {
        ctx.report(msg::MissingEndloop);
        return;
    }
    scan_to_operation(ctx);
    next_token(ctx);
    // h_endloop does not run for a loop left this way, so the depth that h_loop raised is lowered
    // here.
    if (L.repeat_depth > 0) --L.repeat_depth;
}

}  // namespace kvasm
