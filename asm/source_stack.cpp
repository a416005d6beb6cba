/*
 * Keeps the stack of open inputs and hands out the next source line from its top. begin_input puts
 * the main source at the bottom, h_copy pushes a frame for a copied file, and read_input_line
 * drops finished frames until one yields a line or the main source has ended. The frame of a
 * copied file carries the name, letter, line number, listing switch and directory of the file that
 * opened it, and pop_file puts them back. That directory also steers open_source_file, so a nested
 * copy is searched for first where its parent was found.
 */
#include "asm/source_stack.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "asm/context.hpp"
#include "asm/directive_table.hpp"
#include "asm/directives.hpp"
#include "asm/lang_messages.hpp"
#include "asm/macros.hpp"
#include "asm/substitution.hpp"
#include "asm/symbol_ops.hpp"
#include "common/alloc.hpp"
#include "common/file_identity.hpp"
#include "common/paths.hpp"

namespace kvasm {

// The main source stays at the bottom for the whole pass: read_input_line and close_inputs both
// stop at a stack size of 1. The line number is not reset here but in begin_pass.
void begin_input(AsmContext& ctx, SourceReader* main) {
    LangState& L = ctx.lang;
    L.frames.clear();
    L.files.clear();
    InputFrame f;
    f.reader = main;
    L.frames.push_back(f);
    L.current_dir = ctx.opt.include_dirs.empty() ? std::string() : ctx.opt.include_dirs[0];
    L.listing_on = true;
    L.next_letter = 'A';
    L.included_open = 0;
    L.expansions = 0;
    L.invocation_counter = 0;
    ctx.file_letter = ' ';
    ctx.file_name = ctx.source_name;
    ctx.in_macro = false;
}

namespace {

// Undoes h_copy. The saved values are read before pop_back, because f refers into the stack and
// dangles afterwards. The reader itself stays in L.files, which begin_input empties.
void pop_file(AsmContext& ctx) {
    LangState& L = ctx.lang;
    InputFrame& f = L.frames.back();
    ctx.file_name = f.saved_name;
    ctx.file_letter = f.saved_letter;
    ctx.line_number = f.saved_line;
    L.listing_on = f.saved_listing;
    L.current_dir = f.saved_dir;
    --L.included_open;
    L.frames.pop_back();
    new_block(ctx);
}

}  // namespace

bool read_input_line(AsmContext& ctx, std::string& line, bool& truncated) {
    LangState& L = ctx.lang;
    while (!L.frames.empty()) {
        InputFrame& f = L.frames.back();
        if (f.reader->read_at(f.pos, line, truncated)) {
            L.line_as_read = line;
            // Lines of a macro body do not move the line number, so it stays at the file line
            // reached before the expansion.
            if (f.macro) expand_substitutions(ctx, line);
            else ++ctx.line_number;
            return true;
        }
        // A macro body always ends with its .endm; a library cut short ends
        // the expansion here.
        if (L.frames.size() == 1) return false;
        // Either call has to take the top frame off, or the loop would keep asking the same ended
        // input for a line.
        if (f.macro) end_expansion(ctx);
        else pop_file(ctx);
    }
    return false;
}

void close_inputs(AsmContext& ctx) {
    LangState& L = ctx.lang;
    while (L.frames.size() > 1) {
        if (L.frames.back().macro) end_expansion(ctx);
        else pop_file(ctx);
    }
}

bool open_source_file(const AsmContext& ctx, const std::string& name, std::vector<char>& bytes,
                      std::string& dir) {
    // Fills bytes only on success. Directories are refused first, since some systems let a stream
    // open one.
    auto try_open = [&](const std::string& path) {
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) return false;
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        // A file this run writes is never read as an input as well.
        for (const auto& [what, out] : ctx.output_files) {
            if (!kv::same_file(path, out)) continue;
            std::printf("\n>> %s would overwrite the input file : %s\n", what.c_str(), path.c_str());
            throw kv::ProgramExit{1};
        }
        bytes = read_all_bytes(in);
        return true;
    };
    if (kv::has_directory(name) && try_open(name)) {
        dir = kv::split_path(name).dir;
        return true;
    }
    std::vector<std::string> list = ctx.opt.include_dirs;
    if (list.empty()) list.push_back("");
    // The current file's directory takes the place of the first include directory. In the main
    // source the two are the same, as begin_input sets current_dir from that entry. An empty entry
    // means the name is tried as written.
    list[0] = ctx.lang.current_dir;
    for (const std::string& d : list) {
        std::string path = d.empty() ? name : kv::join_path(d, name);
        if (try_open(path)) {
            dir = d;
            return true;
        }
    }
    return false;
}

// For "lbl: || add x" the label is "lbl" and the result "ADD". When the line starts with a blank
// or is a comment, *label is left as it was, so the caller must clear it beforehand.
std::string operation_of(const std::string& line, std::string* label) {
    std::size_t i = 0, n = line.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (n == 0 || line[0] == '*' || line[0] == ';') return {};
    if (!blank(line[0])) {
        std::size_t start = i;
        while (i < n && !blank(line[i]) && line[i] != ':' && line[i] != ';') ++i;
        if (label) *label = line.substr(start, i - start);
        if (i < n && line[i] == ':') ++i;
    }
    while (i < n && blank(line[i])) ++i;
    if (i + 1 < n && line[i] == '|' && line[i + 1] == '|') {
        i += 2;
        while (i < n && blank(line[i])) ++i;
    }
    std::size_t start = i;
    while (i < n && !blank(line[i]) && line[i] != ';') ++i;
    return upper_copy(line.substr(start, i - start));
}

bool read_file_name(AsmContext& ctx, std::string& name) {
    const std::string& line = ctx.scan.line();
    int i = ctx.scan.column();
    int n = static_cast<int>(line.size());
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < n && line[i] == '"') {
        ctx.scan.set_column(i);
        next_token(ctx);
        name = ctx.scan.tok.str;
        next_token(ctx);
        if (name.empty()) {
            ctx.report(msg::FilenameMissing);
            return false;
        }
        return true;
    }
    // An unquoted name is cut from the raw line, not from tokens, so dots and slashes stay part of
    // it. The scanner is then moved past the name to read what follows.
    int start = i;
    while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != ';') ++i;
    name = line.substr(start, i - start);
    ctx.scan.set_column(i);
    next_token(ctx);
    if (name.empty()) {
        ctx.report(msg::FilenameMissing);
        return false;
    }
    if (const std::string* text = find_subst_text(ctx, name)) name = *text;
    return true;
}

void h_copy(AsmContext& ctx, int code) {
    LangState& L = ctx.lang;
    std::string name;
    if (!read_file_name(ctx, name)) return;
    // Checked after the name is read, so the operand is already consumed when the directive is
    // refused.
    if (L.repeat_depth > 0 || ctx.in_macro) {
        ctx.report(msg::NoCopyInBlock);
        return;
    }
    if (L.included_open >= static_cast<int>(kMaxIncludeDepth)) {
        ctx.report(msg::TooManyCopyFiles);
        return;
    }
    std::vector<char> bytes;
    std::string dir;
    if (!open_source_file(ctx, name, bytes, dir)) {
        ctx.report(msg::CopyOpenError);
        return;
    }
    // The directive line goes out before the lines of the file.
    ctx.finish_line(ctx);
    L.files.push_back(std::make_unique<SourceReader>(std::move(bytes)));
    InputFrame f;
    f.reader = L.files.back().get();
    f.saved_name = ctx.file_name;
    f.saved_letter = ctx.file_letter;
    f.saved_line = ctx.line_number;
    f.saved_listing = L.listing_on;
    f.saved_dir = L.current_dir;
    L.frames.push_back(f);
    ++L.included_open;
    new_block(ctx);
    // Has to come after saved_listing is stored, so that pop_file brings back the setting of the
    // outer file.
    if (code == D_INCLUDE) L.listing_on = false;
    // read_input_line counts before it returns a line, so the first line of the file becomes 1.
    ctx.line_number = 0;
    ctx.file_letter = L.next_letter;
    // The first 26 files of a pass get A to Z; the 27th and all later ones share '+'.
    if (L.next_letter != '+') L.next_letter = L.next_letter == 'Z' ? '+' : static_cast<char>(L.next_letter + 1);
    ctx.file_name = name;
    L.current_dir = dir;
}

}  // namespace kvasm
