// Symbolic-debug directives: the assembler turns them into COFF symbol and
// line-number entries. All are copy lines, so they keep their place among
// the instructions through the post-pass.
#include "codegen/debug_directives.hpp"

#include "codegen/core.hpp"
#include "parse/icode/icode.hpp"

namespace kv::codegen {

using namespace icode;

// Turns function, block, line and symbol events into tagged text lines of the temporary file.
// debug_directive formats the events that carry a line number and reads the function state for the
// saved registers, the frame size and the last line written. sym_directive looks up a label's
// name, lets sym_directive_text build the line without touching the context, and writes the result
// unless it is empty. Both writers return at once when debug directives are off, so callers need
// no test of their own.
std::string debug_name(const std::string& name) {
    std::size_t dollar = name.find('$');
    // A name such as count$3 gives count; a name that starts with '$' gives an empty string.
    return dollar == std::string::npos ? name : name.substr(0, dollar);
}

void debug_directive(EmitContext& ctx, int kind, long value) {
    if (!ctx.opt.debug_directives) return;
    switch (kind) {
        case kDebugFuncBegin:
            write_tagged(ctx, strf("\nC\t.func\t%ld\n", value));
            break;
        case kDebugFuncEnd: {
            // The registers the prologue will save (it runs in the post-pass,
            // after this line is written): AR6 and AR7 when the function uses
            // them and they hold no global register variable.
            unsigned long mask = ctx.fn.saved_mask;
            // For an interrupt function the mask stays as saved_mask has it.
            if (!ctx.fn.interrupt)
                for (int r : {6, 7}) {
                    const ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
                    // Bit r stands for ARr: with both registers in use an otherwise empty mask
                    // becomes 0xC0 and prints as 0000000c0H.
                    if (!(d.flags & kGlobalRegister) && (d.flags & kUsedInFunction)) mask |= 1ul << r;
                }
            write_tagged(ctx, strf("\nC\t.endfunc\t%ld,0%08lxH,%ld\n", value, mask,
                                   static_cast<long>(ctx.fn.frame_size)));
            break;
        }
        case kDebugBlockBegin:
            write_tagged(ctx, strf("C\t.block\t%ld\n", value));
            break;
        case kDebugBlockEnd:
            write_tagged(ctx, strf("C\t.endblock\t%ld\n", value));
            break;
        case kDebugLine:
            if (value == 0 || value == ctx.fn.last_line) return;
            write_tagged(ctx, strf("C\t.line\t%ld\n", value));
            ctx.fn.last_line = static_cast<int>(value);
            break;
        default:
            break;
    }
}

// The class picks the head and then the value field; type, class, size, tag and dimensions follow.
// Register classes set register_error and return an empty text, so the caller must test the flag
// before taking empty as nothing to write.
std::string sym_directive_text(const GenSymbol& s, int function_number, const std::string& label_name,
                               bool& register_error) {
    register_error = false;
    int cls = s.storage_class;
    std::string out;
    switch (cls) {
        case C_AUTO: case C_ARG: case C_TPDEF: case kCoveringClass: case kParamCopyClass:
            out = "C\t.sym\t" + debug_name(s.name);
            break;
        case C_EXT: case C_EXTREF: case C_LABEL: case C_FCN:
            out = "\nC\t.sym\t" + debug_name(s.name);
            break;
        case C_STAT:
            if (s.name.empty() || s.name[0] != '_') return {};
            out = "\nC\t.sym\t" + debug_name(s.name);
            break;
        case C_REG: case C_REGPARM:
            register_error = true;
            return {};
        case C_MOS: case C_MOU: case C_MOE: case C_FIELD:
            out = "C\t.member\t" + s.name;
            break;
        case C_STRTAG:
            return strf("\nC\t.stag\t%s,%ld\n", s.name.c_str(), s.size);
        case C_UNTAG:
            return strf("\nC\t.utag\t%s,%ld\n", s.name.c_str(), s.size);
        case C_ENTAG:
            return strf("\nC\t.etag\t%s,%ld\n", s.name.c_str(), s.size);
        case C_EOS:
            return "C\t.eos\n";
        default:
            // C_USTATIC gets nothing; no head is settled for the others.
            return {};
    }
    switch (cls) {
        case C_EXT: case C_STAT: case C_FCN: out += "," + s.name; break;
        case C_EXTREF: case C_TPDEF: out += ",0"; break;
        case C_LABEL: out += "," + label_name; break;
        // The assembler adds the frame symbol: offset 4 in function 2 gives ,4+LF2.
        case C_ARG: out += strf(",%ld+LF%d", s.offset, function_number); break;
        default: out += strf(",%ld", s.offset); break;
    }
    // Mapped only here, since the choices above need the unmapped class.
    int written_class = cls == C_EXTREF ? C_EXT : cls == kCoveringClass ? C_AUTO : cls == kParamCopyClass ? C_ARG : cls;
    out += strf(",%ld,%d", static_cast<long>(s.type), written_class);
    bool function = (s.type >> 4 & 3u) == D_FCN;
    if (cls == C_LABEL || function)
        out += ",0";
    else
        out += strf(",%ld", s.size);
    // Without a tag the bare comma keeps the tag field empty, so that dimensions stay in their own
    // fields: an array of 10 ends in ,,10.
    if (has_tag(s.type) && s.tag)
        out += "," + s.tag->name;
    else if (!s.dims.empty())
        out += ",";
    // At most four dimensions are written. A zero ends the list except in first place, so 0,3 is
    // written in full.
    for (std::size_t i = 0; i < s.dims.size() && i < 4; ++i) {
        if (i > 0 && s.dims[i] == 0) break;
        out += strf(",%ld", static_cast<long>(s.dims[i]));
    }
    return out + "\n";
}

void sym_directive(EmitContext& ctx, const GenSymbol& sym) {
    if (!ctx.opt.debug_directives) return;
    std::string label;
    if (sym.storage_class == C_LABEL && ctx.labels) {
        // For a label the offset field holds its label number.
        int n = static_cast<int>(sym.offset);
        label = ctx.labels->name(n);
        ctx.labels->get(n).flags |= kJumpedTo;
    }
    bool register_error = false;
    std::string text = sym_directive_text(sym, ctx.fn.number, label, register_error);
    if (register_error) {
        compiler_error(ctx, "don't handle coff debug for real register variables!\n");
        return;
    }
    if (!text.empty()) write_tagged(ctx, text);
}

}  // namespace kv::codegen
