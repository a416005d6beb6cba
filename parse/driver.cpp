/*
 * Runs one parser invocation from the command line to the exit status. run_parser settles the file
 * names, refuses outputs that clash with inputs, opens the files and hands over to compile_files,
 * which takes one source or, in program mode, the listed sources in turn. The parts share their
 * state through ParserContext, where an OutputFile carries opened, dropped and met_as_input, set
 * during the run and read when it is settled. end_of_run has to come last: it closes and settles
 * the side outputs before the icode file, so that their errors still count. An EndRun exception
 * leads there too.
 */
#include "parse/semantics.hpp"
#include "parse/driver.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/args.hpp"
#include "common/banner.hpp"
#include "common/file_identity.hpp"
#include "common/paths.hpp"
#include "parse/context.hpp"
#include "parse/diag.hpp"
#include "parse/front_end.hpp"
#include "parse/options.hpp"
#include "parse/preprocessor.hpp"

namespace kv::parse {

namespace {

constexpr const char* kTitle = "VRXQ47xx ANSI C Compiler";
constexpr std::size_t kTitleWidth = 37;

std::string derived(const std::string& source, const char* ext) {
    std::string name = source;
    set_extension(name, ext, true);
    return name;
}

// The name points into the ParserContext, so an entry must not outlive it. The message is a printf
// format that takes the name as its one argument.
struct Output {
    bool wanted;
    const std::string* name;
    const char* message;
};

// The outputs this run opens, in the order they are opened.
std::vector<Output> outputs(const ParserContext& ctx) {
    // run_parser picks messages by position (1 for .pp, 2 for prototypes, 3 for the error
    // listing), so a new entry goes at the end or those indexes change with it.
    return {
        {!ctx.opt.preprocess_only, &ctx.icode_name, ">> Cannot open I-file '%s'\n"},
        {ctx.opt.pp_listing, &ctx.pp_name, ">> Cannot open .pp file '%s'\n"},
        {ctx.opt.prototypes, &ctx.pro_name, ">> Cannot open prototype file '%s'\n"},
        {ctx.opt.error_listing, &ctx.err_name, ">> Cannot open error listing file '%s'\n"},
    };
}

// The first wanted output that is one of the run's inputs (every source,
// every command file) or an output met before it, if any.
const Output* clashing_output(const ParserContext& ctx, const std::vector<Output>& outs) {
    // Names get their extension as next_source gives it, but on a copy, so the comparison sees the
    // names that will be opened. An input that turns up later is caught by open_input.
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < ctx.sources.size(); ++i) {
        std::string name = ctx.sources[i];
        set_extension(name, "c", false);
        inputs.push_back(name);
    }
    inputs.insert(inputs.end(), ctx.command_files.begin(), ctx.command_files.end());
    for (std::size_t k = 0; k < outs.size(); ++k) {
        const Output& o = outs[k];
        if (!o.wanted) continue;
        for (const auto& in : inputs)
            if (kv::same_file(*o.name, in)) return &o;
        // Compares with earlier wanted outputs, so the later of a pair is reported: if .pp and the
        // error listing share a file, k = 3 meets j = 1 and the error listing message is printed.
        for (std::size_t j = 0; j < k; ++j)
            if (outs[j].wanted && kv::same_file(*o.name, *outs[j].name)) return &o;
    }
    return nullptr;
}

// Failure does not stop the run: flag is the option itself in the context, and clearing it turns
// the feature off from here on. opened tells settle_output and open_input that there is a staged
// file to deal with.
std::FILE* open_side_output(OutputFile& out, const std::string& name, const char* message, bool& flag) {
    std::FILE* f = out.stage.open(name, "w");
    if (!f) {
        std::printf(message, name.c_str());
        flag = false;
    }
    out.opened = f != nullptr;
    return f;
}

// Closes a side output and checks every write that went to it; a failure
// is reported with the cause, the output given up and counted as an error.
void close_side_output(ParserContext& ctx, std::FILE*& f, OutputFile& out, const std::string& name,
                       const char* what) {
    if (!f) return;
    // Cleared so that a stale errno is not reported as the cause. ferror also remembers an earlier
    // failed write; the flush may then succeed with errno still 0, and EIO is used instead.
    errno = 0;
    int error = 0;
    if (std::fflush(f) != 0 || std::ferror(f)) error = errno ? errno : EIO;
    errno = 0;
    // The stream is closed even after a failed flush, and the first error is kept. f refers to the
    // context's pointer, so nulling it prevents a second fclose in the destructor.
    if (std::fclose(f) != 0 && error == 0) error = errno ? errno : EIO;
    f = nullptr;
    if (error == 0) return;
    std::printf(">> Cannot write %s '%s': %s\n", what, name.c_str(), std::strerror(error));
    out.stage.discard();
    out.dropped = true;
    count_error(ctx);
}

// Puts a closed output in place, or takes a given-up one away. A target
// that an input of the run turned out to be is left as it stands either
// way. False when the completed output could not be put in place (errno
// value in ERROR).
bool settle_output(OutputFile& out, const std::string& name, int& error) {
    error = 0;
    if (!out.opened) {
        // A file opened without staging (a test's own): given up, it goes.
        if (out.dropped) remove_output(name);
        out.dropped = false;
        return true;
    }
    out.opened = false;
    // Tested before dropped, because even a given-up output must not have its target removed when
    // that target is also an input.
    if (out.met_as_input) {
        out.stage.discard();
        return true;
    }
    // A failed commit gets the same clean-up as a dropped output. For a dropped one error stays 0
    // and the result is true, so the caller does not report the failure twice.
    if (!out.dropped) error = out.stage.commit();
    if (out.dropped || error) {
        out.stage.discard();
        remove_output(name);
    }
    return error == 0;
}

void settle_side_output(ParserContext& ctx, OutputFile& out, const std::string& name, const char* what) {
    int error = 0;
    if (settle_output(out, name, error)) return;
    std::printf(">> Cannot write %s '%s': %s\n", what, name.c_str(), std::strerror(error));
    count_error(ctx);
}

// Takes the next source of program mode; false when there is none or it
// cannot be opened (counted as an error).
bool next_source(ParserContext& ctx) {
    // Recorded before source_name is overwritten below.
    ctx.done_sources.push_back(ctx.source_name);
    std::fclose(ctx.source);
    ctx.source = nullptr;
    if (++ctx.source_number >= ctx.sources.size()) return false;
    std::string name = ctx.sources[ctx.source_number];
    set_extension(name, "c", false);
    ctx.source = open_input(ctx, name);
    if (!ctx.source) {
        std::printf(">> Cannot open source file '%s'\n", name.c_str());
        count_error(ctx);
        return false;
    }
    // Name, position and count change once the new file is open, and before restart_front_end,
    // which thus starts with the new source in place.
    ctx.source_name = name;
    ctx.pos = {name, 0};
    ctx.printed_this_file = 0;
    restart_front_end(ctx);
    ctx.icode.file_changed();
    return true;
}

void compile_files(ParserContext& ctx) {
    bool first = true;
    for (;;) {
        if (ctx.opt.program_mode) {
            if (ctx.opt.quiet < 2) std::printf("[%s]\n", ctx.source_name.c_str());
            if (ctx.pro) {
                if (!first) std::fputs("\n", ctx.pro);
                std::fprintf(ctx.pro, "/**** %s *****/\n", ctx.source_name.c_str());
            }
        }
        if (ctx.opt.preprocess_only) {
            preprocess_file(ctx);
        } else if (parse_file(ctx)) {
            end_of_file(ctx);
        } else {
            diag(ctx, kFatal, 2);
        }
        if (!ctx.opt.program_mode || !next_source(ctx)) return;
        first = false;
    }
}

}  // namespace

// Failures up to the opening of the icode file return 1 without end_of_run; the context's
// destructor then closes the source. From the try block on, the status comes from end_of_run.
int run_parser(ParserContext& ctx, const std::vector<std::string>& args) {
    ctx.command_line = args;
    // An empty list has no program name to skip, and begin() + 1 would lie past its end.
    process_arguments(ctx, std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));

    bool named = !ctx.sources.empty();
    if (ctx.opt.quiet == 0 || !named) std::fputs(banner(kTitle, kTitleWidth).c_str(), stdout);
    if (!named) {
        std::fputs("\n   Source file [.c]: ", stdout);
        auto line = read_prompt_line();
        if (!line) {
            std::fputs(">> Cannot open source file ''\n", stdout);
            return 1;
        }
        // Counting the typed name as the one positional makes the four output names below derive
        // from it.
        ctx.sources.push_back(line->substr(0, kPromptLength));
        ctx.positionals = 1;
    }
    // A reference into the vector: set_extension changes the list entry itself, and growing
    // ctx.sources while it is in use would leave it dangling.
    std::string& source = ctx.sources[0];
    set_extension(source, "c", false);
    ctx.source_name = source;
    // With two positionals the icode name stands as given and the other three names are derived
    // from the source.
    if (ctx.positionals < 2) ctx.icode_name = derived(source, "if");
    if (ctx.positionals < 3) ctx.pp_name = derived(source, "pp");
    if (ctx.positionals < 4) ctx.pro_name = derived(source, "pro");
    if (ctx.positionals < 5) ctx.err_name = derived(source, "err");

    auto outs = outputs(ctx);
    if (const Output* o = clashing_output(ctx, outs)) {
        std::printf(o->message, o->name->c_str());
        return 1;
    }
    ctx.source = open_input(ctx, source);
    if (!ctx.source) {
        std::printf(">> Cannot open source file '%s'\n", source.c_str());
        return 1;
    }
    if (!ctx.opt.preprocess_only) {
        std::FILE* f = ctx.icode_file.stage.open(ctx.icode_name, "wb");
        if (!f) {
            std::printf(">> Cannot open I-file '%s'\n", ctx.icode_name.c_str());
            return 1;
        }
        ctx.icode_file.opened = true;
        ctx.icode.attach(f, ctx.icode_name, &ctx.icode_file);
    }
    if (ctx.opt.pp_listing) ctx.pp = open_side_output(ctx.pp_file, ctx.pp_name, outs[1].message, ctx.opt.pp_listing);
    if (ctx.opt.prototypes) ctx.pro = open_side_output(ctx.pro_file, ctx.pro_name, outs[2].message, ctx.opt.prototypes);
    if (ctx.opt.error_listing) {
        ctx.err = open_side_output(ctx.err_file, ctx.err_name, outs[3].message, ctx.opt.error_listing);
        if (ctx.err) {
            std::fputs(banner(kTitle, kTitleWidth).c_str(), ctx.err);
            std::fputs("*** Error Listing File ***\n", ctx.err);
        }
    }

    ctx.pos = {source, 0};
    // EndRun is caught here so that a run cut short still has its outputs closed and settled.
    try {
        init_front_end(ctx);
        if (!ctx.opt.preprocess_only) ctx.icode.header(ctx);
        compile_files(ctx);
    } catch (const EndRun&) {
    }
    return end_of_run(ctx);
}

int end_of_run(ParserContext& ctx) {
    if (ctx.opt.trace_memory) std::fputs(ctx.memory.statistics().c_str(), stdout);
    if (ctx.source) {
        std::fclose(ctx.source);
        ctx.source = nullptr;
    }
    // Side outputs first: a failed write among them is an error of the run,
    // which also takes the icode file away.
    close_side_output(ctx, ctx.pp, ctx.pp_file, ctx.pp_name, ".pp file");
    close_side_output(ctx, ctx.pro, ctx.pro_file, ctx.pro_name, "prototype file");
    if (ctx.err) {
        bool keep = ctx.listing_written;
        close_side_output(ctx, ctx.err, ctx.err_file, ctx.err_name, "error listing file");
        // A listing that holds just its heading is marked dropped, so settling removes it without
        // counting an error.
        if (!keep) ctx.err_file.dropped = true;
    }
    settle_side_output(ctx, ctx.pp_file, ctx.pp_name, ".pp file");
    settle_side_output(ctx, ctx.pro_file, ctx.pro_name, "prototype file");
    settle_side_output(ctx, ctx.err_file, ctx.err_name, "error listing file");
    if (!ctx.opt.preprocess_only) ctx.icode.finish(ctx);
    int error = 0;
    if (!settle_output(ctx.icode_file, ctx.icode_name, error)) {
        std::fputs(">> I-file write error\n", stdout);
        ++ctx.errors;
    }
    return ctx.errors ? 1 : 0;
}

std::FILE* open_input(ParserContext& ctx, const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "r");
    if (!f) return nullptr;
    struct stat st {};
    bool usable = ::fstat(fileno(f), &st) == 0 && !S_ISDIR(st.st_mode);
    const kv::StagedOutput::FileId id{static_cast<unsigned long long>(st.st_dev),
                                      static_cast<unsigned long long>(st.st_ino)};
    // Compares device and inode of the open file instead of names, so a link or another spelling
    // of the path is recognised. met_as_input then makes settle_output leave the target alone.
    for (OutputFile* out : {&ctx.icode_file, &ctx.pp_file, &ctx.pro_file, &ctx.err_file}) {
        if (!usable || !out->opened) continue;
        for (const auto& written : out->stage.identities())
            if (written == id) {
                usable = false;
                out->met_as_input = true;
            }
    }
    if (!usable) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

void function_progress(ParserContext& ctx, const std::string& name, bool static_inline) {
    if (ctx.opt.quiet > 0 || static_inline) return;
    std::printf("   \"%s\"   ==> %s\n", ctx.source_name.c_str(), name.c_str());
}

ParserContext::ParserContext() = default;

// Closes what an early return leaves open. Code that closes one of these streams sooner must null
// its pointer, as end_of_run and next_source do.
ParserContext::~ParserContext() {
    for (std::FILE* f : {source, pp, pro, err})
        if (f) std::fclose(f);
}

}  // namespace kv::parse
