// kvweave: puts the C source lines into the generated assembly as comments.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/alloc.hpp"
#include "common/args.hpp"
#include "common/banner.hpp"
#include "common/file_identity.hpp"
#include "common/paths.hpp"
#include "common/staged_output.hpp"
#include "listing/coff_input.hpp"
#include "listing/weave/weaver.hpp"

namespace {

using namespace kv::weave;

// Leaves by throwing, so the destructors on the way out run and an open TempOutput is closed
// without being renamed. The exception is no WeaveError, so the catch around weaver.run() lets it
// pass.
[[noreturn]] void stop(const std::string& text, int status = 1) {
    std::fputs(text.c_str(), stdout);
    throw kv::ProgramExit{status};
}

std::string banner() {
    return "C Source Interlist Utility                  " + std::string(kv::kVersionText) + "\n" +
           std::string(kv::kNoticeLine) + "\n";
}

constexpr const char* kUsage =
    "\n Syntax  : kvweave [-options] infile [outfile]\n"
    "\n Options : (case insensitive)\n"
    "       b - Don't list blank or useless lines\n"
    "       q - Suppress banner and status messages\n"
    "       r - Remove symbolic debug directives\n"
    "\n Notes   : This program is run on the output of the compiler\n"
    "           to merge the C source with the generated assembly\n"
    "           code.  The -o option must be used in the compiler\n"
    "           in order for this utility to work properly.  Use\n"
    "           the -r flag to defeat the output of the -o flag.\n\n";

// The output is written to a temporary beside the file its name reaches (a
// symbolic link stays a link) and renamed over it at the end, so that a
// failed run leaves no half file.
class TempOutput {
public:
    explicit TempOutput(const std::string& target) : target_(target) {}
    ~TempOutput() {
        if (file_) std::fclose(file_);
    }

    // On false file_ stays null, so write() and finish() may be called only after a create() that
    // returned true.
    bool create() {
        file_ = staged_.open(target_, "w");
        return file_ != nullptr;
    }
    // After the first failure later texts are dropped and the error number of that failure is
    // kept; the caller hears of it only from finish().
    void write(std::string_view text) {
        if (!failed_ && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail();
    }
    // The order matters: flush and close must both succeed before commit(), or an incomplete file
    // could take the target's name. file_ is set to null after the close so that the destructor
    // does not close it a second time.
    void finish() {
        if (!failed_ && std::fflush(file_) != 0) fail();
        const int closed = std::fclose(file_);
        file_ = nullptr;
        if (!failed_ && closed != 0) fail();
        if (!failed_) {
            if (int error = staged_.commit()) {
                failed_ = true;
                error_ = error;
            }
        }
        if (failed_) {
            staged_.discard();
            stop("\n>> Error while writing file : " + target_ + ": " + std::strerror(error_) + "\n");
        }
    }

private:
    // Falls back to EIO when errno is 0, as strerror(0) would report no error in the message of
    // finish().
    void fail() {
        failed_ = true;
        error_ = errno != 0 ? errno : EIO;
    }

    std::string target_;
    kv::StagedOutput staged_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    int error_ = 0;
};

// Checks the names before anything is written, then weaves into the staged file and commits it
// last. A normal run returns 0; the failures handled here leave through stop().
int run(std::vector<std::string>& args) {
    Options options;
    std::vector<std::string> names;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!a.empty() && a[0] == '-') {
            // Letters may be joined, so "-bq" sets two options. Unknown letters are ignored, and a
            // lone "-" counts as an option without letters, not as a name.
            for (std::size_t k = 1; k < a.size(); ++k) {
                switch (std::tolower(static_cast<unsigned char>(a[k]))) {
                    case '?': stop(banner() + kUsage, 0);
                    case 'b': options.drop_useless = true; break;
                    case 'q': options.quiet = true; break;
                    case 'r': options.remove_debug = true; break;
                    default: break;
                }
            }
            continue;
        }
        names.push_back(a);
        if (names.size() > 2) stop("\n>> ERROR - Garbage on command line");
    }
    // With -q the banner still appears when no name was given, since the user is about to be
    // prompted anyway.
    if (!(options.quiet && !names.empty())) std::fputs(banner().c_str(), stdout);
    std::string input;
    if (names.empty()) {
        std::fputs("\n   Compiled assembly file [.asm]: ", stdout);
        std::fflush(stdout);
        input = kv::read_prompt_line().value_or("");
    } else {
        input = names[0];
    }
    kv::set_extension(input, "asm", false);
    std::string output;
    if (names.size() > 1) {
        output = names[1];
        kv::set_extension(output, "cl", false);
    } else {
        // Without a second name the output stands beside the input: "foo.asm" gives "foo.cl".
        output = input;
        kv::strip_extension(output);
        output += ".cl";
    }

    std::vector<std::uint8_t> bytes;
    std::string cause;
    bool opened;
    const bool read_ok = kv::listing::read_whole_file(input, bytes, cause, opened);
    if (!opened) stop("\n>> Cannot open input file : " + input + ", Aborting\n");
    if (!read_ok) stop("\n>> Error while reading file\n");

    struct stat st {};
    // stat follows symbolic links, so a link to a folder is refused too. A name that does not
    // exist yet fails the stat and goes on.
    if (::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        stop("\n>> Output file : " + output + " is a folder, Aborting\n");
    if (kv::same_file(input, output)) stop("\n>> Output file : " + output + " is the input file, Aborting\n");
    TempOutput out(output);
    if (!out.create()) stop("\n>> Cannot open temp file : " + output + ", Aborting\n");

    // Weaver calls this when a function first needs its source, so a clash with the output shows
    // up in the middle of the run. A nullptr makes Weaver throw its own "Cannot open C file"
    // error.
    auto open_source = [&](const std::string& name) -> std::FILE* {
        // The output must never replace a source it reads.
        if (kv::same_file(name, output))
            stop("\n>> Output file : " + output + " is the C file : " + name + ", Aborting\n");
        if (!kv::is_plain_file(name)) return nullptr;
        return std::fopen(name.c_str(), "rb");
    };
    std::string text(bytes.begin(), bytes.end());
    // The raw bytes are released before split_lines copies the text, so that the input is not held
    // three times at once.
    bytes.clear();
    bytes.shrink_to_fit();
    Weaver weaver(options, split_lines(text), open_source, [&](std::string_view t) { out.write(t); }, stdout);
    text.clear();
    try {
        weaver.run();
    } catch (const WeaveError& e) {
        stop(e.text);
    }
    // Reached only when the whole input was woven; a WeaveError has left through stop() before,
    // and the staged file is not committed.
    out.finish();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return kv::run_program(argc, argv, [](std::vector<std::string>& args) {
        try {
            return run(args);
        } catch (const std::bad_alloc&) {
            // run()'s objects are already unwound here, so their memory is back before the message
            // is printed.
            std::fputs("\n>> Out of memory, Aborting\n", stdout);
            return 1;
        }
    });
}
