// kvlibgen: builds an object library from an archive of sources by running
// the compiler shell on each member and the archiver on the result.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "common/arg_cursor.hpp"
#include "common/args.hpp"
#include "common/banner.hpp"
#include "common/file_identity.hpp"
#include "shell/common/files.hpp"
#include "shell/kvlibgen/builder.hpp"
#include "shell/kvlibgen/options.hpp"

namespace {

constexpr std::string_view kTitle = "VRXQ47xx Library Builder";
constexpr std::size_t kTitleWidth = 33;

constexpr std::string_view kUsageLines[] = {
    "",
    "Options:",
    "  --v    Verbose",
    "  --u    Use existing headers",
    "  --h    Install archive headers",
    "  --c    Install archive source files",
    "  --k    Don't check for overwrite of existing files",
    "  --q    No feedback at all (quiet)",
    "",
    "Library Build Options:",
    "  -g           symbolic debugging",
    "  -vXX         target processor: 45, 4xx, or 70",
    "  -r<register> reserve a global register",
    "",
    "Parser options:  -p<options...>",
    "  -pk    K&R compatibility            -pwN   warning level N",
    "  -p?    enable trigraph expansion",
    "",
    "Type checking options:  -t<options...>",
    "  -tf    relax prototype checking     -tp    relax pointer combinations",
    "",
    "Default file extensions:  -e...",
    "  -ea<.ext> extension for assembly files (default is .asm)",
    "  -eo<.ext> extension for object files   (default is .obj)",
    "",
    "Runtime model options:  -m<options...>",
    "  -ma    aliased variables            -mb    avoid repeat instruction",
    "  -mn    normal optim w/debug         -mx    avoid 'Q7x silicon bugs",
    "  -ml    no LDPK optimization         -ms    optim for space over speed",
    "",
    "Optimizations:  -o<options...>",
    "  -o     optimize (level 2)           -o0    level 0: register optim",
    "  -ox    inline function expansion    -o1    level 1: +local optim",
    "  -o2    level 2: +global optim       -o3    level 3: +file level optim",
    "  -oe    no calls by interrupts",
    "",
    "Inline Function Expansion:  -x<options...>",
    "  -x1    built-in functions only      -x(2)  enable all",
    "",
    "Assembler options:  -a<options...>",
    "  -as    keep local symbols           -ap    'Q4x to 'Q4xx/Q7x port switch",
    "",
};

// Every kvshell run ignores the user's default options and keeps its
// temporary files in the current directory.
void adjust_environment() {
    ::unsetenv("C_OPTION");
    ::unsetenv("Q4700_C_OPTION");
    // Overwrites the variable just where it already exists, so a name the user never set stays
    // unset. Child processes inherit the result.
    if (std::getenv("TMP")) ::setenv("TMP", ".", 1);
    if (std::getenv("Q4700_TMP")) ::setenv("Q4700_TMP", ".", 1);
}

// Returns the exit status: 0 after the usage text or once every archive is built, 1 for no input,
// a clash of file names or a failed build. All names are checked before the first build starts, so
// a clash in the last archive also keeps the first from being built.
int run_libgen(std::vector<std::string>& args) {
    using namespace kv::libgen;
    std::fputs(kv::banner(kTitle, kTitleWidth).c_str(), stdout);
    // args[0] is the program name, so a size of 1 means that no argument was given. That counts as
    // a request for help and ends with status 0.
    if (args.size() <= 1) {
        std::printf("Usage:  %s [-options] <archive> [-l <output library>] <archive>...\n",
                    args.empty() ? "kvlibgen" : args[0].c_str());
        // A string_view promises no terminating null, so the length goes along as the precision,
        // which printf takes as an int.
        for (std::string_view line : kUsageLines) std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
        return 0;
    }
    // The builder keeps a reference to these settings, so they must outlive it and be complete
    // before it runs.
    LibgenSettings settings;
    kv::ArgCursor cursor(args);
    std::string messages;
    // Option messages are warnings: they are printed and the run goes on with whatever was
    // accepted.
    parse_libgen_options(cursor, settings, messages);
    std::fputs(messages.c_str(), stdout);
    if (settings.archives.empty()) {
        std::fputs(">> No input libraries\n", stdout);
        return 1;
    }

    // No library written may be an archive read or another library written.
    for (std::size_t i = 0; i < settings.archives.size(); ++i) {
        std::string out = output_name(settings.archives[i]);
        for (std::size_t j = 0; j < settings.archives.size(); ++j) {
            const std::string& in = settings.archives[j].input;
            // j also takes the value i, so an archive is compared with its own output: "a.lib"
            // given without -l yields the output name "a.lib" and is refused here.
            if (kv::same_file(out, in)) {
                std::printf("\n>> Output library \"%s\" would overwrite input archive \"%s\"\n", out.c_str(),
                            in.c_str());
                return 1;
            }
            std::string other = output_name(settings.archives[j]);
            // With j < i each pair of outputs is compared once and no output with itself. "a.src
            // a.txt" is caught here, as both give "a.lib".
            if (j < i && kv::same_file(out, other)) {
                std::printf("\n>> Output library \"%s\" is written twice\n", out.c_str());
                return 1;
            }
        }
    }

    // Must come before the first build, because the tools started there inherit this environment.
    adjust_environment();
    Builder builder(settings);
    // The first failure ends the run; archives behind it are not attempted.
    for (const ArchiveRequest& request : settings.archives)
        if (!builder.build(request)) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The handler sits inside the callback, so running out of memory at any point of the run
    // becomes a message and status 1.
    return kv::run_program(argc, argv, [](std::vector<std::string>& args) {
        try {
            return run_libgen(args);
        } catch (const std::bad_alloc&) {
            std::fputs("\n>> OUT OF MEMORY - ABORTING\n", stdout);
            return 1;
        }
    });
}
