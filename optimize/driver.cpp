/*
 * Carries one optimizer run from the argument list to the exit status. The options are parsed
 * first, then the file names are settled and checked against each other, the whole input is read
 * into memory, and only then are the outputs opened and the functions optimized. One Context is
 * shared by all steps and holds the names and open streams, so the handler in run can tidy up
 * after a Stop thrown at any depth. Failures to open a file are reported on the spot and return 1.
 */
#include "optimize/driver.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "common/banner.hpp"
#include "common/file_identity.hpp"
#include "common/paths.hpp"
#include "optimize/context.hpp"
#include "optimize/filelevel.hpp"
#include "optimize/integrate.hpp"
#include "optimize/passes.hpp"
#include "optimize/reader.hpp"
#include "optimize/rules.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

namespace {

constexpr std::string_view kTitle = "VRXQ47xx ANSI C Optimizer";

// Appends the file to data in pieces of up to 65536 bytes. fread gives 0 both at the end and on an
// error, so ferror decides the result; after a failure data may hold part of the file.
bool read_all(const std::string& name, std::vector<std::uint8_t>& data) {
    if (!kv::is_plain_file(name)) return false;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return false;
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Flushed at once, so that a prompt without a newline is visible before the program waits for
// input.
void print(const std::string& s) {
    std::fputs(s.c_str(), stdout);
    std::fflush(stdout);
}

// A side output closed at the end of a normal run. Any write that failed on
// the way (its stream's error flag) or at the last flush fails the run: the
// file goes and the run ends abnormally, keeping its input.
void close_side_output(std::FILE*& f, const std::string& name, const std::string& what) {
    int err = 0;
    bool bad = std::ferror(f) != 0;
    if (bad) err = errno;
    if (std::fflush(f) != 0) {
        bad = true;
        err = errno;
    }
    // A failing close counts only when nothing failed before it, so the message keeps the earlier
    // reason.
    if (std::fclose(f) != 0 && !bad) {
        bad = true;
        err = errno;
    }
    // Cleared before the throw: the stream is already closed, and the handler in run would
    // otherwise close it a second time.
    f = nullptr;
    if (!bad) return;
    kv::remove_partial_output(name);
    throw Stop("\n>> Cannot write " + what + " : " + name + ": " + std::strerror(err != 0 ? err : EIO) +
                   ", Aborting\n",
               true);
}

// Everything after the options: files, functions, the end.
int run_files(Context& ctx, const std::string& version_warning) {
    Options& o = ctx.opt;
    if (o.names.empty()) {
        print("\n   Intermediate file [.if]: ");
        std::string line;
        // End of input counts as an empty name.
        if (!std::getline(std::cin, line)) line.clear();
        if (line.size() > 256) line.resize(256);
        o.names.push_back(line);
    }
    ctx.in_name = o.names[0];
    if (o.names.size() > 1) {
        ctx.out_name = o.names[1];
    } else {
        ctx.out_name = o.names[0];
        strip_extension(ctx.out_name);
    }
    set_extension(ctx.in_name, "if", true);
    set_extension(ctx.out_name, "opt", false);

    // Below level 3 the info file is written only in debug runs. Level 2 with info level 1 and no
    // debug gives none, while a debug run has had a zero info level raised to 1 in run.
    if (o.level < 3 && o.debug == 0) o.info_level = 0;
    if (o.info_level > 0) {
        ctx.nfo_name = ctx.in_name;
        set_extension(ctx.nfo_name, "nfo", true);
    }
    if (o.debug > 0) {
        ctx.odb_name = ctx.in_name;
        set_extension(ctx.odb_name, "odb", true);
    }
    // No output may be the input or another output.
    std::vector<std::string> outs{ctx.out_name};
    if (!ctx.nfo_name.empty()) outs.push_back(ctx.nfo_name);
    if (!ctx.odb_name.empty()) outs.push_back(ctx.odb_name);
    // Each output is compared with the input and with the outputs before it, so every pair is
    // tested once. This must come before the first fopen for writing, which would empty the file.
    for (std::size_t i = 0; i < outs.size(); ++i) {
        bool clash = kv::same_file(outs[i], ctx.in_name);
        for (std::size_t j = 0; j < i; ++j) clash = clash || kv::same_file(outs[i], outs[j]);
        if (clash) {
            print("\n>> Cannot open output icode file : " + outs[i] + ", Aborting\n");
            return 1;
        }
    }
    // The input first: a run that cannot read it leaves the side outputs
    // of an earlier run as they are.
    std::vector<std::uint8_t> data;
    if (!read_all(ctx.in_name, data)) {
        print("\n>> Cannot open input icode file : " + ctx.in_name + ", Aborting\n");
        return 1;
    }
    if (!ctx.nfo_name.empty()) {
        ctx.nfo = std::fopen(ctx.nfo_name.c_str(), "w");
        if (!ctx.nfo) {
            print("\n>> Cannot open info file : " + ctx.nfo_name + ", Aborting\n");
            return 1;
        }
        std::fputs(banner(kTitle, 37).c_str(), ctx.nfo);
    }
    if (!ctx.odb_name.empty()) {
        ctx.odb = std::fopen(ctx.odb_name.c_str(), "w");
        if (!ctx.odb) {
            print("\n>> Cannot open debug file : " + ctx.odb_name + ", Aborting\n");
            return 1;
        }
    }
    ctx.in = std::make_unique<icode::BlockReader>(std::move(data));
    // Done before the output is opened, so a Stop raised here leaves the output of an earlier run
    // in place.
    check_header(ctx);
    std::error_code ec;
    // The form with an error code does not throw; a filesystem exception would slip past run,
    // which catches only Stop.
    ctx.out_file = std::filesystem::is_directory(ctx.out_name, ec) ? nullptr
                                                                     : std::fopen(ctx.out_name.c_str(), "wb");
    if (!ctx.out_file) {
        print("\n>> Cannot open output icode file : " + ctx.out_name + ", Aborting\n");
        return 1;
    }
    // From here on an abnormal end removes the output file. Before this point a file of that name
    // is not this run's work.
    ctx.output_created = true;
    ctx.sink = std::make_unique<icode::FileSink>(ctx.out_file);
    ctx.writer = std::make_unique<icode::BlockWriter>(ctx.sink.get());
    write_header(ctx);
    if (o.all_volatile) {
        std::string w = "\n>>>> Warning: All non-auto lvalues are considered VOLATILE.\n\n";
        ctx.debug(w);
        print(w);
    }
    print(version_warning);
    // Switches given on the command line count only in debug runs.
    if (o.debug == 0) std::fill(std::begin(o.switches), std::end(o.switches), false);
    if (o.level == 0) o.address_args = true;
    if (o.level < 3) o.program_mode = 0;
    ctx.functions = FunctionTable(o.level, o.library_level);
    // The simplifier's rules for library calls see this run until it ends.
    CallRules rules;
    rules.level = o.level;
    rules.library = o.library_level != 0;
    rules.name_of = [&ctx](const icode::Node& n) { return name_of(ctx, n); };
    rules.defined = [&ctx](const std::string& name) {
        const FunctionRecord* f = ctx.functions.find(name);
        return f && (f->flags & FUN_is_defined);
    };
    rules.member = [&ctx](const icode::Node& n) -> const icode::SymbolRecord* {
        // Symbol numbers start at 1 and 0 means none, so value 1 is symbols[0].
        if (n.op != icode::NAME || n.value == 0 || n.value > ctx.symbols.size()) return nullptr;
        return &ctx.symbols[n.value - 1].rec;
    };
    set_call_rules(std::move(rules));
    // The rules capture ctx by reference but are kept outside it. The destructor replaces them
    // with empty ones on return and on a throw alike, before run destroys the Context they refer
    // to.
    struct Reset {
        ~Reset() { set_call_rules(CallRules{}); }
    } reset;

    // Level 3 handles the whole file in this one call, and the loop below then does not run. Lower
    // levels read, prepare and compile one function at a time.
    if (o.level == 3) compile_file_two_pass(ctx);
    while (o.level < 3 && read_function(ctx)) {
        if (prepare_function(ctx)) compile_function(ctx);
        // The function's scopes close: only file-level symbols stay visible.
        for (auto it = ctx.by_key.begin(); it != ctx.by_key.end();) {
            // The bits from 20 up are zero for file-level keys: 0x5 stays, 0x100005 shifts to 1
            // and is erased. erase returns the next entry, so only the other branch advances.
            if ((it->first >> 20) != 0) it = ctx.by_key.erase(it);
            else ++it;
        }
        ctx.fn = Function{};
    }
    // Held static inline functions are written where needed, then the end:
    // the stream is closed and checked, the input removed.
    finish_output(ctx);
    // The writer works through a plain pointer to the sink, so it must finish before the sink is
    // released.
    bool ok = ctx.writer->finish();
    ctx.sink.reset();
    ctx.out_file = nullptr;
    if (!ok)
        throw Stop("\n>> Cannot write output icode file : " + ctx.out_name + ": " +
                       std::strerror(errno) + ", Aborting\n",
                   true);
    if (ctx.odb) {
        std::fputs("\n== END OF DEBUG OUTPUT==\n", ctx.odb);
        close_side_output(ctx.odb, ctx.odb_name, "debug file");
    }
    if (ctx.nfo) close_side_output(ctx.nfo, ctx.nfo_name, "info file");
    // Comes last because every failure above returns or throws first: the input is deleted only
    // after the output and the side files were closed without error. Debug runs keep it.
    if (o.debug == 0) std::remove(ctx.in_name.c_str());
    return 0;
}

}  // namespace

int run(const std::vector<std::string>& argv) {
    Context ctx;
    ctx.argv = argv;
    std::string messages;
    // An empty argv has no program name to skip, and stepping past its end would be invalid.
    std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
    ctx.opt = parse_options(args, messages);
    print(messages);
    if (ctx.opt.garbage) {
        print("\n>>>> ERROR - Garbage on command line\n\n");
        return 1;
    }
    Options& o = ctx.opt;
    if (o.debug > 0) {
        o.quiet = false;
        if (o.info_level == 0) o.info_level = 1;
        if (o.size) print("\n\t*** Optimizing code size, not speed ***\n\n");
    }
    // Quiet hides the banner only when a file name was given; without one the user is about to be
    // prompted and sees it. Debug has already switched quiet off.
    if (!(o.quiet && !o.names.empty())) print(banner(kTitle, 37));
    try {
        std::string vmsg;
        ctx.version = version_class(o.version, vmsg);
        return run_files(ctx, vmsg);
    } catch (const Stop& stop) {
        print(stop.what());
        if (!stop.abnormal) return 1;
        ctx.sink.reset();
        ctx.out_file = nullptr;
        if (ctx.output_created) kv::remove_partial_output(ctx.out_name);
        std::string trailer = "\n>>>> Optimizer terminated abnormally.\n";
        // A stream that close_side_output already closed is null here and is skipped.
        if (ctx.odb) {
            std::fputs(trailer.c_str(), ctx.odb);
            std::fclose(ctx.odb);
            ctx.odb = nullptr;
        }
        if (ctx.nfo) {
            std::fclose(ctx.nfo);
            ctx.nfo = nullptr;
        }
        print(trailer);
        return 1;
    }
}

}  // namespace kv::refine
