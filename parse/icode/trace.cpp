/*
 * Turns icode records and expression nodes into text, with one function for each form of line and
 * the newline already in the result. Nothing here prints or keeps state: the writer asks for a
 * string when its trace is on and sends it to stdout itself. Formatting goes through one
 * printf-style helper that measures before it prints, and 32-bit fields that may hold negative
 * numbers pass through a signed cast first.
 */
#include "parse/icode/trace.hpp"

#include <cstdarg>
#include <cstdio>

namespace kv::icode {

namespace {

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The first vsnprintf() call has no buffer and only measures; the second prints into a string of
// that size. Measuring uses up a va_list, so it gets a copy and ap stays fresh for the real print.
// A negative result (a format failure) gives an empty string, as does a length of 0.
std::string fmt(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string s(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The extra byte is the terminating NUL, which lands where the string keeps its own.
    if (n > 0) std::vsnprintf(s.data(), s.size() + 1, format, ap);
    va_end(ap);
    return s;
}

// Indexed by sub - 1, so the order must follow the control codes 1 to 6.
constexpr const char* kControlNames[] = {"BF", "EF", "BB", "EB", "EA", "EL"};

// 0xFFFFFFFF comes out as -1, not 4294967295.
long as_signed(std::uint32_t v) { return static_cast<std::int32_t>(v); }

}  // namespace

std::string trace_header() {
    std::string s = "\"";
    for (std::uint8_t b : kHeader) {
        // Printable ASCII stands for itself; another byte becomes a backslash and three octal
        // digits, so 10 gives \012.
        if (b >= 0x20 && b < 0x7F) s += static_cast<char>(b);
        else s += fmt("\\%.3o", b);
    }
    return s + "\"\n";
}

std::string trace_comment(std::string_view text) {
    // The precision bounds the read, because a string_view need not end in a NUL.
    return fmt("%c%.*s\n", kComment, static_cast<int>(text.size()), text.data());
}

std::string trace_control(std::uint8_t sub, int line) {
    const char* name = sub >= 1 && sub <= 6 ? kControlNames[sub - 1] : "??";
    return fmt("%c%s %-4d", kControl, name, line) + std::string(72, '-') + "\n";
}

std::string trace_file_name(std::string_view name) {
    return fmt("%c\"%.*s\"\n", kFileName, static_cast<int>(name.size()), name.data());
}

std::string trace_asm_text(int line, int relative, std::string_view text) {
    return fmt("%c%d %d %.*s\n", kAsmText, line, relative, static_cast<int>(text.size()), text.data());
}

std::string trace_symbol(const SymbolRecord& r, int level, int index) {
    std::string s = fmt("%c%-17s sz:%-5ld val:%-5ld cl:%-3d cq:%d ty:0x%04lx q:0x%04lx",
                        r.initialized ? kInitSymbol : kSymbol, r.name.c_str(), as_signed(r.size),
                        as_signed(r.offset), r.storage_class, r.scqual,
                        static_cast<unsigned long>(r.stype), static_cast<unsigned long>(r.squal));
    s += fmt(" al:%2d", static_cast<int>(r.align));
    s += fmt(" ;%d %d\n", level, index);
    // The second line appears only for a type with a tag or with dimensions; its padding is for
    // the name column above.
    if (has_tag(r.stype) || !r.dims.empty()) {
        s += fmt("%-21s", "");
        // Through the 16-bit cast a stored 0xFFFF shows as -1.
        s += fmt("tag:%2d %-2d (%s)", static_cast<std::int16_t>(r.tag_level),
                 static_cast<std::int16_t>(r.tag_index), r.tag_name.c_str());
        s += fmt(" dims:%d", static_cast<int>(r.dims.size()));
        for (std::uint32_t d : r.dims) s += fmt("[%ld]", as_signed(d));
        s += "\n";
    }
    return s;
}

std::string trace_label(std::uint8_t kind, int number) { return fmt("%c%d\n", kind, number); }

std::string trace_pragma(const PragmaRecord& r) {
    // The argument count comes before the arguments, so it reads 0 when there are none.
    std::string s = fmt("%c %3d %3d", kPragma, r.id, static_cast<int>(r.args.size()));
    for (const auto& a : r.args) s += fmt(" %s", a.c_str());
    return s + "\n";
}

std::string trace_statement(int line, int relative) {
    return fmt("%c%d %d\n", kStatement, line, relative);
}

std::string trace_live_regs(const LiveRegsRecord& r) {
    return fmt("%c0x%08lx 0x%08lx\n", kLiveRegs, static_cast<unsigned long>(r.low),
               static_cast<unsigned long>(r.high));
}

std::string trace_attribute(std::uint8_t attribute) {
    return fmt("%c%c\n", kAttribute, attribute);
}

// The opcode and type come first, then the fields this opcode uses, then its name after a
// semicolon. A case added here must print the fields that the node encoding gives to that opcode.
std::string trace_node(const Node& n, std::string_view name) {
    std::string s = fmt("%d", n.op);
    // Just the low byte of the type is shown, so 0x0123 prints as 0x23; ENDINIT has no type
    // column.
    if (n.op != ENDINIT) s += fmt("\t0x%02x", n.type & 0xFF);
    std::string op(opcode_name(n.op));
    std::string nm(name);
    switch (n.op) {
        case LABELREF: case ICON: case SKIP:
            s += fmt("\t%ld\t\t;%s\n", as_signed(n.value), op.c_str());
            break;
        case CALL:
            s += fmt("\t%ld\t\t;%s\n", static_cast<long>(n.call), op.c_str());
            break;
        case NAME:
            s += fmt("\t%d\t%d %d\t;%s %s\n", n.qual, n.level, n.index, op.c_str(), nm.c_str());
            break;
        case SCON: {
            std::string str(n.text.c_str());  // up to its NUL
            // The count is the whole length, NULs included: "ab" stored with its NUL shows 3 here.
            s += fmt("\t%d\t\t;%s\n", static_cast<int>(n.text.size()), op.c_str());
            s += fmt("\t\"%s\"\n", str.c_str());
            break;
        }
        case FCON:
            s += fmt("\t%s\t;%s\n", n.text.c_str(), op.c_str());
            break;
        case UMULT:
            s += fmt("\t%d\t%ld\t;%s\n", n.qual, as_signed(n.value), op.c_str());
            break;
        case SWITCH:
            s += fmt("\t%d\t%ld\t;%s\n", n.count, as_signed(n.value), op.c_str());
            break;
        case STDOT: case STREF:
            s += fmt("\t%d\t\t;%s\n", n.qual, op.c_str());
            break;
        case STASG: case STARG: case STCALL: case USTCALL:
            s += fmt("\t%d %d", n.level, n.index);
            // STCALL alone prints n.call; the other three leave that column empty.
            s += n.op == STCALL ? fmt("\t%d", n.call) : std::string("\t");
            s += fmt("\t;%s %s\n", op.c_str(), nm.c_str());
            break;
        case ARASG:
            s += fmt("\t%ld\t\t;%s\n", as_signed(n.value), op.c_str());
            break;
        case ENDINIT:
            s += fmt("\t%ld\t%d", as_signed(n.value), static_cast<int>(n.dims.size()));
            for (std::uint32_t d : n.dims) s += fmt("[%ld]", as_signed(d));
            s += fmt("\t\t;%s\n", op.c_str());
            break;
        case XCALL: case UXCALL: case ICALL:
            s += fmt("\t%-12s\t;%s\n", n.text.c_str(), op.c_str());
            break;
        default:
            s += fmt("\t\t\t;%s\n", op.c_str());
            break;
    }
    return s;
}

}  // namespace kv::icode
