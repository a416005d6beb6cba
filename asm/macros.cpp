/*
 * Keeps the text of defined macros in one store, L.macro_text, and expands a call by pushing an
 * input frame that reads from it. A kRwMacro word holds the offset of its text there; a
 * kRwLibraryMacro word holds an index into the list of library members until its first call copies
 * the member into the store. Changes to the word table are logged in L.replaced, which
 * reset_macros undoes. A frame saves the caller's line state, and end_expansion puts it back after
 * the closing directive, an early exit or the nesting limit.
 */
#include "asm/macros.hpp"

#include <cctype>
#include <cstdio>

#include "archive/archive.hpp"
#include "asm/conditionals.hpp"
#include "asm/directive_table.hpp"
#include "asm/directives.hpp"
#include "asm/lang_messages.hpp"
#include "asm/source_stack.hpp"
#include "asm/substitution.hpp"
#include "asm/symbol_ops.hpp"
#include "common/alloc.hpp"

namespace kvasm {

namespace {

[[noreturn]] void fatal_io(const char* what) {
    std::printf("Fatal I/O Error - %s.\n", what);
    throw kv::ProgramExit{1};
}

bool is_name(const std::string& s) {
    if (s.empty() || s.size() > kMaxNameLength) return false;
    auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    if (!letter(s[0])) return false;
    for (char c : s)
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool is_macro_op(const std::string& op) { return op == ".MACRO" || op == "$MACRO"; }
bool is_endm_op(const std::string& op) { return op == ".ENDM" || op == "$ENDM"; }

// Text after the operation field of a line.
std::string operand_text(const std::string& line) {
    // A line that starts with a nonblank has a label to step over first: both "SWAP .MACRO A,B"
    // and " .MACRO A,B" give "A,B". With no operands i stops at n and the result is empty.
    std::size_t i = 0, n = line.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (n && !blank(line[0])) while (i < n && !blank(line[i])) ++i;
    while (i < n && blank(line[i])) ++i;
    while (i < n && !blank(line[i])) ++i;
    while (i < n && blank(line[i])) ++i;
    return line.substr(i);
}

// Call this before the entry changes, as reset_macros can only give back what was logged. Kind 0
// means the word did not exist.
void remember_word(AsmContext& ctx, ReservedEntry* e, int kind, int code) {
    ctx.lang.replaced.push_back(ReplacedWord{e, kind, code});
}

struct Argument {
    std::string text;
    bool quoted = false;
};

// Splits at commas up to a semicolon outside quotes. The field a, "x,y",,b ; note gives four
// arguments: a, then x,y marked quoted, then an empty one, then b.
std::vector<Argument> split_arguments(AsmContext& ctx, const std::string& field) {
    std::vector<Argument> args;
    std::size_t i = 0, n = field.size();
    // A blank field or one holding just a comment has no arguments; the loop below would otherwise
    // deliver one empty argument.
    if (trim(field.substr(0, field.find(';'))).empty()) return args;
    bool too_many = false, too_long = false;
    while (true) {
        Argument a;
        while (i < n && (field[i] == ' ' || field[i] == '\t')) ++i;
        if (i < n && field[i] == '"') {
            a.quoted = true;
            ++i;
            while (i < n) {
                if (field[i] == '"') {
                    if (i + 1 < n && field[i + 1] == '"') {
                        a.text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                a.text += field[i++];
            }
            while (i < n && field[i] != ',' && field[i] != ';') ++i;
        } else {
            std::size_t start = i;
            while (i < n && field[i] != ',' && field[i] != ';') ++i;
            a.text = trim(field.substr(start, i - start));
        }
        if (a.text.size() > kMaxSubstText) {
            too_long = true;
            a.text.resize(kMaxSubstText);
        }
        if (args.size() < kMaxArguments) args.push_back(std::move(a));
        else too_many = true;
        if (i < n && field[i] == ',') {
            ++i;
            continue;
        }
        break;
    }
    if (too_many) ctx.report(msg::TooManyLocals);
    if (too_long) ctx.report(msg::SubstTooLong);
    return args;
}

// Copies a library member's macro into the macro library.
bool load_library_macro(AsmContext& ctx, ReservedEntry& entry) {
    // On success the word turns from kRwLibraryMacro into kRwMacro, so later calls go straight to
    // the stored text. On failure the entry is left as it was.
    LangState& L = ctx.lang;
    if (entry.code < 0 || static_cast<std::size_t>(entry.code) >= L.library_macros.size()) {
        ctx.report(msg::BadLibraryFormat);
        return false;
    }
    const LibraryMacro& lm = L.library_macros[entry.code];
    const auto& bytes = L.libraries[lm.library].bytes;
    if (lm.header_offset + kv::ar::kHeaderSize > bytes.size()) {
        ctx.report(msg::BadLibraryFormat);
        return false;
    }
    auto header = kv::ar::parse_member_header(
        kv::ar::ByteView(bytes.data() + lm.header_offset, kv::ar::kHeaderSize));
    std::size_t data = lm.header_offset + kv::ar::kHeaderSize;
    // The name length is tested first because size() - 4 would wrap for a shorter name.
    // bytes.size() - data cannot wrap, as the header check above has shown that data lies within
    // the bytes.
    if (!header || upper_copy(header->name).size() < 4 ||
        upper_copy(header->name).substr(header->name.size() - 4) != ".ASM" ||
        static_cast<std::uint64_t>(header->size) > bytes.size() - data) {
        ctx.report(msg::BadLibraryFormat);
        return false;
    }
    SourceReader member(std::vector<char>(bytes.begin() + static_cast<std::ptrdiff_t>(data),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(data + header->size)));
    std::string line, label;
    bool truncated = false;
    std::size_t pos = 0;
    while (true) {
        if (!member.read_at(pos, line, truncated)) {
            ctx.report(msg::BadLibraryFormat);
            return false;
        }
        label.clear();
        std::string op = operation_of(line, &label);
        if (!label.empty()) {
            if (!is_macro_op(op) || upper_copy(label) != upper_copy(lm.member)) {
                ctx.report(msg::BadLibraryFormat);
                return false;
            }
            break;
        }
        if (!op.empty()) {
            ctx.report(msg::BadLibraryFormat);
            return false;
        }
    }
    std::string text = line + "\r\n";
    while (member.read_at(pos, line, truncated))
        if (line.empty() || line[0] != '!') text += line + "\r\n";
    // This record sits above the one h_mlib made, so undoing in reverse gives back the library
    // index first and then removes the word.
    remember_word(ctx, &entry, entry.kind, entry.code);
    entry.kind = kRwMacro;
    entry.code = static_cast<int>(L.macro_text->size());
    L.macro_text->append(text);
    return true;
}

}  // namespace

void reset_macros(AsmContext& ctx) {
    LangState& L = ctx.lang;
    // Undone newest first, since one word may be logged several times. A macro defined twice has
    // kind 0 below kRwMacro; going forward would leave the word as a macro with a stale offset.
    for (auto it = L.replaced.rbegin(); it != L.replaced.rend(); ++it) {
        it->entry->kind = it->kind;
        it->entry->code = it->code;
        if (it->kind == 0) it->entry->name.clear();  // made by a macro: gone
    }
    L.replaced.clear();
    L.libraries.clear();
    L.library_macros.clear();
    if (!L.macro_text) L.macro_text = std::make_unique<SourceReader>();
    L.macro_text->clear();
}

// Collects the lines up to the matching end directive without assembling them, then appends them
// to the store in one go. If the source ends first, that is reported, yet what was read is still
// stored.
void h_macro(AsmContext& ctx, int) {
    LangState& L = ctx.lang;
    std::string params = trim(operand_text(ctx.line));
    ctx.scan.set_column(static_cast<int>(ctx.scan.line().size()));
    next_token(ctx);
    if (ctx.label.empty()) {
        ctx.report(msg::MissingMacroName);
        return;
    }
    ctx.label_consumed = true;
    std::string text = ctx.label + " .MACRO " + params + "\r\n";
    int depth = 0;
    struct Marking {
        LangState& L;
        explicit Marking(LangState& l) : L(l) {}
        ~Marking() { L.in_definition = false; }
    } marking(L);
    while (true) {
        ctx.finish_line(ctx);
        L.in_definition = true;
        if (ctx.source_ended || !ctx.next_line(ctx)) {
            ctx.report(msg::MissingEndm);
            break;
        }
        ctx.scan.start_line(std::string());
        const std::string& line = ctx.line;
        if (!line.empty() && line[0] == '!') continue;
        // Stored before the end test, so the closing .ENDM is part of the text and h_endm meets it
        // during the expansion.
        text += line + "\r\n";
        std::string op = operation_of(line);
        // depth counts definitions inside the body. With one inner macro it is 1 at the first
        // .ENDM, which lowers it to 0 and reads on; the second .ENDM finds 0 and ends the loop.
        if (is_macro_op(op)) ++depth;
        else if (is_endm_op(op) && depth-- == 0) break;
    }
    ReservedEntry* e = ctx.reserved.find(ctx.label);
    if (!e) {
        e = ctx.reserved.enter(ctx.label, kRwMacro, 0);
        remember_word(ctx, e, 0, 0);
    } else {
        remember_word(ctx, e, e->kind, e->code);
    }
    e->kind = kRwMacro;
    // The offset is taken before the append. A redefinition adds new text and moves the word's
    // offset, leaving the old text where a running expansion may still be reading it.
    e->code = static_cast<int>(L.macro_text->size());
    L.macro_text->append(text);
}

namespace {

// At the nesting limit the whole chain of expansions ends, with the loops
// and conditional blocks opened inside it: a macro that calls itself in a
// loop would otherwise go on through every pass of every enclosing loop
// (2 to the 32nd calls for a loop of two). Reading goes on after the line
// that made the outermost call.
void abandon_expansions(AsmContext& ctx) {
    LangState& L = ctx.lang;
    // Becomes the index of the outermost frame in the unbroken run of macro frames on top. For
    // source, macro, macro it is 1; a frame of another kind in between stops the search, and frame
    // 0 is never taken.
    std::size_t first = L.frames.size();
    while (first > 1 && L.frames[first - 1].macro) --first;
    if (first == L.frames.size()) return;
    // Blocks go before frames, because the count to return to is kept in the frame about to be
    // removed.
    while (L.blocks.size() > L.frames[first].saved_blocks) {
        if (L.blocks.back().kind == kBlockLoop && L.repeat_depth > 0) --L.repeat_depth;
        L.blocks.pop_back();
    }
    while (L.frames.size() > first) end_expansion(ctx);
}

}  // namespace

bool call_macro(AsmContext& ctx, const ReservedEntry& macro) {
    LangState& L = ctx.lang;
    // The table's own entry of the name (a library macro becomes a macro).
    ReservedEntry* found = ctx.reserved.find(macro.name);
    if (!found || (found->kind != kRwMacro && found->kind != kRwLibraryMacro)) return false;
    ReservedEntry& entry = *found;
    define_label(ctx);
    std::string field = ctx.scan.line().substr(std::min<std::size_t>(ctx.scan.column(), ctx.scan.line().size()));
    ctx.scan.set_column(static_cast<int>(ctx.scan.line().size()));
    next_token(ctx);
    std::vector<Argument> args = split_arguments(ctx, field);
    if (entry.kind == kRwLibraryMacro && !load_library_macro(ctx, entry)) return true;
    if (L.expansions >= static_cast<int>(kMaxExpansions)) {
        ctx.report(msg::MacroNesting);
        abandon_expansions(ctx);
        return true;
    }
    // The calling line is finished while the context still has its own line number and invocation
    // number.
    ctx.finish_line(ctx);
    InputFrame f;
    f.reader = L.macro_text.get();
    f.pos = static_cast<std::size_t>(entry.code);
    f.macro = true;
    f.saved_invocation = ctx.macro_invocation;
    f.saved_in_macro = ctx.in_macro;
    f.saved_line = ctx.line_number;
    f.saved_blocks = L.blocks.size();
    std::string header, label;
    bool truncated = false;
    // Reading the header moves f.pos on to the first body line. The label and operation test then
    // shows that the offset really points at this macro.
    if (!f.reader->read_at(f.pos, header, truncated)) fatal_io("cannot read temporary macro file");
    std::string op = operation_of(header, &label);
    if (upper_copy(label) != entry.name || !is_macro_op(op)) fatal_io("corrupt temporary macro file");
    L.frames.push_back(std::move(f));
    ++L.expansions;
    ctx.macro_invocation = ++L.invocation_counter;
    ctx.in_macro = true;

    // Parameters.
    std::string list = operand_text(header);
    list = list.substr(0, list.find(';'));
    std::vector<std::string> params;
    if (!trim(list).empty()) {
        std::size_t start = 0;
        while (true) {
            std::size_t comma = list.find(',', start);
            std::string p = trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (p.find_first_of(" \t") != std::string::npos) {
                ctx.report(msg::CommaMissing);
                p = p.substr(0, p.find_first_of(" \t"));
            }
            if (!is_name(p)) ctx.report(msg::BadParameter);
            else params.push_back(p);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    if (args.size() > params.size()) {
        if (params.empty()) {
            ctx.report(msg::NoParameters);
        } else {
            // Surplus arguments are joined back to the last parameter with their commas:
            // parameters A,B called with 1,2,3 bind B to 2,3.
            Argument& last = args[params.size() - 1];
            for (std::size_t i = params.size(); i < args.size(); ++i) last.text += "," + args[i].text;
            if (last.text.size() > kMaxSubstText) last.text.resize(kMaxSubstText);
            last.quoted = false;
        }
    }
    // All arguments are resolved before the first parameter is added. Otherwise an argument
    // spelled like an earlier parameter would find the new local instead of the caller's symbol.
    std::vector<std::shared_ptr<std::string>> bound;
    for (std::size_t i = 0; i < params.size(); ++i) {
        std::shared_ptr<std::string> text;
        if (i < args.size() && !args[i].quoted && !args[i].text.empty()) {
            // An unquoted argument that names a substitution symbol shares that symbol's string
            // object; other arguments get a string of their own, empty when the argument is
            // missing.
            if (SubstEntry* s = find_subst(ctx, args[i].text.substr(0, 32))) text = s->text;
        }
        if (!text) text = std::make_shared<std::string>(i < args.size() ? args[i].text : std::string());
        bound.push_back(text);
    }
    for (std::size_t i = 0; i < params.size(); ++i) add_local_subst(ctx, params[i], bound[i]);
    ctx.scan.substitution = true;
    return true;
}

void end_expansion(AsmContext& ctx) {
    LangState& L = ctx.lang;
    if (L.frames.size() < 2 || !L.frames.back().macro) return;
    // The locals go while the frame and its invocation number are still current. f refers into the
    // vector, so the saved values are read before pop_back.
    remove_local_substs(ctx);
    InputFrame& f = L.frames.back();
    ctx.macro_invocation = f.saved_invocation;
    ctx.in_macro = f.saved_in_macro;
    ctx.line_number = f.saved_line;
    L.frames.pop_back();
    --L.expansions;
}

void h_endm(AsmContext& ctx, int) {
    next_token(ctx);
    LangState& L = ctx.lang;
    if (L.frames.size() < 2 || !L.frames.back().macro) {
        ctx.report(msg::UnexpectedEndm);
        return;
    }
    ctx.finish_line(ctx);
    end_expansion(ctx);
}

void h_mexit(AsmContext& ctx, int) {
    next_token(ctx);
    LangState& L = ctx.lang;
    if (L.frames.size() < 2 || !L.frames.back().macro) {
        ctx.report(msg::MexitOutsideMacro);
        return;
    }
    if (skip_lines(ctx, kStopEndm, false) == 0) {
        ctx.report(msg::MissingEndm);
        return;
    }
    // The .ENDM that the skip stopped at must not be run as a statement, so the scanner gets an
    // empty line and the expansion ends here.
    ctx.scan.start_line(std::string());
    ctx.finish_line(ctx);
    end_expansion(ctx);
}

void h_var(AsmContext& ctx, int) {
    LangState& L = ctx.lang;
    if (L.frames.size() < 2 || !L.frames.back().macro) {
        next_token(ctx);
        ctx.report(msg::VarOutsideMacro);
        while (ctx.scan.tok.kind != Tok::End) next_token(ctx);
        return;
    }
    // Substitution is off while the names are scanned, or a name that already is a substitution
    // symbol would be replaced by its text. Each way out of the loop reaches the line that turns
    // it on again.
    ctx.scan.substitution = false;
    next_token(ctx);
    while (ctx.scan.tok.kind != Tok::End) {
        if (ctx.scan.tok.kind == Tok::Name) {
            if (!add_local_subst(ctx, ctx.scan.tok.text, std::make_shared<std::string>())) break;
        } else {
            ctx.report(msg::BadLocalVariable);
            break;
        }
        next_token(ctx);
        if (ctx.scan.tok.kind == Tok::End) break;
        if (ctx.scan.tok.kind != Tok::Comma) {
            ctx.report(msg::CommaMissing);
            break;
        }
        next_token(ctx);
    }
    while (ctx.scan.tok.kind != Tok::End) next_token(ctx);
    ctx.scan.substitution = true;
}

void h_mlib(AsmContext& ctx, int) {
    LangState& L = ctx.lang;
    std::string name;
    if (!read_file_name(ctx, name)) return;
    std::vector<char> raw;
    std::string dir;
    if (!open_source_file(ctx, name, raw, dir)) {
        ctx.report(msg::CannotOpenLibrary);
        return;
    }
    MacroLibraryFile lib;
    lib.bytes.assign(raw.begin(), raw.end());
    if (!kv::ar::is_archive(lib.bytes)) {
        ctx.report(msg::LibraryNotArchive);
        return;
    }
    // Stored before it is read, so the view works on bytes that outlive this call. Members refer
    // to the library by index, which stays valid when the vector grows.
    L.libraries.push_back(std::move(lib));
    std::size_t index = L.libraries.size() - 1;
    kv::ar::ArchiveView view = kv::ar::read_archive(L.libraries[index].bytes);
    for (const kv::ar::Member& m : view.members) {
        std::string n = m.header.name;
        std::size_t dot = n.rfind('.');
        if (dot == std::string::npos || upper_copy(n.substr(dot)) != ".ASM") continue;
        LibraryMacro lm;
        lm.library = index;
        lm.header_offset = m.header_offset;
        lm.member = n.substr(0, dot);
        if (lm.member.empty()) continue;
        L.library_macros.push_back(lm);
        ReservedEntry* e = ctx.reserved.enter(lm.member, kRwLibraryMacro,
                                              static_cast<int>(L.library_macros.size() - 1));
        remember_word(ctx, e, 0, 0);
    }
    if (view.status != kv::ar::ReadStatus::Ok) ctx.report(msg::LibraryNotArchive);
}

}  // namespace kvasm
