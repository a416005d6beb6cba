/*
 * Turns arguments into settings, file names and a target version in the ParserContext, working
 * from left to right. An argument with a leading dash is walked letter by letter through
 * kOptionTable, and whatever the table does not know goes to target_options; other text becomes a
 * positional name. A command file feeds its words back through process_argument one level deeper,
 * so it can hold options, names and further command files. The lists and counters live in the
 * context, so their limits run on across command files.
 */
#include "parse/options.hpp"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "parse/context.hpp"
#include "parse/option_table.hpp"

namespace kv::parse {

namespace {

const OptionRow* find_option(char letter) {
    // std::tolower is only defined for unsigned char values and EOF, so a negative char must be
    // cast first.
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (const auto& row : kOptionTable)
        if (row.letter == c) return &row;
    return nullptr;
}

void add_limited(std::vector<std::string>& list, const std::string& value, int limit, const char* letter) {
    // A value past the limit is reported and dropped; the earlier ones stay and parsing goes on.
    if (static_cast<int>(list.size()) >= limit) {
        std::printf(">> too many -%s options (%d max)\n", letter, limit);
        return;
    }
    list.push_back(value);
}

void read_command_file(ParserContext& ctx, const std::string& name, int depth) {
    std::ifstream in;
    std::error_code ec;
    // On some systems a directory opens as a stream and fails only on reading, so it is ruled out
    // first. The error_code overload keeps a failed lookup from throwing.
    bool directory = std::filesystem::is_directory(name, ec);
    // At the depth limit nothing is opened, so a command file that names itself ends in the
    // message below instead of recursing without end.
    if (depth < kMaxCommandFileDepth && !directory) in.open(name);
    if (!in.is_open()) {
        std::printf(">> Cannot open command file '%s'\n", name.c_str());
        return;
    }
    ctx.command_files.push_back(name);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only the text before the first blank or tab counts: "-q note" gives "-q", and an
        // indented line gives an empty word and is skipped.
        std::size_t end = line.find_first_of(" \t");
        std::string word = line.substr(0, end);
        if (!word.empty()) process_argument(ctx, word, depth + 1);
    }
}

// A bare -w steps the threshold up by one, while a digit sets it outright: from 0, -w gives 1 and
// a following -w2 gives -1.
void set_warnings(ParserContext& ctx, const std::string& rest) {
    int& t = ctx.opt.warning_threshold;
    if (rest.empty()) ++t;
    else if (rest[0] == '0') t = 1;
    else if (rest[0] == '1') t = 0;
    else if (rest[0] == '2') t = -1;
    // Errors always print: the threshold never passes severity 1.
    if (t > 1) t = 1;
}

void set_traces(ParserContext& ctx, const std::string& rest) {
    for (char c : rest) {
        switch (std::tolower(static_cast<unsigned char>(c))) {
            case 'i': ctx.opt.trace_icode = true; break;
            case 's': ctx.opt.trace_scopes = true; break;
            case 'm': ctx.opt.trace_memory = true; break;
            case 'y': ctx.opt.trace_parser = true; break;
            default: break;
        }
    }
}

void add_source(ParserContext& ctx, const std::string& name) {
    if (static_cast<int>(ctx.sources.size()) >= kMaxSources) {
        std::printf(">> too many source files (%d max)\n", kMaxSources);
        return;
    }
    ctx.sources.push_back(name);
}

void positional(ParserContext& ctx, const std::string& name) {
    // In program mode each name after the first source is another source and does not advance the
    // positional count. Names read before -p keep the roles they already got.
    if (ctx.opt.program_mode && !ctx.sources.empty()) {
        add_source(ctx, name);
        return;
    }
    switch (ctx.positionals++) {
        case 0: ctx.sources.push_back(name); break;
        case 1: ctx.icode_name = name; break;
        case 2: ctx.pp_name = name; break;
        case 3: ctx.pro_name = name; break;
        case 4: ctx.err_name = name; break;
        default: break;
    }
}

// Letters can be bundled: "-qnv45" counts one quiet, turns line directives off, and passes "v45"
// to target_options.
void option(ParserContext& ctx, const std::string& text, int depth) {
    Options& o = ctx.opt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const OptionRow* row = find_option(text[i]);
        if (!row) {
            target_options(ctx, text.substr(i));
            return;
        }
        std::string rest = row->takes_rest ? text.substr(i + 1) : std::string();
        switch (row->action) {
            case OptionAction::CommandFile: read_command_file(ctx, rest, depth); break;
            case OptionAction::Define: add_limited(o.defines, rest, kMaxDefines, "d"); break;
            case OptionAction::Undefine: add_limited(o.undefines, rest, kMaxUndefines, "u"); break;
            case OptionAction::Include: add_limited(o.includes, rest, kMaxIncludes, "i"); break;
            case OptionAction::Quiet: ++o.quiet; break;
            case OptionAction::ProgramMode: o.program_mode = true; break;
            case OptionAction::Listing: o.pp_listing = true; break;
            case OptionAction::PreprocessOnly: o.preprocess_only = o.pp_listing = true; break;
            case OptionAction::NoLines: o.no_line_directives = true; break;
            case OptionAction::Trigraphs: o.trigraphs = true; break;
            case OptionAction::Prototypes: o.prototypes = true; break;
            case OptionAction::ErrorListing: o.error_listing = true; break;
            case OptionAction::KandR: o.kr_mode = true; break;
            case OptionAction::DemoteErrors:
                // Severity 2 and above always count as errors.
                if (o.error_threshold < 1) ++o.error_threshold;
                break;
            case OptionAction::Warnings: set_warnings(ctx, rest); break;
            case OptionAction::Inline:
                if (!rest.empty() && rest[0] == '0') o.no_builtins = true;
                else o.inline_expansion = true;
                break;
            case OptionAction::TypeChecks:
                for (char c : rest) {
                    if (c == 'f' || c == 'F') o.relaxed_prototypes = true;
                    if (c == 'p' || c == 'P') o.relaxed_pointers = true;
                }
                break;
            case OptionAction::Traces: set_traces(ctx, rest); break;
        }
        // The value has used up the argument, so its characters must not be read again as option
        // letters.
        if (row->takes_rest) return;
    }
}

}  // namespace

void target_options(ParserContext& ctx, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // An m ends the scan, so a v behind it sets no version; other letters before the v are
        // skipped.
        if (c == 'm' || c == 'M') return;
        if (c != 'v' && c != 'V') continue;
        std::string v = text.substr(i + 1);
        if (v == "4xx" || v == "4XX") {
            ctx.target.version = TargetState::kTargetGeneration;
            return;
        }
        int n = 0;
        // The bound on n stops the loop after at most six digits, which keeps n from overflowing
        // int.
        for (std::size_t k = 0; k < v.size() && std::isdigit(static_cast<unsigned char>(v[k])) && n < 100000; ++k)
            n = n * 10 + (v[k] - '0');
        // Versions 70 to 79 share one value, so "v72" is stored as 70; likewise 46 is stored as
        // 45.
        if (n >= 70 && n <= 79) n = 70;
        if (n == 46) n = 45;
        ctx.target.version = n;
        return;
    }
}

void process_argument(ParserContext& ctx, const std::string& arg, int depth) {
    if (!arg.empty() && arg[0] == '-') option(ctx, arg.substr(1), depth);
    else positional(ctx, arg);
}

void process_arguments(ParserContext& ctx, const std::vector<std::string>& args) {
    for (const auto& a : args) process_argument(ctx, a);
}

}  // namespace kv::parse
