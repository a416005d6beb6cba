/*
 * Turns an instruction statement into words over two passes. In pass 1 size_instruction decides
 * from the operands how many words to reserve, and assemble_instruction stores that size with the
 * number of recorded values and the porting switch. Pass 2 takes these plans in the same order,
 * encodes the operands, emits the words and writes the listing lines. Both passes must therefore
 * meet the same instructions in the same order, because a plan is found only by its position.
 */
#include "asm/instructions.hpp"

#include <algorithm>

#include "asm/directives.hpp"
#include "asm/encoders.hpp"
#include "asm/expr.hpp"
#include "asm/insn_messages.hpp"
#include "asm/pipeline.hpp"
#include "asm/symbol_ops.hpp"

namespace kvasm {

namespace {

Token& tok(AsmContext& ctx) { return ctx.scan.tok; }
void advance(AsmContext& ctx) { next_token(ctx); }

// Pass 1 passes over the operand; the names in it are references all the same.
void skip_operand(AsmContext& ctx) {
    while (tok(ctx).kind != Tok::Comma && tok(ctx).kind != Tok::End) {
        note_name(ctx);
        advance(ctx);
    }
}

// Skips the current operand and its comma; true when another follows.
bool skip_to_next(AsmContext& ctx) {
    // A comma with nothing after it counts as no further operand, so the result is false although
    // the comma has been consumed.
    skip_operand(ctx);
    if (tok(ctx).kind != Tok::Comma) return false;
    advance(ctx);
    return tok(ctx).kind != Tok::End;
}

// With ok false the other fields keep their defaults. That is the result for a missing operand, a
// failed evaluation and a floating value alike.
struct Probe {
    bool ok = false;
    bool known = false;
    bool absolute = false;
    std::int64_t value = 0;
};

// The value of the operand at the current token as pass 1 sees it.
Probe probe(AsmContext& ctx) {
    Probe p;
    if (tok(ctx).kind == Tok::Hash) advance(ctx);
    if (tok(ctx).kind == Tok::End || tok(ctx).kind == Tok::Comma) return p;
    ExprValue v;
    if (!evaluate_expression(ctx, v, false, kModeInt) || v.floating()) return p;
    p.ok = true;
    p.known = v.known;
    p.absolute = v.absolute();
    // The sign flag decides how the 32 bits widen: 0xFFFFFFFF becomes -1 when it is set and
    // 4294967295 when it is not, which matters to the range tests.
    p.value = v.sign ? static_cast<std::int32_t>(v.v32) : static_cast<std::int64_t>(v.v32);
    return p;
}

bool byte_range(const Probe& p) { return p.value >= 0 && p.value <= 255; }

// Sizes that hang on an operand's value go through replay_value, so they add to ctx.recorded in
// pass 1 and are counted in the instruction's plan.
int record(AsmContext& ctx, int size) {
    replay_value(ctx, size);
    return size;
}

}  // namespace

// The table index is entered as the code of the reserved word, and assemble_instruction uses it to
// find the row again.
void build_opcode_table(AsmContext& ctx) {
    for (std::size_t i = 0; i < kMnemonicTable.size(); ++i)
        ctx.reserved.enter(kMnemonicTable[i].name, kRwInstruction, static_cast<int>(i));
}

bool version_allows(const AsmContext& ctx, const MnemonicRow& row) {
    // This marker asks for an exact version. Other values of min_version are lower bounds on the
    // version code.
    if (row.min_version == kMinExact46) return ctx.ver.exact == 46;
    if (row.min_version > ctx.ver.code) return false;
    // Words these versions do not have.
    std::string_view name = row.name;
    if ((name == "SWI" || name == "TEST") && ctx.ver.code >= 49) return false;
    if (name == "RPTI" && ctx.ver.code == 30) return false;
    return true;
}

int size_instruction(AsmContext& ctx, const MnemonicRow& row) {
    int code = ctx.ver.code;
    bool pipelined = code >= 49;
    // Version 30 is settled by the class alone, without reading operands or recording a value.
    if (code == 30) return row.op_class == 2 ? 2 : 1;
    std::uint16_t col = column_word(ctx, row);
    switch (row.op_class) {
    case 2:
        // The tests run from left to right, and skip_to_next consumes tokens only once the earlier
        // ones hold. With porting on, a second operand that begins with * makes the branch 3 words
        // on 49 and 4 on later versions, instead of 2.
        if (pipelined && ctx.opt.porting != 0 && (col & 0xF000) == 0xE000 && skip_to_next(ctx) &&
            tok(ctx).kind == Tok::Multiplicative && tok(ctx).op == OpMul)
            return code == 49 ? 3 : 4;
        return 2;
    case 4: case 22:
        return pipelined ? 2 : 1;
    case 5:
        // Only LAR looks at its second operand. When that is an immediate, the current token is
        // the hash that the next case expects.
        if (std::string_view(row.name) != "LAR" || !skip_to_next(ctx) ||
            tok(ctx).kind != Tok::Hash)
            return 1;
        [[fallthrough]];
    case 29: {
        if (tok(ctx).kind != Tok::Hash) return 1;
        Probe p = probe(ctx);
        // The short form needs a value that is already known and absolute: 255 takes one word,
        // while 256 or a name not yet defined takes two. Version 40 and column word 1 of class 29
        // have no short form here.
        bool small = p.ok && p.known && p.absolute && byte_range(p) && code != 40 &&
                     !(row.op_class == 29 && col == 1);
        return record(ctx, small ? 1 : 2);
    }
    case 7:
    case 16: {
        if (row.op_class == 7 && !skip_to_next(ctx)) return record(ctx, 1);
        Probe p = probe(ctx);
        // The default is the reverse of the immediate case above: an operand with no known value
        // gets one word, and only a known value outside 0 to 255 gets two.
        return record(ctx, (!p.ok || !p.known || byte_range(p)) ? 1 : 2);
    }
    case 15: case 17: case 18: case 20: case 24:
        return 2;
    case 19:
        return pipelined && ctx.opt.porting != 0 ? 3 : 1;
    case 23:
        return code == 70 ? 2 : 1;
    case 30:
        return (code == 70 || col <= 2) && tok(ctx).kind == Tok::Hash ? 2 : 1;
    case 31: {
        if (col != 0 || tok(ctx).kind != Tok::Hash) return 1;
        Probe p = probe(ctx);
        return record(ctx, (p.ok && p.known && !byte_range(p)) ? 2 : 1);
    }
    case 32: {
        if (tok(ctx).kind != Tok::Hash) return 1;
        // One word is recorded here without evaluating the operand; only version 70 chooses
        // between two forms.
        if (code != 70) return record(ctx, 1);
        Probe p = probe(ctx);
        bool rpt = col == 1;
        // Column word 1 allows 0 to 255, the others a signed 13-bit range. So 4095 fits in one
        // word and 4096 needs two, as does any value not yet known.
        bool small = p.ok && p.known && p.absolute &&
                     (rpt ? byte_range(p) : (p.value >= -4096 && p.value <= 4095));
        return record(ctx, small ? 1 : 2);
    }
    case 33:
        if (tok(ctx).kind == Tok::Hash) return 2;
        // mem, #addr exists only where the encoder takes it (49, 70).
        if (col == 0 && pipelined && skip_to_next(ctx) && tok(ctx).kind == Tok::Hash) return 2;
        return 1;
    default:
        return 1;
    }
}


bool assemble_instruction(AsmContext& ctx, const ReservedEntry& mnemonic) {
    // Refused before any state changes, so the caller still has the mnemonic as its current token.
    if (mnemonic.code < 0 || static_cast<std::size_t>(mnemonic.code) >= kMnemonicTable.size())
        return false;
    const MnemonicRow& row = kMnemonicTable[static_cast<std::size_t>(mnemonic.code)];
    complete_partial(ctx);
    define_label(ctx);
    ctx.instruction_assembled = true;
    advance(ctx);
    bool allowed = version_allows(ctx, row);
    // The first instruction of a pass restarts the position. The sizes are cleared in pass 1 only,
    // since pass 2 reads them.
    if (ctx.insn_pass != ctx.pass) {
        ctx.insn_pass = ctx.pass;
        ctx.insn_pos = 0;
        if (ctx.pass == 1) ctx.insn_sizes.clear();
    }
    if (ctx.pass == 1) {
        std::size_t before = ctx.recorded.size();
        // A mnemonic the version lacks takes one word, which matches pass 2, where only the opcode
        // word is emitted for it.
        int size = allowed ? size_instruction(ctx, row) : 1;
        // Whatever sizing left unread is read in pass 2: its names are used.
        while (tok(ctx).kind != Tok::End) {
            note_name(ctx);
            advance(ctx);
        }
        ctx.insn_sizes.push_back({static_cast<std::uint8_t>(size),
                                  static_cast<std::uint8_t>(ctx.recorded.size() - before),
                                  static_cast<std::uint8_t>(ctx.opt.porting)});
        // The zero words only hold the place, so that later addresses in pass 1 come out as they
        // will in pass 2.
        for (int i = 0; i < size; ++i) emit_word(ctx, 0);
        return true;
    }
    AsmContext::InsnPlan plan;
    // If pass 1 left no entry for this position, plan keeps its default contents.
    if (ctx.insn_pos < ctx.insn_sizes.size()) plan = ctx.insn_sizes[ctx.insn_pos];
    ++ctx.insn_pos;
    std::size_t planned = plan.size;
    std::size_t replay_start = ctx.replay_pos;

    // The porting switch as pass 1 saw it (.port may come later).
    int porting = ctx.opt.porting;
    if (plan.size) ctx.opt.porting = plan.porting;
    InsnState st;
    st.row = &row;
    st.word = column_word(ctx, row);
    if (!allowed) {
        ctx.report(insn_msg::kOpcodeForVersion);
        while (tok(ctx).kind != Tok::End) advance(ctx);
    } else {
        encode_operands(ctx, st);
        if (tok(ctx).kind != Tok::End) {
            ctx.report(msg::TrailingOperands);
            while (tok(ctx).kind != Tok::End) advance(ctx);
        }
    }

    // Whatever the operands were, the recorded values of this instruction
    // are used up, and a line in error keeps the size pass 1 gave it.
    ctx.replay_pos = std::min(replay_start + plan.records, ctx.recorded.size());
    // A nonzero high byte marks an error: 0x0908 counts as one, while 0x0015 does not and leaves
    // the size alone.
    bool in_error = ctx.messages.pending() && (ctx.messages.pending_code() >> 8) != 0;
    if (in_error && planned > 0) {
        // One planned word is the opcode, the rest are extras. A plan of 2 with no extra encoded
        // is filled with one zero word, and surplus extras are dropped, so the labels that follow
        // stay at their pass 1 addresses.
        if (st.extra.size() > planned - 1) st.extra.resize(planned - 1);
        while (st.extra.size() < planned - 1) st.extra.push_back(ExprValue{});
    }

    // Read before emit_word, because the listing needs the address of the first word.
    std::uint32_t address = ctx.cur().lc;
    emit_word(ctx, st.word);
    for (const ExprValue& v : st.extra) emit_value(ctx, v);
    if (allowed) check_pipeline(ctx, st, row.op_class);
    ctx.opt.porting = porting;

    Listing& l = ctx.listing;
    char mark = st.have_operand ? relocation_mark(st.operand) : ' ';
    l.format_line(kListWord, true, address, st.word, mark, ctx.line);
    for (std::size_t i = 0; i < st.extra.size(); ++i) {
        const ExprValue& v = st.extra[i];
        // The words after the opcode follow its address: at 0x100 with two extras they are listed
        // at 0x101 and 0x102. The row st.note picks their text.
        l.format_line(kListGenerated, false, address + 1 + static_cast<std::uint32_t>(i),
                      wide_low32(v.value), relocation_mark(v), insn_msg::kExpansionNotes[st.note][i]);
    }
    return true;
}

}  // namespace kvasm
