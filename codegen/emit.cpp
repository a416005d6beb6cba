// The tagged-line writer, the internal-error reporter and the core emitters:
// constants into ACC, constant adds, register steps, ARP changes, AR2
// pointing and address loads.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "codegen/core.hpp"
#include "codegen/operator_table.hpp"

namespace kv::codegen {

namespace {

// Control does not come back from here: the exception unwinds to whoever ends the run. `err` is a
// parameter so that the caller reads errno straight after the failed write.
[[noreturn]] void write_failed(EmitContext&, const std::string& name, int err) {
    std::printf("\n>> Cannot write file : %s (%s), Aborting\n", name.c_str(), std::strerror(err));
    throw FinishRun{true, 1, false};
}

}  // namespace

// Formats into a fixed buffer first and turns to the heap only for longer results. A formatting
// error gives an empty string.
std::string strf(const char* format, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
    // A 300-character result needs 301 bytes here, since vsnprintf also writes a terminating null;
    // the resize below drops it again. The argument list must be started anew because the first
    // pass consumed it.
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    va_start(ap, format);
    std::vsnprintf(s.data(), s.size(), format, ap);
    va_end(ap);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

namespace {

// Emitters call this themselves because write_tagged recognises only text starting with a tab or
// "K" as code; instructions tagged "U", "T", "W" or "M" would otherwise leave the label run open.
void code_written(EmitContext& ctx) {
    if (ctx.labels) ctx.labels->code_written();
}

// A line of the emitters: into the temporary file, or into the window when
// the post-pass asks for it.
void line(EmitContext& ctx, PostPass* pass, const std::string& text) {
    if (pass)
        pass->post_line(text);
    else
        write_tagged(ctx, text);
}

}  // namespace

void write_tagged(EmitContext& ctx, std::string_view text) {
    if (!ctx.tmp) return;
    if (std::fwrite(text.data(), 1, text.size(), ctx.tmp) != text.size())
        write_failed(ctx, ctx.tmp_name, errno);
    // `tmp_text` mirrors what has gone into the temporary file, so both must grow together and
    // only after a complete write.
    ctx.tmp_text.append(text);
    // An instruction ends the run of labels defined with no code between
    // them: a label before it may no longer be merged into a later jump's
    // target.
    if (ctx.labels && !text.empty() && (text[0] == '\t' || text[0] == 'K')) ctx.labels->code_written();
}

// Text is only collected here; it reaches the output file in flush_output, which needs whole lines
// to decide on the ".globl" declarations.
void write_output(EmitContext& ctx, std::string_view text) {
    if (!ctx.out) return;
    ctx.out_text.append(text);
}

namespace {

// The name of a ".globl" line written for an external reference, or empty.
std::string_view extref_globl(const EmitContext& ctx, std::string_view line) {
    // The match is exact, tabs included, so a declaration spaced in another way is left alone. The
    // returned name is a view into `line` and lives no longer than that text.
    constexpr std::string_view head = "\t.globl\t";
    if (line.substr(0, head.size()) != head) return {};
    std::string_view name = line.substr(head.size());
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.remove_suffix(1);
    if (!ctx.extref_globls.count(std::string(name))) return {};
    return name;
}

}  // namespace

void flush_output(EmitContext& ctx) {
    if (!ctx.out) return;
    // The pending text is taken over and the buffer emptied, so a later flush writes only what was
    // added since. Names are therefore matched within one flush: a declaration is kept only if a
    // use stands in the same text.
    std::string text = std::move(ctx.out_text);
    ctx.out_text.clear();
    if (!ctx.extref_globls.empty()) {
        // An external reference is declared ".globl" only when the code or
        // data names it: a call dropped as unreachable leaves its function
        // unnamed, and the assembler refuses a ".globl" name that is neither
        // defined nor used.
        std::unordered_set<std::string> named;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            std::string_view line(text.data() + at, end - at);
            at = end;
            // Comment lines do not count as uses, and neither do the declarations themselves, or
            // each name would be justified by its own ".globl" line.
            if (line.empty() || line[0] == '*' || line[0] == ';' || !extref_globl(ctx, line).empty()) continue;
            for (std::size_t i = 0; i < line.size();) {
                if (!is_symbol_char(line[i])) {
                    ++i;
                    continue;
                }
                // Whole runs of symbol characters are compared, so a declared `ab` is not taken as
                // used where only `abc` appears.
                std::size_t j = i;
                while (j < line.size() && is_symbol_char(line[j])) ++j;
                std::string word(line.substr(i, j - i));
                if (ctx.extref_globls.count(word)) named.insert(std::move(word));
                i = j;
            }
        }
        std::string kept;
        kept.reserve(text.size());
        at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            std::string_view line(text.data() + at, end - at);
            at = end;
            std::string_view name = extref_globl(ctx, line);
            // Second pass: only declarations of unnamed external references are left out; all
            // other lines are copied in their old order.
            if (!name.empty() && !named.count(std::string(name))) continue;
            kept.append(line);
        }
        text = std::move(kept);
    }
    if (std::fwrite(text.data(), 1, text.size(), ctx.out) != text.size()) write_failed(ctx, ctx.out_name, errno);
}

void compiler_error(EmitContext& ctx, const std::string& message, bool fatal) {
    // A line number is given only inside a function body; elsewhere the source name has to do.
    if (ctx.fn.symbol == nullptr || ctx.depth == 0)
        std::printf(">> %s: COMPILER ERROR: %s\n", ctx.source_name.c_str(), message.c_str());
    else
        std::printf(">> %s, line %ld: COMPILER ERROR: %s\n", ctx.source_name.c_str(),
                    ctx.current_line, message.c_str());
    // During the post-pass the message goes to standard output alone and the temporary file is
    // left as it is.
    if (ctx.tmp && !ctx.in_post_pass) write_tagged(ctx, "K*>> COMPILER ERROR: " + message + "\n");
    ++ctx.errors;
    if (fatal) throw FinishRun{true, 1, true};
}

void traversal_error(EmitContext& ctx, const GenNode* n) {
    compiler_error(ctx, strf("error traversing tree, node %s, %d\n", std::string(operator_name(n->op)).c_str(), n->op));
}

// Keeps `op_class` in step with the operator; assigning `op` alone leaves the class of the
// previous operator in place.
void set_op(GenNode* n, int op) {
    n->op = op;
    n->op_class = operator_row(op).op_class;
}

SignificantBits significant_bits(std::int32_t value) {
    if (value == 0) return {0, false};
    // 32768 and -32768 are reported as long, which steers them away from the one-instruction
    // forms: loading 32768 becomes LALK 1,15.
    if (value == 0x8000) return {16, true};
    if (value == -32768) return {16, true};
    bool negative = value < 0;
    std::uint32_t v = static_cast<std::uint32_t>(value);
    std::uint32_t sign = negative ? 1u : 0u;
    int bits = 0;
    // Finds the highest bit that differs from the sign bit: 5 and -5 both give 3, while -1 has no
    // such bit and gives 0. In the result, `is_long` is then simply true for negative values.
    for (int b = 30; b >= 0; --b) {
        if (((v >> b) & 1u) != sign) {
            bits = b + 1;
            break;
        }
    }
    return {bits, negative};
}

void sign_mode(EmitContext& ctx, bool on) {
    write_tagged(ctx, on ? "G1\n" : "G0\n");
    ctx.tracked.sign = on ? 1 : 0;
    if (ctx.labels) ctx.labels->note_sign(ctx.tracked.sign);
}

// The lines of a constant load. With `wide`, an immediate whose bit 15 is set
// (the long forms sign-extend it under SXM) is preceded by the sign mode the
// value needs.
void load_constant_lines(EmitContext& ctx, std::int32_t value, bool wide, PostPass* pass) {
    SignificantBits sb = significant_bits(value);
    std::vector<std::string> lines;
    bool high_bit = false;  // a 16-bit immediate with bit 15 set
    // One instruction covers -32767 to 65535 except 32768. So 40000 passes with 16 bits and not
    // long, but -40000 goes to the split forms below.
    if (sb.bits <= 15 || (sb.bits == 16 && !sb.is_long)) {
        lines.push_back(strf("\tLACK\t%ld\n", static_cast<long>(value)));
        high_bit = (value < 0 || value > 32767);
    } else if (sb.bits > 30 && sb.is_long) {
        // Values below -2^30 do not fit a signed 16-bit immediate shifted by 15. The upper half is
        // loaded at shift 15 and doubled by SFL: -2000000000 gives LALK -30518,15, SFL and ORK
        // 27648.
        long high = static_cast<long>(value >> 16);
        lines.push_back(strf("\tLALK\t%ld,15\n", high));
        lines.push_back("\tSFL\n");
        if ((value & 0xFFFF) != 0) lines.push_back(strf("\tORK\t%ld\n", static_cast<long>(value & 0xFFFF)));
        high_bit = (high & 0x8000) != 0 || high < 0;
    } else {
        // The value is split at bit 15: 100000 gives LALK 3,15 and ORK 1696, and the ORK is
        // dropped when the low 15 bits are zero.
        long high = static_cast<long>((static_cast<std::uint32_t>(value) >> 15) & 0xFFFF);
        lines.push_back(strf("\tLALK\t%ld,15\n", high));
        if ((value & 0x7FFF) != 0) lines.push_back(strf("\tORK\t%ld\n", static_cast<long>(value & 0x7FFF)));
        high_bit = (high & 0x8000) != 0;
    }
    if (wide && high_bit) {
        // The mode line goes in front of the load it governs and is inserted before the "Z" count
        // is taken, so it is counted too. Lines for the post-pass leave the tracked sign mode
        // unchanged.
        lines.insert(lines.begin(), value < 0 ? "G1\n" : "G0\n");
        if (!pass) {
            ctx.tracked.sign = value < 0 ? 1 : 0;
            if (ctx.labels) ctx.labels->note_sign(ctx.tracked.sign);
        }
    }
    if (!pass) line(ctx, nullptr, strf("Z%zu\n", lines.size()));
    for (const auto& l : lines) line(ctx, pass, l);
    code_written(ctx);
}

// The accumulator's old contents are gone once a constant is loaded: what
// the tracker knew of it is forgotten (the caller records the constant).
void load_constant(EmitContext& ctx, std::int32_t value, bool wide) {
    load_constant_lines(ctx, value, wide, nullptr);
    ctx.regs[kAccRow].contents.clear();
}

namespace {

void add_or_subtract(EmitContext& ctx, std::int32_t v, bool wide, bool add) {
    if (v == 0) return;
    SignificantBits sb = significant_bits(v);
    const char* small = add ? "ADDK" : "SUBK";
    if (sb.bits <= 15 || (sb.bits == 16 && !sb.is_long)) {
        bool high_bit = v < 0 ? (-static_cast<long>(v)) > 32767 : v > 32767;
        // With sign extension on, an immediate such as 40000 would be taken as negative, so the
        // mode is switched off first.
        if (wide && high_bit) sign_mode(ctx, false);
        if (v > 0)
            write_tagged(ctx, strf("\t%s\t%ld\n", small, static_cast<long>(v)));
        else
            write_tagged(ctx, strf("\t%s\t%ld\n", add ? "SUBK" : "ADDK", -static_cast<long>(v)));
    } else {
        // Adding -40000 gives ADDK 25536 and ADLK 65534,15, which together make 2^31 - 40000; the
        // 08000h added to the high half below supplies the other 2^31, and the sum wraps to
        // -40000.
        std::uint32_t u = static_cast<std::uint32_t>(v);
        long low = static_cast<long>(u & 0x7FFF);
        long high = static_cast<long>((u >> 15) & 0xFFFF);
        if (low != 0) write_tagged(ctx, strf("\t%s\t%ld\n", small, low));
        if (high != 0) {
            if (wide && (high & 0x8000)) sign_mode(ctx, false);
            write_tagged(ctx, strf("\t%s\t%ld,15\n", add ? "ADLK" : "SBLK", high));
        }
        if (v < 0) {
            // The two additions above gave bits 0-30; the sign bit of every
            // negative value goes to the high half as 08000h through TMP.
            const char* high_op = add ? "ADDH" : "SUBH";
            if (ctx.facts->immediate_store) {
                // With ARP at 0 the operand `*` is the word AR0 points at, which serves as TMP for
                // the store and for the ADDH or SUBH that follows.
                set_arp(ctx, 0);
                write_tagged(ctx, "U\tSPLK\t#08000h,*\n");
            } else {
                int r = alloc_ar(ctx, kKindExpression, -1);
                if (r < 0) r = 3;
                write_tagged(ctx, strf("K%d\tLARK\tAR%d,08000h\n", r, r));
                set_arp(ctx, 0);
                write_tagged(ctx, strf("W%d\tSAR\tAR%d,*\n", r, r));
                release_ar(ctx, r);
            }
            write_tagged(ctx, strf("U\t%s\t*\n", high_op));
        }
    }
    code_written(ctx);
}

}  // namespace

// Neither wrapper touches the tracked contents of ACC, unlike load_constant; shift_acc_contents is
// there to record such a change.
void add_constant(EmitContext& ctx, std::int32_t v, bool wide) { add_or_subtract(ctx, v, wide, true); }
void subtract_constant(EmitContext& ctx, std::int32_t v, bool wide) { add_or_subtract(ctx, v, wide, false); }

void adjust_register(EmitContext& ctx, long n, int r) {
    if (n == 0) return;
    // Two negative values of `r` mean the accumulator: -1 adds `n` as it is, -2 adds it shifted
    // left by 15.
    if (r == -1) {
        write_tagged(ctx, n > 0 ? strf("\tADDK\t%ld\n", n) : strf("\tSUBK\t%ld\n", -n));
        code_written(ctx);
        return;
    }
    if (r == -2) {
        write_tagged(ctx, strf("\tADLK\t%ld,15\n", n));
        code_written(ctx);
        return;
    }
    // AR1 is the software stack pointer, so the recorded push depth must follow each of its steps.
    if (r == 1) ctx.fn.push_depth += static_cast<int>(n);
    long mag = n < 0 ? -n : n;
    // AR1 itself never goes through AR0: AR0 is saved in the word above
    // AR1's, since AR1's own word may hold an operand just popped for the
    // next instruction.
    if (mag > 1275 && r != 1) {
        set_arp(ctx, 1);
        write_tagged(ctx, "U\tMAR\t*+\n");
        write_tagged(ctx, "W0\tSAR\tAR0,*\n");
        set_arp(ctx, r);
        write_tagged(ctx, strf("K0\tLRLK\tAR0,%ld\n", n));
        write_tagged(ctx, "U\tMAR\t*0+\n");
        set_arp(ctx, 1);
        write_tagged(ctx, "U\tLAR\tAR0,*-\n");
    } else {
        set_arp(ctx, r);
        const char* ins = n > 0 ? "ADRK" : "SBRK";
        // Subtracting 1 first keeps the rest between 1 and 255: 600 gives two steps of 255 and one
        // of 90, and 255 gives a single step.
        long k = (mag - 1) / 255;
        for (long i = 0; i < k; ++i) write_tagged(ctx, strf("T%d\t%s\t255\n", r, ins));
        long rest = mag - 255 * k;
        if (rest == 1)
            write_tagged(ctx, strf("M\t%s\t1\n", ins));
        else
            write_tagged(ctx, strf("T%d\t%s\t%ld\n", r, ins, rest));
    }
    // A tracked value of 0 means that AR2's position is unknown, so there is nothing to move
    // along.
    if (r == 2 && ctx.tracked.ar2 != 0) ctx.tracked.ar2 += static_cast<int>(n);
    code_written(ctx);
}

void set_arp(EmitContext& ctx, int r) {
    // Noted even when ARP is already 0 and no line is written, since the function relies on AR0
    // either way.
    if (r == 0) ctx.fn.ar0_used = true;
    if (ctx.tracked.arp != r) {
        write_tagged(ctx, strf("R%c\n", '0' + r));
        ctx.tracked.arp = r;
    }
    if (ctx.labels) ctx.labels->note_arp(r);
}

void point_ar2_lines(EmitContext& ctx, int from, int offset, PostPass* pass) {
    long d = static_cast<long>(offset) - from;
    // `from` of 0 means AR2's position is unknown and forces the full load at the end, even when
    // the target is 0 too.
    if (from != 0 && d == 0) return;
    int fn = ctx.fn.number;
    // A distance up to 510 takes at most two steps: 300 becomes 255 and 45. The number on the "Q"
    // line is the count of instructions that follow.
    if (from != 0 && (d < 0 ? -d : d) < 511) {
        long mag = d < 0 ? -d : d;
        const char* ins = d > 0 ? "ADRK" : "SBRK";
        if (!pass) line(ctx, nullptr, strf("Q\t%d\t%d\n", offset, mag > 255 ? 2 : 1));
        if (mag > 255) {
            line(ctx, pass, strf("T2\t%s\t255\n", ins));
            mag -= 255;
        }
        // Negative offsets are relative to the LF symbol, so crossing zero must bring it in: from
        // 5 to -3 is SBRK 8-LF, which lands on LF-3, and the way back is ADRK 8-LF.
        bool crosses = (offset < 0) != (from < 0);
        if (crosses)
            line(ctx, pass, strf("T2\t%s\t%ld-LF%d\n", ins, mag, fn));
        else if (mag == 1)
            line(ctx, pass, strf("M\t%s\t1\n", ins));
        else
            line(ctx, pass, strf("T2\t%s\t%ld\n", ins, mag));
    } else {
        if (!pass) line(ctx, nullptr, strf("Q\t%d\t2\n", offset));
        if (offset < 0)
            line(ctx, pass, strf("K2\tLARK\tAR2,%d+LF%d\n", offset, fn));
        else
            line(ctx, pass, strf("K2\tLARK\tAR2,%d\n", offset));
        // Adds AR0 to the offset just loaded; it acts on the register ARP selects, so ARP must
        // already be 2, as point_ar2 ensures.
        line(ctx, pass, "U\tMAR\t*0+\n");
    }
    if (ctx.fn.summary) ctx.fn.summary->uses_ar2 = true;
}

void point_ar2(EmitContext& ctx, int offset) {
    set_arp(ctx, 2);
    // The old position is passed in before the tracker is updated, because the lines are worked
    // out from the difference.
    point_ar2_lines(ctx, ctx.tracked.ar2, offset, nullptr);
    ctx.tracked.ar2 = offset;
    if (ctx.labels) ctx.labels->note_ar2(offset);
    code_written(ctx);
}

void load_address(EmitContext& ctx, GenNode* node, int r, int preferred) {
    if (r == -1) {
        r = alloc_ar(ctx, kKindExpression, preferred);
        node->ar = r;
    }
    // No register could be had: the node keeps its operator and offset, so the caller can tell
    // that no address was loaded.
    if (r < 0) return;
    long offset = node->symbol ? node->symbol->offset + node->offset : node->offset;
    set_arp(ctx, r);
    // AR2 goes through point_ar2 so that its tracked position stays right and a short step can
    // replace the full load.
    if (r == 2) {
        point_ar2(ctx, static_cast<int>(offset));
    } else {
        bool param = node->symbol && node->symbol->storage_class == icode::C_ARG;
        std::string s = strf("K%d\tLARK\tAR%d,%ld", r, r, offset);
        if (param) s += strf("+LF%d", ctx.fn.number);
        s += "\nU\tMAR\t*0+\n";
        write_tagged(ctx, s);
        code_written(ctx);
    }
    // The offset is already part of the loaded address; leaving it in the node would add it a
    // second time.
    node->offset = 0;
    node->op = op::ARX;
}

// Returns true only if the value was masked; a null node or one in another state is left
// untouched.
bool mask_acc(EmitContext& ctx, GenNode* node, bool marked) {
    if (!node) return false;
    if (node->op == op::ACC) {
        write_tagged(ctx, "\tANDK\t0FFFFh\n");
        node->op = op::ACCL;
        node->op_class = operator_row(op::ACCL).op_class;
    } else if (node->op == op::ACCH) {
        write_tagged(ctx, "\tANDK\t0FFFFh,15\n");
        bool is_signed = false;
        if (node->type <= icode::kBasicMask) {
            int b = icode::basic_type(node->type);
            is_signed = (b >= icode::T_SCHAR && b <= icode::T_LONG) || b == icode::T_ENUM;
        }
        // The mask keeps bits 15 to 30, and SFL moves them up to 16 to 31, so that the value's top
        // bit becomes the accumulator's sign bit.
        if (marked && is_signed) write_tagged(ctx, "\tSFL\n");
    } else {
        return false;
    }
    code_written(ctx);
    ctx.regs[kAccRow].contents.clear();
    return true;
}

void acc_to_accb(EmitContext& ctx, GenNode* node) {
    // The move needs a free ACCB, a target that has one, and a node whose value is in the low
    // accumulator.
    if (ctx.accb_owner || !ctx.facts->accb || node->op != op::ACCL) {
        compiler_error(ctx, "trouble in acc_to_accb");
        return;
    }
    // The pending offset is added while the value is still in ACC, so ACCB receives the finished
    // value.
    add_constant(ctx, static_cast<std::int32_t>(node->offset), true);
    node->offset = 0;
    write_tagged(ctx, "\tSACB\n");
    code_written(ctx);
    node->op = op::ACCB;
    ctx.accb_owner = node;
    if (ctx.acc_owner == node) ctx.acc_owner = nullptr;
}

void accb_to_acc(EmitContext& ctx, GenNode* node, bool forced) {
    // Another owner's value is about to be overwritten. With `forced` that is accepted silently,
    // otherwise it is reported; if control returns, the old owner is dropped.
    if (ctx.acc_owner && ctx.acc_owner != node) {
        if (!forced) compiler_error(ctx, "trouble in accb_to_acc");
        ctx.acc_owner = nullptr;
    }
    write_tagged(ctx, "\tLACB\n");
    code_written(ctx);
    ctx.regs[kAccRow].contents.clear();
    node->op = op::ACCL;
    ctx.acc_owner = node;
    if (ctx.accb_owner == node) ctx.accb_owner = nullptr;
}

}  // namespace kv::codegen
