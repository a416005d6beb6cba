/*
 * Encodes the operands of one instruction into machine words. The entry point encode_operands
 * expects st.row and st.word to be set, picks an encoder from a table by the row's op_class and
 * the processor version, and lets it read tokens from ctx.scan. Encoders or their fields into
 * st.word, push further words to st.extra and report errors through ctx. Some settle on another
 * mnemonic after seeing the operands and pass the remaining tokens to hand_over, which reloads row
 * and word. Short or long forms follow sizes replayed from ctx.recorded, so these must be taken in
 * the order they were recorded.
 */
#include "asm/encoders.hpp"

#include <unordered_map>

#include "asm/context.hpp"
#include "asm/directives.hpp"
#include "asm/insn_messages.hpp"
#include "asm/symbols.hpp"

namespace kvasm {

namespace {

using Encoder = void (*)(AsmContext&, InsnState&);

Token& tok(AsmContext& ctx) { return ctx.scan.tok; }
void advance(AsmContext& ctx) { next_token(ctx); }
bool first_generation(const AsmContext& ctx) { return ctx.ver.code == 30; }
// Codes from 49 up differ from the lower ones in opcodes, in where register and shift fields sit,
// and in how a port operand is stored.
bool pipelined(const AsmContext& ctx) { return ctx.ver.code >= 49; }

bool at_star(AsmContext& ctx) {
    return tok(ctx).kind == Tok::Multiplicative && tok(ctx).op == OpMul;
}

void skip_hash(AsmContext& ctx) {
    if (tok(ctx).kind == Tok::Hash) advance(ctx);
}

// Stops in front of the comma or the end without consuming it, so the caller's own comma test
// still works after an error.
void skip_operand(AsmContext& ctx) {
    while (tok(ctx).kind != Tok::Comma && tok(ctx).kind != Tok::End) advance(ctx);
}

// The sign flag decides how the 32 bits are read: 0xFFFFFFFF is -1 with it and 4294967295 without
// it, which matters to the range checks.
std::int64_t signed_of(const ExprValue& v) {
    return v.sign ? static_cast<std::int32_t>(v.v32) : static_cast<std::int64_t>(v.v32);
}

bool relocatable(const ExprValue& v) { return !v.absolute() && !v.floating(); }

// Evaluates one integer operand; a failing one becomes an absolute 0.
bool evaluate(AsmContext& ctx, ExprValue& v) {
    // Nothing is consumed here, so an empty operand leaves its comma for the caller.
    if (tok(ctx).kind == Tok::End || tok(ctx).kind == Tok::Comma) {
        ctx.report(msg::OperandMissing);
        v = ExprValue{};
        v.value = wide_from_i64(0);
        return false;
    }
    // A floating result takes the failure path too: the value is dropped and the tokens up to the
    // next comma are skipped, so that later operands still parse.
    if (evaluate_expression(ctx, v, false, kModeInt) && !v.floating()) return true;
    v = ExprValue{};
    v.value = wide_from_i64(0);
    skip_operand(ctx);
    return false;
}

// The first operand noted wins. Later calls for the same instruction, also those after hand_over,
// leave st.operand as it is.
void note_first(InsnState& st, const ExprValue& v) {
    if (st.have_operand) return;
    st.operand = v;
    st.have_operand = true;
}

// A required ", operand".
bool need_comma(AsmContext& ctx) {
    if (tok(ctx).kind != Tok::Comma) {
        ctx.report(msg::OperandMissing);
        return false;
    }
    advance(ctx);
    if (tok(ctx).kind == Tok::End) {
        ctx.report(msg::OperandMissing);
        return false;
    }
    return true;
}

// Consumes the next recorded size. The position is shared through ctx, so one take too many or too
// few shifts the sizes of the instructions that follow. Running out is reported and yields 1, the
// short form.
std::int64_t take_size(AsmContext& ctx) {
    if (ctx.replay_pos >= ctx.recorded.size()) {
        ctx.report(msg::PassConflict);
        return 1;
    }
    return ctx.recorded[ctx.replay_pos++];
}

// Looks at the next size without consuming it, for encoders that hand over to another one before
// the size has been taken.
std::int64_t peek_size(AsmContext& ctx) {
    if (ctx.replay_pos >= ctx.recorded.size()) return 1;
    return ctx.recorded[ctx.replay_pos];
}

// An immediate field of `width` bits at bit 0.
std::uint16_t immediate(AsmContext& ctx, InsnState& st, std::uint16_t type, int width,
                        std::int64_t lo, std::int64_t hi) {
    skip_hash(ctx);
    ExprValue v;
    evaluate(ctx, v);
    note_first(st, v);
    // Width 8 gives 0xFF and width 13 gives 0x1FFF.
    std::uint32_t mask = (1u << width) - 1;
    // A relocatable value is not range checked, since its field gets a relocation; its low bits
    // are still placed in the word.
    if (relocatable(v)) {
        add_relocation(ctx, v, type, width, 0);
    } else {
        if (v.is_register) ctx.report(insn_msg::kRegisterToImmediate);
        std::int64_t n = signed_of(v);
        // Out of range is reported but still encoded by its low bits: with 8 bits, 256 gives 0.
        if (n < lo || n > hi) ctx.report(msg::ValueTruncatedWarning);
    }
    return static_cast<std::uint16_t>(wide_low32(v.value) & mask);
}

// A constant that must be absolute and inside [lo, hi]; else 0.
std::int64_t bounded(AsmContext& ctx, InsnState& st, std::int64_t lo, std::int64_t hi) {
    skip_hash(ctx);
    ExprValue v;
    // Failure returns 0 even when 0 lies outside [lo, hi]; callers with a lower bound of 1 can
    // therefore tell it from a good value.
    if (!evaluate(ctx, v)) return 0;
    note_first(st, v);
    if (!v.absolute()) {
        ctx.report(msg::InvalidExpression);
        return 0;
    }
    if (v.is_register) ctx.report(insn_msg::kRegisterToImmediate);
    std::int64_t n = signed_of(v);
    if (n < lo || n > hi) {
        ctx.report(msg::OutOfRange);
        return 0;
    }
    return n;
}

// Appends an operand as a word after the opcode word.
void extra_word(AsmContext& ctx, InsnState& st, ExprValue v) {
    if (v.absolute()) {
        std::int64_t n = signed_of(v);
        // The limits accept both the signed and the unsigned reading of 16 bits, so -1 and 65535
        // both pass. A value outside them is reported and the word is appended all the same.
        if (n < -32768 || n > 65535) ctx.report(msg::ValueTruncatedWarning);
        if (v.is_register) ctx.report(insn_msg::kRegisterToImmediate);
    }
    v.width = 16;
    // A word beyond kMaxExtraWords is dropped without a report.
    if (st.extra.size() < kMaxExtraWords) st.extra.push_back(std::move(v));
}

void extra_operand(AsmContext& ctx, InsnState& st) {
    skip_hash(ctx);
    ExprValue v;
    evaluate(ctx, v);
    // The operand has to be noted before the next line moves it away.
    note_first(st, v);
    extra_word(ctx, st, std::move(v));
}

ExprValue plain_word(std::uint16_t w) {
    ExprValue v;
    // The number goes into both value and v32, because signed_of reads v32 while the field masks
    // read value.
    v.value = wide_from_u32(w);
    v.v32 = w;
    return v;
}

// The memory operand: indirect bits or the direct address field.
int memory(AsmContext& ctx, InsnState& st) {
    ExprValue v;
    int bits = parse_memory_address(ctx, st, v);
    // Indirect forms have bit 0x80 set, so a nonzero result is enough to tell them from a direct
    // address.
    if (bits) {
        st.word = static_cast<std::uint16_t>(st.word | bits);
        return bits;
    }
    note_first(st, v);
    // Only the low 7 bits of a direct address fit in the opcode word: 0x0285 gives 0x05. later11
    // takes the bits above them from a relocatable address.
    st.word = static_cast<std::uint16_t>(st.word | (wide_low32(v.value) & 0x7F));
    if (relocatable(v)) add_relocation(ctx, v, 40, 7, 0);
    return 0;
}

// The next auxiliary register after an indirect operand.
int next_register(AsmContext& ctx, bool indirect) {
    if (!indirect) return 0;
    // Bit 0x08 has opposite meanings. For code 30 it says that no register follows, for later
    // codes that one does. Register 1 is thus 0x01 or 0x09, and a missing register 0x08 or 0.
    bool first = first_generation(ctx);
    if (tok(ctx).kind == Tok::Comma) {
        advance(ctx);
        if (tok(ctx).kind == Tok::End) {
            ctx.report(msg::OperandMissing);
            return 0;
        }
        int n = parse_register(ctx, 1);
        return first ? n : (n | 0x08);
    }
    return first ? 0x08 : 0;
}

// Result of parse_shift, which may find a register where the shift count would stand.
struct Shift {
    // Already shifted into place, ready to be or-ed into the opcode word.
    int field = 0;
    // Set when the operand was the next auxiliary register, so the caller must not look for
    // another one.
    bool took_register = false;
};

// A shift count of `bits` bits (3 or 4); a register symbol after an indirect
// operand is the next auxiliary register instead.
Shift parse_shift(AsmContext& ctx, InsnState& st, int bits, bool indirect, bool allow16) {
    Shift r;
    ExprValue v;
    if (!evaluate(ctx, v)) return r;
    if (!v.absolute()) {
        ctx.report(msg::AbsoluteRequired);
        return r;
    }
    std::int64_t n = signed_of(v);
    if (v.is_register) {
        if (!indirect) {
            ctx.report(insn_msg::kIllegalShift);
            return r;
        }
        if (ctx.ver.code == 70) n -= 16;
        r.took_register = true;
        // Same encoding as in next_register: register 2 becomes 0x02 for code 30 and 0x0A for
        // later codes.
        r.field = static_cast<int>(n & 7) | (first_generation(ctx) ? 0 : 0x08);
        return r;
    }
    if (bits == 4) {
        // With allow16 a count of 16 passes and becomes 0x1000, one bit above the 4-bit field.
        // later6 tests that bit to switch opcodes.
        std::int64_t hi = allow16 ? 16 : 15;
        if (n < 0 || n > hi) {
            ctx.report(insn_msg::kIllegalShift);
            n &= 15;
        }
        r.field = static_cast<int>(n << 8);
        return r;
    }
    // Code 40 takes the counts 0, 1 and 4. So does code 30, except for the row with column0
    // 0x5000, which takes just 0. A wrong count in these cases is reported and becomes 0.
    bool only014 = ctx.ver.code == 40 || (ctx.ver.code == 30 && st.row->column0 != 0x5000);
    if (ctx.ver.code == 30 && st.row->column0 == 0x5000) {
        if (n != 0) {
            ctx.report(insn_msg::kIllegalShift);
            n = 0;
        }
    } else if (only014) {
        if (n != 0 && n != 1 && n != 4) {
            ctx.report(insn_msg::kIllegalShift);
            n = 0;
        }
    } else if (n < 0 || n > 7) {
        ctx.report(insn_msg::kIllegalShift);
    }
    // In the 0 to 7 case a wrong count is cut down here after the report: 9 gives 1, or 0x100 in
    // the word.
    r.field = static_cast<int>((n & 7) << 8);
    return r;
}

// mem [, shift] [, ARn]: the fields or-ed into st.word.
void memory_and_shift(AsmContext& ctx, InsnState& st, int bits, bool allow16) {
    bool indirect = memory(ctx, st) != 0;
    if (tok(ctx).kind == Tok::Comma) {
        advance(ctx);
        if (tok(ctx).kind == Tok::End) {
            ctx.report(msg::OperandMissing);
            return;
        }
        Shift s = parse_shift(ctx, st, bits, indirect, allow16);
        st.word = static_cast<std::uint16_t>(st.word | s.field);
        // Going on to next_register would find no comma and, for code 30, or in 0x08, which would
        // cancel the register just parsed.
        if (s.took_register) return;
    }
    st.word = static_cast<std::uint16_t>(st.word | next_register(ctx, indirect));
}

// Reads a comma-separated list of condition names and merges their bits into st.word. A bad name
// is reported and the loop goes on, so one pass can report several errors.
void conditions(AsmContext& ctx, InsnState& st) {
    bool unconditional = false, test_group = false;
    for (int index = 0;; ++index) {
        if (tok(ctx).kind != Tok::Name) {
            ctx.report(tok(ctx).kind == Tok::End ? msg::OperandMissing : insn_msg::kInvalidCondition);
            skip_operand(ctx);
        } else {
            std::string name = upper_copy(tok(ctx).text);
            const ConditionRow* c = nullptr;
            for (const ConditionRow& r : kConditions)
                if (name == r.name) c = &r;
            bool unc = name == "UNC";
            // UNC counts only as the first entry, and nothing may follow it. Other conditions must
            // not share a low-four bit with what the word already has, and at most one may come
            // from the test group.
            if (c && unc && index == 0) {
                unconditional = true;
                st.word = static_cast<std::uint16_t>(st.word | 0x300);
                test_group = false;
            } else if (c && !unc && !unconditional && ((c->bits & 0xF) & (st.word & 0xF)) == 0 &&
                       (!c->test_group || !test_group)) {
                if (c->test_group) {
                    // Bits 8 and 9 are cleared first, because the test group's code replaces that
                    // field rather than adding to it.
                    st.word = static_cast<std::uint16_t>((st.word & 0xFCFF) | c->bits);
                    test_group = true;
                } else {
                    st.word = static_cast<std::uint16_t>(st.word | c->bits);
                }
            } else {
                ctx.report(insn_msg::kInvalidCondition);
            }
            advance(ctx);
        }
        if (tok(ctx).kind != Tok::Comma) return;
        advance(ctx);
        if (tok(ctx).kind == Tok::End) {
            ctx.report(msg::OperandMissing);
            return;
        }
    }
}

// Declared early because encoders call it while its body needs kEncoders, which in turn names the
// encoders.
void hand_over(AsmContext& ctx, InsnState& st, const char* name);

// ---- later generations ----

void later1(AsmContext& ctx, InsnState& st) {
    bool indirect = memory(ctx, st) != 0;
    st.word = static_cast<std::uint16_t>(st.word | next_register(ctx, indirect));
}

// Branch target, then optionally an indirect operand and a next register. The target goes to an
// extra word; the rest goes into the opcode word or, for conditional branches, into a separate
// word.
void later2(AsmContext& ctx, InsnState& st) {
    ExprValue target;
    evaluate(ctx, target);
    note_first(st, target);
    int bits = 0, ar = 0;
    bool indirect = false;
    if (tok(ctx).kind == Tok::Comma) {
        advance(ctx);
        if (tok(ctx).kind == Tok::End) {
            ctx.report(msg::OperandMissing);
        } else if (at_star(ctx)) {
            ExprValue unused;
            bits = parse_memory_address(ctx, st, unused);
            indirect = true;
            ar = next_register(ctx, true);
        } else {
            ar = parse_register(ctx, 1) | 0x08;
        }
    }
    std::uint16_t col = column_word(ctx, *st.row);
    // Without an indirect operand these opcodes get 0x10 added, so 0x7B80 becomes 0x7B90. Its low
    // byte 0x90 is what parse_memory_address returns for "*-".
    bool banz = pipelined(ctx) ? (col == 0x7B80 || col == 0x7F80) : col == 0xFB80;
    if (banz && !indirect) st.word = static_cast<std::uint16_t>(st.word | 0x10);
    bool conditional = pipelined(ctx) && (col & 0xF000) == 0xE000;
    // The indirect part of a conditional branch is not or-ed into the branch word but needs a word
    // of its own, 0x8B00 with the operand bits. That is done under the porting option; otherwise
    // it is an error.
    if (indirect && conditional) {
        if (ctx.opt.porting == 0) {
            ctx.report(insn_msg::kInvalidForVersion);
        } else {
            std::uint16_t mar = static_cast<std::uint16_t>(0x8B00 | bits | ar);
            // Forward means above the location counter as signed values: $-1
            // at the start of a section is backward.
            bool grow = relocatable(target) && target.relocs.empty() && ctx.uses_location &&
                        wide_cmp(target.value, wide_from_u32(ctx.cur().lc)) > 0;
            if (ctx.ver.code == 49) {
                // This form takes three words instead of two, so a forward target counted from the
                // location counter moves up by 1.
                if (grow) target.value = wide_add(target.value, wide_from_i64(1));
                // The branch word is saved because the new word takes its place in front.
                std::uint16_t branch = st.word;
                st.word = mar;
                extra_word(ctx, st, plain_word(branch));
                extra_word(ctx, st, std::move(target));
                st.note = kMarNote;
            } else {
                // Four words instead of two, so a forward target moves by 2. The branch gets bit
                // 0x1000, and the operand word comes after the target, followed by a plain 0x8B00.
                if (grow) target.value = wide_add(target.value, wide_from_i64(2));
                st.word = static_cast<std::uint16_t>(st.word | 0x1000);
                extra_word(ctx, st, std::move(target));
                extra_word(ctx, st, plain_word(mar));
                extra_word(ctx, st, plain_word(0x8B00));
                st.note = kDelayedNote;
            }
            // Leaves early because the operand bits are in their own word and must not reach the
            // branch word below.
            return;
        }
    }
    st.word = static_cast<std::uint16_t>(st.word | bits | ar);
    extra_word(ctx, st, std::move(target));
}

void later3(AsmContext& ctx, InsnState& st) { memory_and_shift(ctx, st, 3, false); }

void later4(AsmContext& ctx, InsnState& st) {
    bool indirect = memory(ctx, st) != 0;
    if (!need_comma(ctx)) return;
    // From code 49 up the port takes an extra word; before that it is a 4-bit field at bit 8.
    if (pipelined(ctx)) {
        ExprValue v;
        evaluate(ctx, v);
        if (v.is_register && v.reg_class != 1) {
            ctx.report(insn_msg::kInvalidRegister);
        } else if (v.is_register && ctx.ver.code == 70) {
            // Port symbols stand for 80-95 here; the port is their number.
            std::uint32_t port = v.v32 - 80;
            // Symbol value 83 becomes port 3. Both copies of the number are changed and the sign
            // flag is cleared, so the range check in extra_word sees the port.
            v.value = wide_from_u32(port);
            v.v32 = port;
            v.sign = false;
        }
        // A port symbol is legal here; with the flag left set, extra_word would report it as a
        // register used as an immediate.
        v.is_register = false;
        extra_word(ctx, st, std::move(v));
    } else {
        st.word = static_cast<std::uint16_t>(st.word | (parse_register(ctx, 0) << 8));
    }
    st.word = static_cast<std::uint16_t>(st.word | next_register(ctx, indirect));
}

void later5(AsmContext& ctx, InsnState& st) {
    int ar = parse_register(ctx, 1);
    if (!need_comma(ctx)) return;
    // LAR with an immediate is a different instruction. The register and comma are already
    // consumed, so the number travels in st.preset to an encoder that would otherwise parse it.
    if (tok(ctx).kind == Tok::Hash && std::string_view(st.row->name) == "LAR") {
        // The marker lets a preset register 0 be told from no preset at all.
        st.preset = ar | kPresetMarker;
        // A long size is consumed here. A short one stays unread for the encoder that receives the
        // short form.
        if (peek_size(ctx) == 2) {
            take_size(ctx);
            hand_over(ctx, st, "LRLK");
        } else {
            hand_over(ctx, st, "LARK");
        }
        return;
    }
    st.word = static_cast<std::uint16_t>(st.word | (ar << 8));
    later1(ctx, st);
}

void later6(AsmContext& ctx, InsnState& st) {
    // The base is set aside because bit 0x1000, which signals a shift of 16, may also belong to
    // the opcode itself, as in 0x1000 or 0x3000.
    std::uint16_t base = st.word;
    st.word = 0;
    memory_and_shift(ctx, st, 4, true);
    std::uint16_t fields = st.word;
    if (!(fields & 0x1000)) {
        st.word = static_cast<std::uint16_t>(base | fields);
        return;
    }
    // A shift of 16 has opcodes of its own, and only the low byte of the fields is kept. With base
    // 0x2000 and direct address 5 the fields are 0x1005, giving 0x6105 from code 49 up and 0x4005
    // below.
    std::uint16_t high = base;
    if (pipelined(ctx)) {
        if (base == 0x2000) high = 0x6100;
        else if (base == 0x1000) high = 0x6A00;
        else if (base == 0x3000) high = 0x6500;
    } else {
        if (base == 0x0000) high = 0x4800;
        else if (base == 0x2000) high = 0x4000;
        else if (base == 0x1000) high = 0x4400;
    }
    st.word = static_cast<std::uint16_t>(high | (fields & 0xFF));
}

// Takes the register from later5 if it left one, with the comma already consumed, or else parses
// both. ok turns false when the comma or what follows it is missing.
int preset_or_register(AsmContext& ctx, InsnState& st, bool& ok) {
    ok = true;
    if (st.preset & kPresetMarker) return st.preset & 7;
    int ar = parse_register(ctx, 1);
    ok = need_comma(ctx);
    return ar;
}

void later7(AsmContext& ctx, InsnState& st) {
    bool ok = true;
    int ar = preset_or_register(ctx, st, ok);
    if (!ok) return;
    if (take_size(ctx) == 2) {
        // The long form replaces the opcode and puts the constant in an extra word. Register 3
        // gives 0xBF0B from code 49 up and 0xD300 below.
        st.word = pipelined(ctx) ? static_cast<std::uint16_t>(0xBF08 | ar)
                                 : static_cast<std::uint16_t>(0xD000 | (ar << 8));
        extra_operand(ctx, st);
        return;
    }
    st.word = static_cast<std::uint16_t>(st.word | (ar << 8));
    st.word = static_cast<std::uint16_t>(st.word | immediate(ctx, st, 15, 8, 0, 255));
}

void later8(AsmContext& ctx, InsnState& st) {
    // The range covers the signed and unsigned readings of 13 bits, so -1 is accepted and becomes
    // 0x1FFF.
    st.word = static_cast<std::uint16_t>(st.word | immediate(ctx, st, 42, 13, -4096, 8191));
}

void later9(AsmContext& ctx, InsnState& st) {
    st.word = static_cast<std::uint16_t>(st.word | immediate(ctx, st, 15, 8, 0, 255));
}

void later10(AsmContext& ctx, InsnState& st) {
    st.word = static_cast<std::uint16_t>(st.word | parse_register(ctx, 1));
}

void later11(AsmContext& ctx, InsnState& st) {
    skip_hash(ctx);
    ExprValue v;
    evaluate(ctx, v);
    note_first(st, v);
    std::uint32_t field = 0;
    // An address gives its page, the bits above the 7 that memory() keeps: 0x0285 >> 7 is 5. With
    // relocs already attached the field stays 0 and only the relocation is added.
    if (relocatable(v) && v.relocs.empty()) {
        add_relocation(ctx, v, 41, 9, 0);
        field = (wide_low32(v.value) >> 7) & 0x1FF;
    } else if (relocatable(v)) {
        add_relocation(ctx, v, 41, 9, 0);
    } else {
        // An absolute value is the page number itself and is not shifted. 512 is reported and
        // becomes 0.
        std::int64_t n = signed_of(v);
        if (n < 0 || n > 511) ctx.report(msg::ValueOutOfRange);
        field = wide_low32(v.value) & 0x1FF;
    }
    st.word = static_cast<std::uint16_t>(st.word | field);
}

void later12(AsmContext& ctx, InsnState& st) {
    st.word = static_cast<std::uint16_t>(st.word | bounded(ctx, st, 0, 3));
}

void later13(AsmContext& ctx, InsnState& st) {
    if (pipelined(ctx)) ctx.report(insn_msg::kSerialPort);
    st.word = static_cast<std::uint16_t>(st.word | bounded(ctx, st, 0, 1));
}

void later14(AsmContext& ctx, InsnState& st) {
    bool indirect = memory(ctx, st) != 0;
    if (!need_comma(ctx)) return;
    ExprValue v;
    evaluate(ctx, v);
    std::int64_t n = signed_of(v);
    if (!v.absolute()) {
        ctx.report(msg::AbsoluteRequired);
        n = 0;
    } else if (n < 0 || n > 15) {
        ctx.report(msg::ValueTruncatedWarning);
    }
    // A constant above 15 was reported above and keeps its low 4 bits: 18 gives 2.
    st.word = static_cast<std::uint16_t>(st.word | ((n & 15) << 8));
    st.word = static_cast<std::uint16_t>(st.word | next_register(ctx, indirect));
}

void later15(AsmContext& ctx, InsnState& st) {
    bool ok = true;
    int ar = preset_or_register(ctx, st, ok);
    // The register sits in the low bits from code 49 up and at bit 8 before. It is merged even if
    // the comma turns out to be missing.
    st.word = static_cast<std::uint16_t>(st.word | (pipelined(ctx) ? ar : ar << 8));
    if (ok) extra_operand(ctx, st);
}

void later16(AsmContext& ctx, InsnState& st) {
    if (take_size(ctx) != 2) {
        later9(ctx, st);
        return;
    }
    // Pairs a short-form opcode with its long-form one; a word not listed keeps its value.
    struct Long { std::uint16_t from, to; };
    static constexpr Long kLong[] = {{0xCA00, 0xD001}, {0xCC00, 0xD002}, {0xCD00, 0xD003},
                                     {0xB800, 0xBF90}, {0xB900, 0xBF80}, {0xBA00, 0xBFA0}};
    for (const Long& l : kLong)
        if (st.word == l.from) {
            st.word = l.to;
            break;
        }
    extra_operand(ctx, st);
}

void later17(AsmContext& ctx, InsnState& st) {
    // The constant comes first in the source but ends up in the extra word, while the memory
    // operand parsed after it fills the opcode word.
    extra_operand(ctx, st);
    if (!need_comma(ctx)) return;
    later1(ctx, st);
}

void later18(AsmContext& ctx, InsnState& st) {
    extra_operand(ctx, st);
    if (tok(ctx).kind != Tok::Comma) return;
    advance(ctx);
    ExprValue v;
    if (!evaluate(ctx, v)) return;
    if (!v.absolute()) {
        ctx.report(msg::AbsoluteRequired);
        return;
    }
    std::int64_t n = signed_of(v);
    // A shift of 16 does not fit the 4-bit field, so it selects another opcode. Words without such
    // a partner report an illegal shift.
    if (n == 16) {
        switch (st.word) {
        case 0xBFB0: st.word = 0xBE81; break;
        case 0xBFC0: st.word = 0xBE82; break;
        case 0xBFD0: st.word = 0xBE83; break;
        default: ctx.report(insn_msg::kIllegalShift); break;
        }
        return;
    }
    if (n < 0 || n > 15) {
        ctx.report(insn_msg::kIllegalShift);
        n &= 15;
    }
    // A shift of 3 turns 0xBFB0 into 0xBFB3 from code 49 up; lower codes hold it at bit 8.
    st.word = static_cast<std::uint16_t>(st.word | (pipelined(ctx) ? n : n << 8));
}

void later19(AsmContext& ctx, InsnState& st) {
    int bits = 0x20;
    if (at_star(ctx)) {
        ExprValue unused;
        int b = parse_memory_address(ctx, st, unused);
        // From code 45 up the written operand replaces the default 0x20. Code 40 still parses it
        // but keeps 0x20 and adds the next register.
        if (ctx.ver.code >= 45) bits = b;
        bits |= next_register(ctx, true);
    }
    st.word = static_cast<std::uint16_t>(st.word | bits);
    // Under the porting option two words of 0x8B00 follow the instruction from code 49 up.
    if (pipelined(ctx) && ctx.opt.porting != 0) {
        extra_word(ctx, st, plain_word(0x8B00));
        extra_word(ctx, st, plain_word(0x8B00));
        st.note = kNormNote;
    }
}

void later20(AsmContext& ctx, InsnState& st) { later17(ctx, st); }

void later21(AsmContext& ctx, InsnState& st) {
    std::int64_t k = bounded(ctx, st, 1, 16);
    // 1 to 16 is stored less one to fit 4 bits, so 16 becomes 15. A 0 means bounded has already
    // reported an error.
    if (k) st.word = static_cast<std::uint16_t>(st.word | (k - 1));
}

void later22(AsmContext& ctx, InsnState& st) { extra_operand(ctx, st); }

void later23(AsmContext& ctx, InsnState& st) {
    memory(ctx, st);
    if (!need_comma(ctx)) return;
    extra_operand(ctx, st);
}

void later24(AsmContext& ctx, InsnState& st) {
    ExprValue target;
    evaluate(ctx, target);
    note_first(st, target);
    // The target is pushed before the list is read; the conditions go into st.word, so the two do
    // not disturb each other.
    extra_word(ctx, st, std::move(target));
    if (!need_comma(ctx)) return;
    conditions(ctx, st);
}

void later25(AsmContext& ctx, InsnState& st) {
    // 2 sets bit 0x1000, while 1 or a failed operand leaves the word as it is.
    if (bounded(ctx, st, 1, 2) == 2) st.word = static_cast<std::uint16_t>(st.word | 0x1000);
    if (!need_comma(ctx)) return;
    conditions(ctx, st);
}

void later26(AsmContext& ctx, InsnState& st) {
    if (tok(ctx).kind == Tok::End) {
        ctx.report(msg::OperandMissing);
        return;
    }
    conditions(ctx, st);
}

void later27(AsmContext& ctx, InsnState& st) {
    st.word = static_cast<std::uint16_t>(st.word | bounded(ctx, st, 0, 31));
}

void later28(AsmContext& ctx, InsnState& st) {
    // column2 serves here to recognise two opcodes, whatever column the current version uses.
    // Nothing is encoded; the encoder just reports where the instruction does not fit the version.
    bool hold = st.row->column2 == 0xBE48 || st.row->column2 == 0xBE49;
    if (ctx.ver.code == 49 && hold) ctx.report(msg::InvalidOpcode);
    else if (pipelined(ctx) && !hold) ctx.report(insn_msg::kSerialPort);
}

// For the classes that use this, st.word holds a row number in a form table instead of an opcode
// until hand_over loads the real one. A number past the end falls back to row 0.
const FormRow& form_of(const MnemonicRow& row, const FormRow* table, std::size_t n,
                       std::uint16_t col) {
    (void)row;
    return table[col < n ? col : 0];
}

void later29(AsmContext& ctx, InsnState& st) {
    const FormRow& f = form_of(*st.row, kForms29.data(), kForms29.size(), st.word);
    // Form 0 takes an operand without "#", form 1 a short and form 2 a long immediate.
    if (tok(ctx).kind != Tok::Hash) {
        hand_over(ctx, st, f.forms[0]);
    } else if (peek_size(ctx) == 2) {
        // As in later5, just the long case consumes the size, and the encoder of the short form
        // finds it unread.
        take_size(ctx);
        hand_over(ctx, st, f.forms[2]);
    } else {
        hand_over(ctx, st, f.forms[1]);
    }
}

void later30(AsmContext& ctx, InsnState& st) {
    const FormRow& f = form_of(*st.row, kForms30.data(), kForms30.size(), st.word);
    hand_over(ctx, st, f.forms[tok(ctx).kind == Tok::Hash ? 1 : 0]);
}

void later31(AsmContext& ctx, InsnState& st) {
    const FormRow& f = form_of(*st.row, kForms31.data(), kForms31.size(), st.word);
    hand_over(ctx, st, f.forms[tok(ctx).kind == Tok::Hash ? 1 : 0]);
}

void later32(AsmContext& ctx, InsnState& st) {
    const FormRow& f = form_of(*st.row, kForms32.data(), kForms32.size(), st.word);
    if (tok(ctx).kind != Tok::Hash) {
        hand_over(ctx, st, f.forms[0]);
        return;
    }
    // Unlike later29, the size is consumed for both immediate forms before handing over.
    hand_over(ctx, st, f.forms[take_size(ctx) == 2 ? 2 : 1]);
}

bool at_name(AsmContext& ctx, const char* name) {
    return tok(ctx).kind == Tok::Name && upper_copy(tok(ctx).text) == name;
}

void later33(AsmContext& ctx, InsnState& st) {
    // Row 0 must be remembered now, because st.word is cleared before this is needed.
    bool bldd = st.word == 0;
    const FormRow& f = form_of(*st.row, kForms33.data(), kForms33.size(), st.word);
    if (tok(ctx).kind == Tok::Hash) {
        hand_over(ctx, st, f.forms[0]);
        return;
    }
    if (!pipelined(ctx)) {
        ctx.report(insn_msg::kBadCombination);
        skip_operand(ctx);
        return;
    }
    if (at_name(ctx, "BMAR")) {
        if (ctx.ver.code == 49) ctx.report(insn_msg::kBadCombination);
        advance(ctx);
        if (!need_comma(ctx)) return;
        hand_over(ctx, st, f.forms[1]);
        return;
    }
    // The table row number has to go before address bits are or-ed in.
    st.word = 0;
    memory(ctx, st);
    if (!need_comma(ctx)) return;
    if (tok(ctx).kind == Tok::Hash) {
        if (!bldd) {
            ctx.report(msg::OperandMissing);
            skip_operand(ctx);
            return;
        }
        // Direct address 5 followed by #0x300 gives the words 0xA905 and 0x0300.
        st.word = static_cast<std::uint16_t>(st.word | 0xA900);
        extra_operand(ctx, st);
    } else if (at_name(ctx, "BMAR")) {
        if (ctx.ver.code != 70) ctx.report(insn_msg::kBadCombination);
        advance(ctx);
        st.word = static_cast<std::uint16_t>(st.word | 0xAD00);
    } else {
        ctx.report(insn_msg::kBadCombination);
        skip_operand(ctx);
    }
}

void later34(AsmContext& ctx, InsnState& st) {
    int bit = -1;
    if (tok(ctx).kind == Tok::Name) {
        std::string name = upper_copy(tok(ctx).text);
        // The position of a name in kStatusBits is its bit number. An unknown name leaves -1 and
        // is reported below.
        for (std::size_t i = 0; i < kStatusBits.size(); ++i)
            if (name == kStatusBits[i]) bit = static_cast<int>(i);
        advance(ctx);
    } else if (tok(ctx).kind == Tok::End) {
        ctx.report(msg::OperandMissing);
        return;
    } else {
        skip_operand(ctx);
    }
    if (bit < 0 || (bit == 4 && ctx.ver.code == 49)) {
        ctx.report(insn_msg::kInvalidControlBit);
        return;
    }
    // Neighbouring status bits are two codes apart, bit 3 adding 6. Both 2 * bit and 0x41C0 are
    // even, so the lowest bit of the row's word survives.
    st.word = static_cast<std::uint16_t>(st.word + 2 * bit - 0x41C0);
}

void later35(AsmContext& ctx, InsnState& st) {
    const FormRow& f = form_of(*st.row, kForms35.data(), kForms35.size(), st.word);
    std::int64_t n = 0;
    // A leading "#0" or "#1" picks the form and is consumed with its comma, so the next encoder
    // starts at its own first operand. Without it form 0 is used. A failed constant also gives 0,
    // which keeps the index in range.
    if (tok(ctx).kind == Tok::Hash) {
        n = bounded(ctx, st, 0, 1);
        if (!need_comma(ctx)) return;
    }
    hand_over(ctx, st, f.forms[n]);
}

// ---- first generation ----

void first2(AsmContext& ctx, InsnState& st) {
    ExprValue target;
    evaluate(ctx, target);
    note_first(st, target);
    if (target.absolute()) {
        std::int64_t n = signed_of(target);
        // Unless ver.exact is 36, an absolute target is held to 12 bits: 0x1234 is reported and
        // becomes 0x234. v32 is updated with value because extra_word checks v32.
        if (ctx.ver.exact != 36 && (n < 0 || n > 0xFFF)) {
            ctx.report(msg::ValueOutOfRange);
            target.value = wide_from_u32(static_cast<std::uint32_t>(n) & 0xFFF);
            target.v32 = wide_low32(target.value);
        }
    }
    extra_word(ctx, st, std::move(target));
}

void first4(AsmContext& ctx, InsnState& st) {
    bool indirect = memory(ctx, st) != 0;
    if (!need_comma(ctx)) return;
    st.word = static_cast<std::uint16_t>(st.word | (parse_register(ctx, 0) << 8));
    st.word = static_cast<std::uint16_t>(st.word | next_register(ctx, indirect));
}

void first5(AsmContext& ctx, InsnState& st) {
    int ar = parse_register(ctx, 1);
    if (!need_comma(ctx)) return;
    st.word = static_cast<std::uint16_t>(st.word | (ar << 8));
    later1(ctx, st);
}

void first6(AsmContext& ctx, InsnState& st) { memory_and_shift(ctx, st, 4, false); }

// The constant stays in the opcode word here, and unlike later7 no recorded size is consumed.
void first7(AsmContext& ctx, InsnState& st) {
    int ar = parse_register(ctx, 1);
    if (!need_comma(ctx)) return;
    st.word = static_cast<std::uint16_t>(st.word | (ar << 8));
    later9(ctx, st);
}

void first11(AsmContext& ctx, InsnState& st) {
    st.word = static_cast<std::uint16_t>(st.word | bounded(ctx, st, 0, 1));
}

void first35(AsmContext& ctx, InsnState& st) {
    bool indirect = memory(ctx, st) != 0;
    if (!indirect) return;
    // For code 30 this bit says that no next register follows. A further operand is therefore
    // refused and skipped.
    st.word = static_cast<std::uint16_t>(st.word | 0x08);
    if (tok(ctx).kind == Tok::Comma) {
        ctx.report(insn_msg::kInvalidForVersion);
        advance(ctx);
        skip_operand(ctx);
    }
}

// Encoders of one operand class for code 30 and for later codes. A null entry parses nothing and
// leaves the word alone.
struct EncoderRow {
    Encoder first;
    Encoder later;
};

// Indexed directly by op_class, so the order is fixed and op_class must lie between 0 and 35.
constexpr EncoderRow kEncoders[36] = {
    {nullptr, nullptr}, {later1, later1},   {first2, later2},   {later3, later3},
    {first4, later4},   {first5, later5},   {first6, later6},   {first7, later7},
    {later8, later8},   {nullptr, later9},  {later10, later10}, {first11, later11},
    {nullptr, later12}, {nullptr, later13}, {nullptr, later14}, {nullptr, later15},
    {later9, later16},  {nullptr, later17}, {nullptr, later18}, {nullptr, later19},
    {nullptr, later20}, {nullptr, later21}, {nullptr, later22}, {nullptr, later23},
    {nullptr, later24}, {nullptr, later25}, {nullptr, later26}, {nullptr, later27},
    {nullptr, later28}, {first6, later29},  {later1, later30},  {later1, later31},
    {later1, later32},  {nullptr, later33}, {nullptr, later34}, {first35, later35},
};

// Continues the current instruction as another mnemonic from the current token on. Row and word
// are replaced, while extra words, the noted operand and the preset stay. A null or unknown name
// changes nothing. It uses the later encoders, as its callers are all of that kind.
void hand_over(AsmContext& ctx, InsnState& st, const char* name) {
    const MnemonicRow* row = name ? find_mnemonic(name) : nullptr;
    if (!row) return;
    st.row = row;
    st.word = column_word(ctx, *row);
    Encoder e = kEncoders[row->op_class].later;
    if (e) e(ctx, st);
}

}  // namespace

const MnemonicRow* find_mnemonic(std::string_view name) {
    // Built once on the first call. The keys are views of the names in the table, the first row
    // wins for a repeated name, and the lookup is case-sensitive.
    static const std::unordered_map<std::string_view, const MnemonicRow*> index = [] {
        std::unordered_map<std::string_view, const MnemonicRow*> m;
        for (const MnemonicRow& r : kMnemonicTable) m.emplace(r.name, &r);
        return m;
    }();
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

std::uint16_t column_word(const AsmContext& ctx, const MnemonicRow& row) {
    switch (ctx.ver.column) {
    case 0: return row.column0;
    case 2: return row.column2;
    default: return row.column1;
    }
}

// st.row must not be null. Errors show up through ctx.report alone; an encoder that gives up
// leaves a partly filled word behind.
void encode_operands(AsmContext& ctx, InsnState& st) {
    const EncoderRow& e = kEncoders[st.row->op_class];
    Encoder f = first_generation(ctx) ? e.first : e.later;
    if (f) f(ctx, st);
}

// Returns 0 for a direct address, with its value in out, or the indirect bits with out untouched:
// "*" 0x80, "*-" 0x90, "*+" 0xA0, "*0-" 0xD0, "*0+" 0xE0, "*BR0-" 0xC0, "*BR0+" 0xF0. It merges
// nothing into st.word; that is left to the caller.
int parse_memory_address(AsmContext& ctx, InsnState& st, ExprValue& out) {
    if (!at_star(ctx)) {
        st.mode = kDirect;
        evaluate(ctx, out);
        if (out.is_register && out.reg_class == 0) st.register_as_address = true;
        return 0;
    }
    advance(ctx);
    // A reference to the live token, so its contents change with advance.
    Token& t = tok(ctx);
    int bits = 0x80;
    st.mode = kPlain;
    if (t.kind == Tok::Additive) {
        bits = t.op == OpAdd ? 0xA0 : 0x90;
        st.mode = t.op == OpAdd ? kPostInc : kPostDec;
        advance(ctx);
    } else if (t.kind == Tok::Comma || t.kind == Tok::End) {
        // "*" alone
    } else if ((t.kind == Tok::Number && wide_low32(t.value) == 0 && !t.character) ||
               (t.kind == Tok::Name && upper_copy(t.text) == "BR0")) {
        // Must be read before advance, which overwrites the token behind t.
        bool index = t.kind == Tok::Number;
        advance(ctx);
        if (tok(ctx).kind != Tok::Additive) {
            ctx.report(insn_msg::kBadIndirect);
            skip_operand(ctx);
            return bits;
        }
        bool up = tok(ctx).op == OpAdd;
        advance(ctx);
        if (index) {
            bits = up ? 0xE0 : 0xD0;
            st.mode = kIndex;
            if (ctx.ver.code == 30) ctx.report(insn_msg::kInvalidOperandValue);
        } else {
            bits = up ? 0xF0 : 0xC0;
            st.mode = kBitRev;
            if (ctx.ver.code < 45) ctx.report(insn_msg::kInvalidOperandValue);
        }
    } else {
        bool operand_like = t.kind == Tok::Number || t.kind == Tok::Name ||
                            t.kind == Tok::Additive || t.kind == Tok::Multiplicative;
        ctx.report(operand_like ? insn_msg::kBadIndirect : msg::CommaMissing);
        skip_operand(ctx);
    }
    // Whatever stands between the operand and the next comma is reported and dropped, so
    // next_register finds a comma or the end.
    if (tok(ctx).kind != Tok::Comma && tok(ctx).kind != Tok::End) {
        ctx.report(msg::CommaMissing);
        skip_operand(ctx);
    }
    return bits;
}

// Reads a register number: kind 1 for auxiliary registers, kind 0 for ports. A plain number is
// accepted as well as a symbol. Errors are reported and return 0, which looks the same as register
// 0.
int parse_register(AsmContext& ctx, int kind) {
    ExprValue v;
    if (!evaluate(ctx, v)) return 0;
    if (!v.absolute()) {
        ctx.report(insn_msg::kInvalidRegister);
        return 0;
    }
    std::int64_t n = signed_of(v);
    if (ctx.ver.code == 70 && v.is_register) {
        // For code 70 symbol values carry an offset that also separates the two kinds: 18 is
        // auxiliary register 2 and 83 is port 3. A symbol of the wrong class is refused; plain
        // numbers are not adjusted.
        if (v.reg_class == 0 && kind == 1) n -= 16;
        else if (v.reg_class == 1 && kind == 0) n -= 80;
        else {
            ctx.report(insn_msg::kInvalidRegister);
            return 0;
        }
    }
    int code = ctx.ver.code;
    // Highest number by version: auxiliary registers go to 1 for code 30, to 4 for code 40 and to
    // 7 otherwise; ports go to 7 for code 30 and to 15 otherwise.
    std::int64_t hi = kind == 1 ? (code == 30 ? 1 : code == 40 ? 4 : 7) : (code == 30 ? 7 : 15);
    if (n < 0 || n > hi) {
        ctx.report(insn_msg::kInvalidRegister);
        return 0;
    }
    return static_cast<int>(n);
}

}  // namespace kvasm
