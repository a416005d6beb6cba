// kvsymmap: the cross-reference report of a linked file.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "archive/arpath.hpp"
#include "common/alloc.hpp"
#include "common/arg_cursor.hpp"
#include "common/args.hpp"
#include "common/banner.hpp"
#include "common/file_identity.hpp"
#include "listing/coff_input.hpp"
#include "listing/symmap/report.hpp"
#include "listing/symmap/xref_store.hpp"

namespace {

using namespace kv::symmap;

constexpr std::string_view kTitle = "VRXQ47xx XREF Utility";

// Messages go to the error stream; standard output is flushed around each.
void message(const char* kind, const std::string& text) {
    // Text still buffered for standard output goes out first, so a message appears after the
    // output that preceded it when both streams share a terminal.
    std::fflush(stdout);
    std::fprintf(stderr, ">> %s%s\n", kind, text.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
}

// Leaves by throwing ProgramExit with status 1, so callers need no return after it.
[[noreturn]] void fatal(const std::string& text) {
    message("", text);
    throw kv::ProgramExit{1};
}

void warning(const std::string& text) { message("warning: ", text); }

// names holds at most two entries: the input file, then the output file.
struct Settings {
    ReportSettings report;
    bool quiet = false;
    bool trace = false;
    std::vector<std::string> names;
};

// Ends the run with status 1 even when help was asked for. The option list is added for -h but not
// for a missing filename.
[[noreturn]] void usage(const std::string& program, bool options) {
    std::string text = kv::banner_title(kTitle, 40) + "\n" + std::string(kv::kNoticeLine) + "\n";
    text += "Usage: " + program + " [-options] filename\n\n";
    if (options) text += "Options:\n  -q        Quiet Operation\n  -l        Lines per page\n\n";
    std::fputs(text.c_str(), stdout);
    throw kv::ProgramExit{1};
}

// Option letters may be run together: -qt sets quiet and truncate_names. An argument that is empty
// or does not begin with '-' is a filename, while a lone '-' has no letters and changes nothing.
// Without a filename usage ends the run, so a returned Settings has a names[0].
Settings read_command_line(const std::vector<std::string>& args) {
    Settings s;
    kv::ArgCursor cursor(args);
    const std::string program = args.empty() ? "kvsymmap" : args[0];
    while (auto arg = cursor.next_arg()) {
        if (arg->empty() || (*arg)[0] != '-') {
            if (s.names.size() < 2) {
                s.names.push_back(*arg);
            } else {
                message("", "additional filenames ignored");
            }
            continue;
        }
        for (std::size_t i = 1; i < arg->size(); ++i) {
            const char c = (*arg)[i];
            switch (c) {
                case 'd': case 'D': s.trace = true; break;
                case 'q': case 'Q': s.quiet = true; break;
                case 't': case 'T': s.report.truncate_names = true; break;
                case 'h': case 'H': usage(program, true);
                case 'l': case 'L': {
                    // The value is the rest of this argument or, when nothing follows the letter,
                    // the whole next argument: -l50 and -l 50 both give 50, and -ql50 sets quiet
                    // as well.
                    std::string value = arg->substr(i + 1);
                    if (value.empty()) {
                        if (auto next = cursor.next_arg()) value = *next;
                    }
                    // Read as "%d" does, a number out of range held at the limit.
                    char* end = nullptr;
                    // Conversion stops at the first character that does not fit a number, so 40x
                    // gives 40. When nothing converts, end stays at the start and lines_per_page
                    // keeps its former value.
                    const long n = std::strtol(value.c_str(), &end, 10);
                    if (end != value.c_str()) {
                        // Where long is wider than int, the clamp keeps the cast from changing the
                        // number: 99999999999 becomes INT_MAX.
                        s.report.lines_per_page = static_cast<int>(std::clamp<long>(n, INT_MIN, INT_MAX));
                    } else {
                        warning("missing arguments (-l ignored)");
                    }
                    // The rest of the argument belonged to the value, so the letter loop must end
                    // here; otherwise the digits of -l50 would be taken as options.
                    i = arg->size();
                    break;
                }
                default: {
                    std::string text = "invalid option: -";
                    text += c;
                    warning(text + " (ignored)");
                }
            }
        }
    }
    if (s.names.empty()) usage(program, false);
    return s;
}

// Takes one linked file to one report. Each failing step leaves through fatal, so the return of 0
// is reached after the report has been written.
int run(std::vector<std::string>& args) {
    Settings s = read_command_line(args);
    std::string input = s.names[0];
    kv::ar::path_set_extension(input, "out", false);
    // The default output name grows from the input name as adjusted above, not from the argument
    // as typed.
    std::string output = input;
    if (s.names.size() > 1) {
        output = s.names[1];
    } else {
        kv::ar::path_set_extension(output, "xrf", true);
    }

    std::vector<std::uint8_t> bytes;
    std::string cause;
    bool opened;
    const bool read_ok = kv::listing::read_whole_file(input, bytes, cause, opened);
    // A file that cannot be opened ends the run before the title is printed; a failed read is
    // reported after it.
    if (!opened) fatal("cannot open input file '" + input + "': " + cause);
    if (!s.quiet) {
        std::printf("%s\n%s", kv::banner_title(kTitle, 30).c_str(), std::string(kv::kNoticeLine).c_str());
        std::fflush(stdout);
    }
    // Must come before write_whole_file, since a report written over the input would destroy the
    // linked file. It covers a name from the command line and the derived one alike.
    if (kv::same_file(input, output)) fatal("cannot open output file '" + output + "': it is the input file");
    if (!read_ok) fatal("error reading COFF file");

    kv::coff::CoffObject obj;
    switch (kv::listing::load_coff(bytes, obj, true)) {
        case kv::listing::CoffFault::None: break;
        case kv::listing::CoffFault::Magic: fatal("COFF file has wrong magic number");
        case kv::listing::CoffFault::Read: fatal("error reading COFF file");
        case kv::listing::CoffFault::SectionName: fatal("error reading COFF file - corrupted section header");
    }
    const kv::coff::CoffSection* xref = nullptr;
    for (const kv::coff::CoffSection& sec : obj.sections) {
        // There is no break, so with several .xref sections the last one counts. The pointer leads
        // into obj.sections, which must not change while it is in use.
        if (sec.name == ".xref") xref = &sec;
    }
    if (xref == nullptr || xref->header.s_scnptr == 0 || xref->header.s_size == 0) fatal("no xref data in COFF file");

    std::FILE* trace = s.trace ? stdout : nullptr;
    SymbolStore store;
    if (!read_xref_section(xref->data, store, trace)) fatal("error reading COFF file");
    // Needs the filled store: it changes occurrences already there and adds no names.
    apply_symbol_table(obj, store, trace);

    s.report.input_name = input;
    s.report.date = date_text(std::time(nullptr));
    // The report is complete in memory before write_whole_file is called, so a fault in the input
    // leaves an earlier output file as it was.
    const std::string report = make_report(store, s.report);

    bool created = false;
    int err = kv::listing::write_whole_file(output, report, created);
    if (!created) fatal("cannot open output file '" + output + "': " + std::strerror(err));
    if (err != 0) fatal("cannot write output file '" + output + "': " + std::strerror(err));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Running out of memory becomes a message and status 1; ProgramExit passes through to
    // run_program.
    return kv::run_program(argc, argv, [](std::vector<std::string>& args) {
        try {
            return run(args);
        } catch (const std::bad_alloc&) {
            message("", "out of memory (aborting)");
            return 1;
        }
    });
}
