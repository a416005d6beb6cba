// kvfixlist: writes for every source of a linked file an assembly file that
// fixes the linked addresses and copies the source in.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "archive/arpath.hpp"
#include "common/alloc.hpp"
#include "common/arg_cursor.hpp"
#include "common/args.hpp"
#include "common/banner.hpp"
#include "common/file_identity.hpp"
#include "listing/coff_input.hpp"
#include "listing/fixlist/abs_files.hpp"

namespace {

using namespace kv::fixlist;

constexpr std::string_view kTitle = "VRXQ47xx Absolute Lister";

[[noreturn]] void stop(const std::string& text) {
    // Messages go to standard output, errors included. Leaving by an exception unwinds the stack,
    // so destructors still run.
    std::fputs(text.c_str(), stdout);
    throw kv::ProgramExit{1};
}

struct Settings {
    Extensions ext;
    bool quiet = false;
    std::optional<std::string> input;
};

// Option letters can share one argument: "-qeaasm" sets quiet and then the assembly extension
// "asm". Arguments that do not start with '-' are input names, an empty one included, and a second
// one stops the program.
Settings read_command_line(const std::vector<std::string>& args) {
    Settings s;
    kv::ArgCursor cursor(args);
    while (auto arg = cursor.next_arg()) {
        if (arg->empty() || (*arg)[0] != '-') {
            if (s.input) stop("Error:  Only one input file allowed\n");
            s.input = *arg;
            continue;
        }
        for (std::size_t i = 1; i < arg->size(); ++i) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>((*arg)[i])));
            if (c == 'q') {
                s.quiet = true;
                continue;
            }
            if (c == 'e') {
                // Stays '\0' when 'e' is the last letter; the switch then finds no target and the
                // message shows "-e" alone.
                const char which = i + 1 < arg->size() ? (*arg)[i + 1] : '\0';
                std::string* target = nullptr;
                switch (std::tolower(static_cast<unsigned char>(which))) {
                    case 'a': target = &s.ext.assembly; break;
                    case 'c': target = &s.ext.c; break;
                    case 'h': target = &s.ext.header; break;
                    default: break;
                }
                if (target == nullptr) {
                    std::string text = ">> invalid option -e";
                    if (which != '\0') text += which;
                    std::printf("%s (ignored)\n", text.c_str());
                } else {
                    std::string value = arg->substr(i + 2);
                    // Nothing attached, as in "-ea asm", so the next argument is used up as the
                    // value. If there is none, the default extension stays.
                    if (value.empty()) {
                        if (auto next = cursor.next_arg()) value = *next;
                    }
                    if (!value.empty()) *target = value;
                }
                // The rest of the argument was the value or belongs to an unknown -e option, so it
                // must not be scanned as letters.
                break;
            }
            std::printf(">> invalid option -%c (ignored)\n", (*arg)[i]);
            // An unknown letter drops the rest of its argument: "-xq" does not set quiet.
            break;
        }
    }
    return s;
}

bool write_file(const std::string& name, const std::string& text) {
    bool opened = false;
    int err = kv::listing::write_whole_file(name, text, opened);
    // Has to be tested before `err`, which is also nonzero when the open fails. Both failures end
    // the program through stop, so a return means the file is complete.
    if (!opened) stop("\nCannot open output file " + name + " for writing\n");
    if (err != 0) stop("\nCannot write output file " + name + ": " + std::strerror(err) + "\n");
    return true;
}

int run(std::vector<std::string>& args) {
    Settings s = read_command_line(args);
    if (!s.quiet) std::fputs(kv::banner(kTitle, 40).c_str(), stdout);
    std::string input;
    if (s.input) {
        input = *s.input;
    } else {
        std::fputs("\n   Name of input file [.out]:", stdout);
        std::fflush(stdout);
        input = kv::read_prompt_line().value_or("");
    }
    kv::ar::path_set_extension(input, "out", false);

    std::vector<std::uint8_t> bytes;
    std::string cause;
    bool opened;
    const bool read_ok = kv::listing::read_whole_file(input, bytes, cause, opened);
    if (!opened) stop("\nCannot open \"" + input + "\" as input\n");
    kv::coff::CoffObject obj;
    // The order keeps load_coff away from the partial bytes of a failed read. Passing false
    // accepts a file of any target id.
    if (!read_ok || kv::listing::load_coff(bytes, obj, false) != kv::listing::CoffFault::None) {
        stop("\nInput file \"" + input + "\" is not an object file\n");
    }

    const LinkedProgram program = collect(obj);
    bool any_source = false;
    std::vector<std::string> written;
    // Runs parallel to `written`: entry k is the source for which file k was made.
    std::vector<std::string> written_for;
    for (const SourceRecord& r : program.sources) {
        const SourceKind kind = classify(r.name, s.ext);
        if (kind == SourceKind::Header) continue;
        // Set before the name checks, so the warning about missing file symbols does not appear
        // when sources were found but skipped.
        any_source = true;
        const std::string name = abs_name(r.name);
        // abs_name drops the folder and changes the extension, so a source or input already called
        // "z.abs" in the current folder would be its own output. This must be checked before
        // write_file, which opens for writing and so empties the file.
        if (kv::same_file(name, r.name) || kv::same_file(name, input)) {
            std::printf("\nWarning:  Output file %s would overwrite an input file; it is not written.\n",
                        name.c_str());
            continue;
        }
        bool again = false;
        for (std::size_t k = 0; k < written.size() && !again; ++k) {
            // Sources from different folders can share an output name: "a/z.c" and "b/z.c" both
            // give "z.abs". The first one keeps it and later ones are only warned about.
            if (kv::same_file(name, written[k])) {
                std::printf("\nWarning:  Output file %s is already written for %s; it is not written for %s.\n",
                            name.c_str(), written_for[k].c_str(), r.name.c_str());
                again = true;
            }
        }
        if (again) continue;
        write_file(name, abs_text(program, r, kind, s.ext));
        // Reached only after a complete write, so a skipped source never blocks a later one.
        written.push_back(name);
        written_for.push_back(r.name);
    }
    if (!any_source) stop("\nWarning:  No filename symbol in COFF; no output is created.\n");
    // Skipping some sources still counts as success; the result is 1 only when no file at all was
    // written.
    return written.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    return kv::run_program(argc, argv, [](std::vector<std::string>& args) {
        try {
            return run(args);
        } catch (const std::bad_alloc&) {
            // Prints a fixed text, so reporting the failure needs no new string.
            std::fputs("\nCannot allocate memory, Aborting\n", stdout);
            return 1;
        }
    });
}
