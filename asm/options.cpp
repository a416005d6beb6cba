/*
 * Turns the argument strings into a CommandLine. Arguments that begin with '-' are walked letter
 * by letter against the option table, so "-lq" sets two options, while a letter that takes text
 * claims the remainder of its argument. Other arguments are file names, kept in the order given.
 * Order matters: -u can remove only defines already read, and "-?" ends the reading at once. The
 * loud flag decides whether problems are printed and the fatal ones thrown, or pass without a
 * message.
 */
#include "asm/options.hpp"

#include <cctype>
#include <cstdio>

#include "asm/option_table.hpp"
#include "common/alloc.hpp"

namespace kvasm {

namespace {

constexpr std::size_t kMaxDefines = 32;
constexpr std::size_t kMaxIncludeDirs = 32;  // the source's own directory included
constexpr std::size_t kMaxHeaders = 10;
constexpr std::size_t kMaxHeaderName = 1011;
constexpr std::size_t kMaxMaclibName = 255;
constexpr std::size_t kMaxArgument = 1024;

// An over-long name or value is refused, never cut.
void refuse(const std::string& what, bool loud) {
    // In a quiet reading the call just returns, and option_group then leaves the argument without
    // storing its text.
    if (!loud) return;
    std::printf("\n>>>ERROR - Argument too long: %s\n", what.c_str());
    throw kv::ProgramExit{1};
}

// Index 0 is the dash, so the walk starts at 1. Cases that take text return when done, because the
// text must not be read as more letters; plain switches break and go on to the next letter.
void option_group(const std::string& arg, CommandLine& cl, bool loud) {
    Options& o = cl.opt;
    for (std::size_t i = 1; i < arg.size(); ++i) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char above 127 can have.
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[i])));
        std::string rest = arg.substr(i + 1);
        const OptionRow* row = nullptr;
        for (const OptionRow& r : kOptionTable)
            if (r.letter == c) row = &r;
        if (!row) continue;
        switch (row->action) {
        case OptAction::Absolute: o.absolute = true; o.listing = true; break;
        case OptAction::CaseFold: o.case_insensitive = true; break;
        case OptAction::SourceDebug: o.source_debug = true; break;
        case OptAction::Listing: o.listing = true; break;
        case OptAction::Quiet: o.quiet = true; break;
        case OptAction::KeepLabels: o.keep_labels = true; break;
        case OptAction::CrossReference: o.xref = true; o.listing = true; break;
        // Repeating the letter raises the level, up to 2: "-ww" turns on the repeat checks of
        // check_pipeline besides the sequence checks.
        case OptAction::PipelineCheck: if (o.pipeline_checks < 2) ++o.pipeline_checks; break;
        // The first -p gives 1 and a second gives 49; a third goes back to 1.
        case OptAction::Porting: o.porting = o.porting == 1 ? 49 : 1; break;
        case OptAction::Stop: cl.stop = true; return;
        case OptAction::Define:
            if (rest.empty()) return;
            if (rest.size() > kMaxArgument) return refuse(arg, loud);
            if (o.defines.size() >= kMaxDefines) {
                if (loud) std::fputs("\nToo many -d options (32 max)\n", stdout);
            } else {
                o.defines.push_back(rest);
            }
            return;
        case OptAction::Undefine:
            for (std::size_t k = 0; k < o.defines.size(); ++k)
                if (o.defines[k] == rest) {
                    // The last define fills the gap, so removal can change the order of those that
                    // remain.
                    o.defines[k] = o.defines.back();
                    o.defines.pop_back();
                    break;
                }
            return;
        case OptAction::IncludeDir:
            if (rest.size() > kMaxArgument) return refuse(arg, loud);
            // One place is held back for the source's own directory, so 31 -i directories are
            // accepted and the 32nd is turned away.
            if (o.include_dirs.size() + 1 >= kMaxIncludeDirs) {
                if (loud) std::fputs("\nToo many -i options (32 max)\n", stdout);
            } else {
                o.include_dirs.push_back(rest);
            }
            return;
        case OptAction::MacroLibrary:
            if (rest.size() > kMaxMaclibName) return refuse(arg, loud);
            o.maclib = rest;
            o.maclib_given = true;
            return;
        case OptAction::PreInclude: {
            // The first character of the text selects the kind and the rest is the name: "-hifoo"
            // stores "foo" with the flag true, "-hcfoo" with false.
            char kind = rest.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
            std::string name = rest.empty() ? "" : rest.substr(1);
            if ((kind != 'c' && kind != 'i') || name.empty()) {
                if (loud) std::printf("\nImproper use of option %s\n", arg.c_str());
            } else if (name.size() > kMaxHeaderName) {
                if (loud) std::printf("\nFilename %s for -h too long\n", name.c_str());
            } else if (o.headers.size() >= kMaxHeaders) {
                if (loud) std::fputs("\nToo many -h include files (10 max)\n", stdout);
            } else {
                o.headers.push_back({name, kind == 'i'});
            }
            return;
        }
        case OptAction::Version: {
            cl.version_given = true;
            auto is_x = [](char x) { return x == 'x' || x == 'X'; };
            if (i + 3 < arg.size() && arg[i + 1] == '4' && is_x(arg[i + 2]) && is_x(arg[i + 3])) {
                o.version = 49;
                // Skips "4xx"; the loop's own increment then moves to the letter after it.
                i += 3;
                break;
            }
            // Accumulation stops once the value has six digits, so it fits an int, and the second
            // loop drops the digits left over: 1234567 gives 123456. Without digits the version
            // becomes 0.
            long v = 0;
            std::size_t j = i + 1;
            while (j < arg.size() && std::isdigit(static_cast<unsigned char>(arg[j])) && v < 100000)
                v = v * 10 + (arg[j++] - '0');
            while (j < arg.size() && std::isdigit(static_cast<unsigned char>(arg[j]))) ++j;
            o.version = static_cast<int>(v);
            // Steps back to the last digit so that the loop's increment lands on the next letter:
            // in "-v50g" the g is still read as an option.
            i = j - 1;
            break;
        }
        case OptAction::Debug:
            for (std::size_t k = i + 1; k < arg.size(); ++k)
                if (arg[k] == 'd') o.debug_trace = true;
            return;
        }
    }
}

}  // namespace

CommandLine read_command_line(const std::vector<std::string>& args, bool loud) {
    CommandLine cl;
    for (const std::string& a : args) {
        if (!a.empty() && a[0] == '-') {
            option_group(a, cl, loud);
            if (cl.stop) return cl;
            continue;
        }
        if (a.size() > kMaxArgument) refuse(a, loud);
        cl.files.push_back(a);
        if (cl.files.size() > 3 && loud) {
            std::fputs("\n>>>ERROR - Garbage on command line\n", stdout);
            throw kv::ProgramExit{1};
        }
    }
    // The third name is the listing file, so giving one turns the listing on without -l.
    if (cl.files.size() == 3) cl.opt.listing = true;
    return cl;
}

}  // namespace kvasm
