/*
 * Turns the linker's arguments into settings in ctx.opt, command-line symbols and opened inputs.
 * parse_command_line first lists the input names it will meet, then walks the arguments in order:
 * those starting with '-' go to parse_option, the others are opened at once. parse_option finds
 * the row for the option's letter and asks an OptionSource for a value that is not attached to the
 * option; on the command line that source shares its position with the walk. Conflicts between
 * options are settled after the walk. With no arguments, prompted answers are built into the same
 * kind of vector and parsed the same way.
 */
#include "link/options.hpp"

#include <cctype>
#include <cstdio>

#include "common/args.hpp"
#include "common/env.hpp"
#include "common/paths.hpp"
#include "link/context.hpp"
#include "link/input.hpp"
#include "link/option_table.hpp"
#include "link/report.hpp"
#include "link/scanner.hpp"

namespace kv::link {

namespace {

// Options on the command line: values are the following arguments.
class ArgumentSource : public OptionSource {
public:
    // Holds references, not copies: taking a value here moves the caller's own `next`, so
    // parse_command_line does not meet that argument again as a file. Both referents must outlive
    // the source.
    ArgumentSource(std::vector<std::string>& args, std::size_t& next) : args_(args), next_(next) {}
    bool from_command_file() const override { return false; }
    std::optional<std::string> next_string() override {
        if (next_ >= args_.size()) return std::nullopt;
        // Whatever comes next is taken, even when it begins with '-': "-o" followed by "-r" names
        // an output file "-r".
        return args_[next_++];
    }
    std::optional<std::uint32_t> next_number(bool& bad) override {
        if (next_ >= args_.size()) {
            bad = true;
            return std::nullopt;
        }
        // The argument is consumed before it is known to be a number, so a bad one is reported by
        // option_number and not opened as a file afterwards.
        auto n = scan_number_text(args_[next_++]);
        if (!n) {
            bad = true;
            return std::nullopt;
        }
        return n->value;
    }

private:
    std::vector<std::string>& args_;
    std::size_t& next_;
};

// The option's string value: the rest of the text after `skip` characters,
// else the next argument or token.
std::optional<std::string> option_value(std::string_view text, std::size_t skip, OptionSource& src) {
    // Attached text has at least one character here, so the callers' empty() checks are there for
    // an empty value coming from next_string.
    if (text.size() > skip) return std::string(text.substr(skip));
    return src.next_string();
}

// The option's numeric value after `skip` characters; 0 with a message
// when it is not a number.
std::uint32_t option_number(LinkContext& ctx, std::string_view text, std::size_t skip,
                            OptionSource& src) {
    std::string t(text);
    if (text.size() > skip) {
        // Attached text that is not a number goes straight to the error and leaves the next
        // argument alone: "heap?" is reported and gives 0, which the caller stores.
        if (auto n = scan_number_text(text.substr(skip))) return n->value;
    } else {
        bool bad = false;
        if (auto n = src.next_number(bad)) return *n;
    }
    report(ctx, kError, msg::kInvalidValue, t.c_str());
    return 0;
}

// Names that end in a fixed-size field: an over-long one is an error.
bool fits(LinkContext& ctx, const std::string& value, std::size_t cap, const char* what) {
    if (value.size() <= cap) return true;
    report(ctx, kError, msg::kNameTooLong, what, static_cast<int>(cap));
    return false;
}

bool is_only(std::string_view text, std::size_t len) { return text.size() == len; }

void add_library_dir(LinkContext& ctx, std::string_view text, char letter, OptionSource& src) {
    // The value is fetched before the checks, so a rejected directory given as a separate argument
    // is still consumed.
    auto v = option_value(text, 1, src);
    if (!v || v->empty()) {
        report(ctx, kError, msg::kBadPath, letter);
        return;
    }
    if (ctx.opt.lib_dirs.size() >= kMaxLibDirs) {
        report(ctx, kError, msg::kTooManyDirs, static_cast<int>(kMaxLibDirs));
        return;
    }
    if (v->size() > kMaxLibDirLength) {
        report(ctx, kError, msg::kPathTooLong, v->c_str());
        return;
    }
    ctx.opt.lib_dirs.push_back(*v);
}

}  // namespace

// Past its end a string reads as 0, so the shorter one sorts first: "he" against "heap" with n = 4
// gives 0 - 'a', a negative result. Characters beyond n do not count: "heap400" equals "heap" at n
// = 4.
int compare_nocase(std::string_view a, std::string_view b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        int ca = i < a.size() ? std::tolower(static_cast<unsigned char>(a[i])) : 0;
        int cb = i < b.size() ? std::tolower(static_cast<unsigned char>(b[i])) : 0;
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}

namespace {

// The first matching row wins. An any_case row is compared with the lower-cased letter, so its own
// letter must be lower case to match at all.
const OptionLetter* find_option(char letter) {
    for (const OptionLetter& row : kOptionLetters) {
        bool match = row.any_case ? std::tolower(static_cast<unsigned char>(letter)) == row.letter
                                  : letter == row.letter;
        if (match) return &row;
    }
    return nullptr;
}

// Whether the option (without its '-') takes its value from the next
// argument, as parse_option does when nothing follows the letter.
bool takes_next_argument(std::string_view text) {
    const OptionLetter* row = text.empty() ? nullptr : find_option(text[0]);
    if (!row) return false;
    auto is = [&](const char* word) {
        std::string_view w(word);
        return text.size() == w.size() && compare_nocase(text, w, w.size()) == 0;
    };
    // These cases must mirror parse_option. If an option with a separate value were missing here,
    // its value would be listed in named_inputs; if one were added wrongly, a real input would be
    // left out. Words are matched whole: "heap" takes the next argument, "heap400" carries its
    // own.
    switch (row->id) {
    case Opt::Entry: case Opt::Fill: case Opt::KeepName: case Opt::LibDir: case Opt::Library:
    case Opt::Map: case Opt::Output: case Opt::Task: case Opt::Undefined:
        return text.size() == 1;
    case Opt::StaticOrHeap: return is("heap");
    case Opt::StripOrStack: return is("stack");
    case Opt::Version: return is("vs");
    // The caller has removed one '-', so the keyword still has its second one here; parse_option
    // strips that too before comparing with kTmFeedback.
    case Opt::Keyword: return is("-tm_feedback");
    default: return false;
    }
}

}  // namespace

void parse_option(LinkContext& ctx, std::string_view text, OptionSource& src) {
    LinkOptions& o = ctx.opt;
    // The messages need a terminated string, which a string_view does not promise.
    std::string t(text);
    // A lone "-" arrives as empty text; it is reported as unrecognized, and text[0] is not
    // touched.
    const OptionLetter* row = text.empty() ? nullptr : find_option(text[0]);
    if (!row) {
        report(ctx, kError, msg::kUnrecognizedOption, t.c_str());
        return;
    }
    char letter = text[0];
    char second = text.size() > 1 ? text[1] : '\0';
    switch (row->id) {
    case Opt::Trace: {
        // Digits directly after the letter form the level, and a 'y' anywhere after the letter
        // turns on the parser trace. "12y" after the letter gives level 12 with the parser trace;
        // without digits the level becomes 0.
        std::size_t i = 1;
        int level = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            level = level * 10 + (text[i++] - '0');
        o.trace_level = level;
        if (text.find('y', 1) != std::string_view::npos) o.parser_trace = true;
        return;
    }
    case Opt::Library: {
        auto v = option_value(text, 1, src);
        if (!v || v->empty()) {
            report(ctx, kError, msg::kMissingLName);
            return;
        }
        // The lookup happens now, in argument order, so lib_dirs does not yet hold directories
        // named by later options.
        find_library(ctx, *v);
        return;
    }
    case Opt::Keyword: {
        std::string_view kw = text.substr(1);
        const std::size_t info = std::string_view(kTmInfo).size();
        const std::size_t feedback = std::string_view(kTmFeedback).size();
        // Both keywords match as prefixes. Repeating the first raises tm_info by one each time;
        // text after the second is the file name, and a second file name is refused while the
        // first is kept.
        if (kw.size() >= info && compare_nocase(kw, kTmInfo, info) == 0) {
            ++o.tm_info;
        } else if (kw.size() >= feedback && compare_nocase(kw, kTmFeedback, feedback) == 0) {
            auto v = option_value(kw, feedback, src);
            if (!v || v->empty()) {
                report(ctx, kError, msg::kBadFeedbackName);
            } else if (!o.feedback_name.empty()) {
                report(ctx, kError, msg::kFeedbackTwice, v->c_str());
            } else if (fits(ctx, *v, kMaxFileName, "--tm_feedback file")) {
                o.feedback_name = *v;
            }
        } else {
            std::string k(kw);
            report(ctx, kError, msg::kUnrecognizedKeyword, k.c_str());
        }
        return;
    }
    case Opt::Absolute:
        o.absolute = true;
        // Absolute and relocatable can hold together; the Relocatable case accepts the mirrored
        // spelling.
        if (second == 'r' || second == 'R') o.relocatable = true;
        return;
    case Opt::NoTagMerge: o.no_tag_merge = true; return;
    case Opt::InitModel:
        // define_linker_symbols tells the two models apart: with 1 it places "cinit" at a
        // non-empty .cinit section, with 2 it gives the symbol the value -1.
        o.init_model = (second == 'r' || second == 'R') ? 2 : 1;
        enter_command_line_symbol(ctx, "_c_int0", false);
        return;
    case Opt::Entry: {
        auto v = option_value(text, 1, src);
        if (!v || v->empty()) {
            report(ctx, kError, msg::kBadEntryName);
            return;
        }
        if (!fits(ctx, *v, kMaxEntryName, "-e symbol")) return;
        o.entry_name = *v;
        trace(ctx, 1, "a.out entry point symbol: %s\n", v->c_str());
        return;
    }
    case Opt::Fill: {
        std::uint32_t v = option_number(ctx, text, 1, src);
        // The fill keeps 16 bits: 0x12345 is stored as 0x2345, with a warning.
        if (v > 0xFFFF) {
            v &= 0xFFFF;
            report(ctx, kWarning, msg::kFillTruncated, 2, 4, static_cast<unsigned long>(v));
        }
        o.fill = v;
        trace(ctx, 1, "global fill: %08lx\n", static_cast<unsigned long>(v));
        return;
    }
    case Opt::KeepName: {
        auto v = option_value(text, 1, src);
        if (!v || v->empty()) {
            report(ctx, kError, msg::kBadGName);
            return;
        }
        enter_command_line_symbol(ctx, *v, true);
        return;
    }
    case Opt::StaticOrHeap:
        if (text.size() >= 4 && compare_nocase(text, "heap", 4) == 0) {
            o.heap_size = option_number(ctx, text, 4, src);
            return;
        }
        if (!is_only(text, 1)) break;
        o.make_static = true;
        return;
    case Opt::LibDir: add_library_dir(ctx, text, letter, src); return;
    case Opt::NoConditional: o.no_conditional = true; return;
    case Opt::IgnoreAlign:
        if (!is_only(text, 1)) break;
        o.ignore_alignment = true;
        return;
    case Opt::Map: {
        auto v = option_value(text, 1, src);
        if (!v || v->empty()) {
            report(ctx, kError, msg::kBadMapName);
            return;
        }
        if (fits(ctx, *v, kMaxFileName, "-m file")) o.map_name = *v;
        return;
    }
    case Opt::Output: {
        auto v = option_value(text, 1, src);
        if (!v || v->empty()) {
            report(ctx, kError, msg::kBadOutputName);
            return;
        }
        if (!fits(ctx, *v, kMaxFileName, "-o file")) return;
        o.output_name = *v;
        trace(ctx, 1, "output file name: %s\n", v->c_str());
        return;
    }
    case Opt::Ignored: return;
    case Opt::Quiet: o.quiet = true; return;
    case Opt::Relocatable:
        o.relocatable = true;
        if (second == 'a' || second == 'A') o.absolute = true;
        return;
    case Opt::StripOrStack:
        if (text.size() >= 5 && compare_nocase(text, "stack", 5) == 0) {
            o.stack_size = option_number(ctx, text, 5, src);
            return;
        }
        if (!is_only(text, 1)) break;
        o.strip = true;
        return;
    case Opt::Task: {
        auto v = option_value(text, 1, src);
        if (!v || v->empty()) {
            report(ctx, kError, msg::kBadTaskName);
            return;
        }
        std::string name = *v;
        // One leading '_' or '$' is dropped before the length check, so "_tsk" and "tsk" name the
        // same task. The "_ep_" and "$ep_" prefixes are added later to this shortened name.
        if (name[0] == '_' || name[0] == '$') name.erase(0, 1);
        if (!fits(ctx, name, kMaxTaskName, "-t task")) return;
        o.task_name = name;
        // Because relocatable is set, parse_command_line does not force absolute for a task;
        // define_linker_symbols therefore tests `task` as well.
        o.relocatable = o.make_static = o.task = true;
        return;
    }
    case Opt::Undefined: {
        auto v = option_value(text, 1, src);
        if (!v || v->empty()) {
            report(ctx, kError, msg::kBadUName);
            return;
        }
        enter_command_line_symbol(ctx, *v, false);
        return;
    }
    case Opt::Version:
        // A fatal report does not return, since fatal_exit throws, so the version cannot change
        // once an object has been read.
        if (ctx.object_read) report(ctx, kFatal, msg::kVersionAfterObjects, t.c_str());
        // Longer text is refused before the switch, so a stamp comes from the next argument or
        // token and not from attached text.
        if (text.size() > 2) {
            report(ctx, kError, msg::kIllegalVersion);
            o.version = CoffVersion::COFF1;
            return;
        }
        switch (second) {
        case '0': o.version = CoffVersion::COFF0; return;
        case '1': o.version = CoffVersion::COFF1; return;
        case '2': o.version = CoffVersion::COFF2; return;
        case 's':
        case 'S': {
            auto stamp = static_cast<std::int32_t>(option_number(ctx, text, 2, src));
            // Stamps 70 to 79 are stored as 70, and 46 as 45; other numbers are kept as given.
            if (stamp >= 70 && stamp <= 79) stamp = 70;
            else if (stamp == 46) stamp = 45;
            o.version_stamp = stamp;
            return;
        }
        }
        report(ctx, kError, msg::kIllegalVersion);
        o.version = CoffVersion::COFF1;
        return;
    case Opt::Warn: o.warn = true; return;
    case Opt::Rescan:
        if (!is_only(text, 1)) break;
        o.rescan = true;
        return;
    }
    // Reached by `break` from the options that must stand alone, when their text is longer than
    // the letter and is not the alternative word either.
    report(ctx, kError, msg::kUnrecognizedOption, t.c_str());
}

void init_library_dirs(LinkContext& ctx) {
    auto value = get_env("C_DIR");
    if (!value) value = get_env("A_DIR");
    if (!value) return;
    const std::string& s = *value;
    std::size_t i = 0;
    // At kMaxEnvDirs the scan stops without a message and the rest of the value is ignored.
    while (ctx.opt.env_dirs.size() < kMaxEnvDirs) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i >= s.size()) break;
        std::size_t end = i;
        while (end < s.size() && s[end] != ';' && s[end] != ' ' && s[end] != '\t') ++end;
        if (end > i) ctx.opt.env_dirs.push_back(s.substr(i, end - i));
        // A blank ends the directory; the next one starts after the ';'
        // when there is one, else after the blank.
        if (end < s.size() && s[end] != ';') {
            // "/a x;/b" gives "/a" and "/b", dropping "x"; "/a /b" has no ';' and gives both
            // directories.
            std::size_t semi = s.find(';', end);
            if (semi != std::string::npos) end = semi;
        }
        i = end + 1;
    }
}

std::vector<std::string> prompt_for_arguments(LinkContext& ctx, const std::string& program) {
    constexpr std::size_t kAnswer = 79;
    auto ask = [&](const std::string& prompt) -> std::string {
        std::fputs(prompt.c_str(), stdout);
        std::fflush(stdout);
        auto line = read_prompt_line();
        if (!line) return {};
        if (line->size() > kAnswer)
            report_plain(ctx, kFatal, msg::kAnswerTooLong, static_cast<int>(kAnswer));
        return *line;
    };
    std::string objects = ask("\n     Object files [.obj]: ");
    // The 26 blanks are as wide as the first prompt, so the continuation lines up with the first
    // answer. It is asked for once, even if it ends in ',' again.
    if (!objects.empty() && objects.back() == ',') objects += ask(std::string(26, ' '));
    std::string commands = ask("     Command files: ");
    std::string def;
    if (commands.empty()) {
        // The default output name comes from the first object name, cut at eight characters:
        // "main.obj,util.obj" gives "main.out" and "longfilename.obj" gives "longfile.out". When
        // command files are named, there is no default and an empty answer adds no "-o".
        std::size_t i = 0;
        while (i < objects.size() && i < 8 && objects[i] != ' ' && objects[i] != '.' &&
               objects[i] != ',')
            ++i;
        def = (objects.empty() ? std::string("a") : objects.substr(0, i)) + ".out";
    }
    std::string output = ask("     Output file [" + def + "]: ");
    if (output.empty()) output = def;
    std::string options = ask("     Options: ");

    std::vector<std::string> args{program};
    auto split = [&](const std::string& s) {
        std::size_t i = 0;
        while (i < s.size()) {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',')) ++i;
            std::size_t j = i;
            while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != ',') ++j;
            if (j > i) {
                // The limit of 100 includes the program name. The "-o" pair below needs two
                // places, so it is refused from 99 on: 98 entries plus the pair make exactly 100.
                if (args.size() >= 100) report_plain(ctx, kFatal, msg::kTooManyArguments);
                args.push_back(s.substr(i, j - i));
            }
            i = j;
        }
    };
    // Options come first because the walk opens files as it meets them, and a version option is
    // fatal once an object has been read. The "-o" pair comes last, so it overrides an output name
    // typed among the options.
    split(options);
    split(objects);
    split(commands);
    if (!output.empty()) {
        if (args.size() >= 99) report_plain(ctx, kFatal, msg::kTooManyArguments);
        args.push_back("-o");
        args.push_back(output);
    }
    return args;
}

void parse_command_line(LinkContext& ctx, std::vector<std::string> args) {
    if (args.size() <= 1) args = prompt_for_arguments(ctx, args.empty() ? "kvbind" : args[0]);
    ctx.messages.file = msg::kCommandLine;
    ctx.messages.line = 0;
    // Files named on the command line may be inputs not read yet: a fatal
    // error on the way must not remove one of them as the output.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!args[i].empty() && args[i][0] == '-') {
            if (takes_next_argument(std::string_view(args[i]).substr(1))) ++i;
            continue;
        }
        std::string name = args[i];
        // The same extension rule as in the walk below, so the listed name matches the one given
        // to open_input.
        set_extension(name, "obj", false);
        ctx.named_inputs.push_back(name);
    }
    std::size_t next = 1;
    ArgumentSource src(args, next);
    while (next < args.size()) {
        // `next` must already be past the option when parse_option runs, because the source reads
        // the option's value from there.
        std::string arg = args[next++];
        if (!arg.empty() && arg[0] == '-') {
            parse_option(ctx, std::string_view(arg).substr(1), src);
        } else {
            set_extension(arg, "obj", false);
            open_input(ctx, arg);
        }
    }
    LinkOptions& o = ctx.opt;
    // These checks wait for the end of the walk, since the options may come in any order.
    if (o.relocatable && o.strip) {
        report_plain(ctx, kWarning, msg::kRIncompatibleS);
        o.strip = false;
    }
    if (!o.relocatable) o.absolute = true;
    // set_entry_point later looks up these same two names and gives them the address of the entry
    // point.
    if (o.task && (o.init_model != 0 || !o.entry_name.empty())) {
        enter_command_line_symbol(ctx, "_ep_" + o.task_name, true);
        enter_command_line_symbol(ctx, "$ep_" + o.task_name, true);
    }
}

}  // namespace kv::link
