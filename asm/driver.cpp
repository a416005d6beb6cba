// kvasm: the two-pass assembler's entry, passes and summary.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "asm/context.hpp"
#include "asm/directives.hpp"
#include "asm/lang_messages.hpp"
#include "asm/source_stack.hpp"
#include "asm/expr.hpp"
#include "asm/options.hpp"
#include "asm/source_reader.hpp"
#include "asm/statement.hpp"
#include "asm/symbol_ops.hpp"
#include "asm/versions.hpp"
#include "asm/xref.hpp"
#include "common/alloc.hpp"
#include "common/args.hpp"
#include "common/banner.hpp"
#include "common/env.hpp"
#include "common/file_identity.hpp"
#include "common/paths.hpp"

namespace kvasm {

namespace {

constexpr std::size_t kMaxPromptAnswer = 79;

// The temporary macro library: named by "-t", else an unnamed temporary
// file. A named one is made as a fresh file beside its name and takes that
// name only when the run ends with the library kept (the debug trace);
// otherwise it and the file of that name are removed at the end. So a run
// that stops on the way (an include that names the library, say) leaves a
// file of that name as it was.
class MacroLibrary {
public:
    MacroLibrary() = default;
    MacroLibrary(const MacroLibrary&) = delete;
    MacroLibrary& operator=(const MacroLibrary&) = delete;
    ~MacroLibrary() { discard(); }
    void create(const Options& o) {
        discard();
        if (o.maclib_given) {
            name_ = o.maclib;
            keep_ = o.debug_trace;
            std::error_code ec;
            if (!std::filesystem::is_directory(name_, ec)) file_ = open_beside(name_);
        } else {
            file_ = std::tmpfile();
        }
        if (!file_) {
            std::printf("Fatal I/O Error - unable to open temp macro library : %s.\n",
                        o.maclib_given ? o.maclib.c_str() : "(temporary)");
            throw kv::ProgramExit{1};
        }
    }
    // The normal end of the run.
    void finish() {
        close();
        if (!name_.empty()) {
            if (keep_) {
                if (std::rename(temp_.c_str(), name_.c_str()) == 0) temp_.clear();
            } else {
                kv::remove_partial_output(name_);
            }
        }
        discard();
        name_.clear();
    }

private:
    // A new file in the named one's folder, never one that exists already.
    std::FILE* open_beside(const std::string& name) {
        std::string dir = std::filesystem::path(name).parent_path().string();
        if (!dir.empty()) dir += '/';
        unsigned serial = std::random_device{}();
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string temp = dir + ".kvasm-maclib-" + std::to_string(serial++ % 100000000u);
            if (std::FILE* f = std::fopen(temp.c_str(), "w+bx")) {
                temp_ = temp;
                return f;
            }
            if (errno != EEXIST) break;
        }
        return nullptr;
    }
    void close() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }
    void discard() {
        close();
        if (!temp_.empty()) std::remove(temp_.c_str());
        temp_.clear();
    }
    std::FILE* file_ = nullptr;
    std::string name_;
    std::string temp_;
    bool keep_ = false;
};

struct Run {
    AsmContext ctx;
    std::unique_ptr<SourceReader> source;
    std::vector<std::string> header_lines;
    std::size_t header_pos = 0;
    bool line_finished = true;
    MacroLibrary maclib;
    std::string line_buffer;
};

bool read_line(Run& run) {
    AsmContext& ctx = run.ctx;
    if (ctx.source_ended) return false;
    if (run.header_pos < run.header_lines.size() && ctx.lang.frames.size() == 1) {
        ctx.line = run.header_lines[run.header_pos++];
        ctx.lang.line_as_read = ctx.line;
        ctx.line_number = 0;
        run.line_finished = false;
        return true;
    }
    bool truncated = false;
    // The line is read into a buffer that takes the previous line's storage
    // in exchange, so that reading allocates nothing once warm.
    std::string& line = run.line_buffer;
    if (!read_input_line(ctx, line, truncated)) return false;
    ctx.line.swap(line);
    run.line_finished = false;
    if (truncated) ctx.report(msg::LineTruncated);
    return true;
}

void finish_line(Run& run) {
    AsmContext& ctx = run.ctx;
    if (run.line_finished) {
        // A message of a directive that read to the end of the source.
        if (ctx.pass == 2) ctx.messages.flush(ctx, ctx.line);
        return;
    }
    run.line_finished = true;
    end_statement(ctx);
}


void run_pass(Run& run) {
    AsmContext& ctx = run.ctx;
    while (read_line(run)) {
        process_statement(ctx);
        finish_line(run);
    }
}

void start_pass(Run& run, int pass) {
    AsmContext& ctx = run.ctx;
    if (!ctx.opt.quiet) std::printf(" PASS %d\n", pass);
    // Only pass 2 writes the listing: opened here, after pass 1 has read every
    // input (and refused one that is the listing), the file is never lost.
    if (pass == 2 && ctx.opt.listing && !ctx.listing.open(ctx.listing_name, ctx.command_words))
        std::printf("\n>> cannot open listing file : %s\n", ctx.listing_name.c_str());
    ctx.source->rewind();
    run.header_pos = 0;
    run.maclib.create(ctx.opt);
    begin_pass(ctx, pass);
    begin_input(ctx, run.source.get());
}

void print_summary(Run& run) {
    AsmContext& ctx = run.ctx;
    bool first = true;
    auto undefined = [](const SymbolEntry& s) {
        return !s.defined() && !s.global() && !s.predefined() && !(s.flags & kFlDebug) &&
               (s.state & kStUndefined);
    };
    // The list follows the chains; without any such symbol the walk along
    // them is spared.
    bool any = false;
    ctx.syms.for_each([&](SymbolEntry& s) { any = any || undefined(s); });
    if (any) ctx.syms.walk([&](SymbolEntry& s) {
        if (!undefined(s)) return;
        if (first) {
            std::fputs("The following symbols are undefined:\n", stdout);
            ctx.listing.line("The following symbols are undefined:\n");
            first = false;
        }
        std::printf("  %s\n", s.name.c_str());
        ctx.listing.line("  " + s.name + "\n");
    });
    const Reporter& m = ctx.messages;
    char errors[64], warnings[64];
    if (m.errors) std::snprintf(errors, sizeof errors, "\n %d %s, ", m.errors, m.errors == 1 ? "Error" : "Errors");
    else std::snprintf(errors, sizeof errors, "\n No Errors, ");
    if (m.warnings)
        std::snprintf(warnings, sizeof warnings, "%d %s\n", m.warnings, m.warnings == 1 ? "Warning" : "Warnings");
    else std::snprintf(warnings, sizeof warnings, " No Warnings\n");
    bool quiet = ctx.opt.quiet;
    if (!quiet || m.errors || m.warnings) std::fputs(errors, stdout);
    if (!quiet || m.warnings || m.errors) std::fputs(warnings, stdout);
    ctx.listing.line(std::string(errors) + warnings);
}

void set_include_dirs(AsmContext& ctx) {
    std::vector<std::string> dirs;
    dirs.push_back(kv::has_directory(ctx.source_name) ? kv::split_path(ctx.source_name).dir : "");
    for (const std::string& d : ctx.opt.include_dirs) dirs.push_back(d);
    if (auto env = kv::get_env("A_DIR")) {
        char sep = env->find(';') != std::string::npos ? ';' : ' ';
        std::size_t start = 0;
        while (start <= env->size()) {
            std::size_t end = env->find(sep, start);
            if (end == std::string::npos) end = env->size();
            std::string item = env->substr(start, end - start);
            std::size_t b = item.find_first_not_of(' ');
            item = b == std::string::npos ? "" : item.substr(b);
            item = item.substr(0, item.find(' '));
            if (!item.empty() && dirs.size() < 32) dirs.push_back(item);
            start = end + 1;
        }
    }
    ctx.opt.include_dirs = dirs;
}

// The outputs of the run are neither the source nor each other, by file
// identity; the include files and macro libraries are checked as they open.
void check_outputs(AsmContext& ctx) {
    auto& outs = ctx.output_files;
    outs.clear();
    if (!ctx.opt.absolute) outs.push_back({"object file", ctx.object_name});
    if (ctx.opt.listing) outs.push_back({"listing file", ctx.listing_name});
    if (ctx.opt.maclib_given) outs.push_back({"temporary macro library", ctx.opt.maclib});
    for (std::size_t i = 0; i < outs.size(); ++i) {
        if (kv::same_file(outs[i].second, ctx.source_name)) {
            std::printf("\n>> %s would overwrite the source file : %s\n", outs[i].first.c_str(),
                        ctx.source_name.c_str());
            throw kv::ProgramExit{1};
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (!kv::same_file(outs[i].second, outs[j].second)) continue;
            std::printf("\n>> %s would overwrite the %s : %s\n", outs[i].first.c_str(),
                        outs[j].first.c_str(), outs[j].second.c_str());
            throw kv::ProgramExit{1};
        }
    }
}

// Whether the listing can be written, found without changing the file: an
// existing one is opened for update without truncation, a new one is made
// and removed again.
bool listing_can_open(const std::string& name) {
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) return false;
    bool existed = std::filesystem::exists(name, ec);
    std::FILE* f = std::fopen(name.c_str(), existed ? "r+" : "w");
    if (!f) return false;
    std::fclose(f);
    if (!existed) std::remove(name.c_str());
    return true;
}

int assemble(std::vector<std::string>& args) {
    auto run = std::make_unique<Run>();
    AsmContext& ctx = run->ctx;
    ctx.command_words = args;
    enter_directives(ctx);
    enter_builtins(ctx);
    predefine_registers(ctx);
    ctx.stamp = kv::take_time_stamp();

    std::vector<std::string> rest(args.begin() + 1, args.end());
    CommandLine quiet_look = read_command_line(rest, false);
    if (quiet_look.stop) return 0;
    if (!(quiet_look.opt.quiet && !quiet_look.files.empty())) {
        std::fputs(kv::banner("VRXQ47xx COFF Assembler", 40).c_str(), stdout);
        if (quiet_look.opt.debug_trace) std::fputs("*** ASM Core Version 1.20 ***\n", stdout);
    }
    CommandLine cl = read_command_line(rest, true);
    ctx.opt = cl.opt;
    ctx.syms.set_case_insensitive(ctx.opt.case_insensitive);
    if (ctx.opt.version == 0 && !cl.version_given) ctx.opt.version = 45;
    select_version(ctx, ctx.opt.version);
    if (ctx.opt.pipeline_checks == 2 && ctx.ver.code != 49) ctx.opt.pipeline_checks = 1;

    if (cl.files.empty()) {
        std::fputs("\n   Source file [.asm]: ", stdout);
        std::fflush(stdout);
        std::optional<std::string> answer = kv::read_prompt_line();
        if (!answer) throw kv::ProgramExit{1};
        if (answer->size() > kMaxPromptAnswer) {
            std::printf("\n>>>ERROR - Source file name too long\n");
            throw kv::ProgramExit{1};
        }
        cl.files.push_back(*answer);
    }
    ctx.source_name = cl.files[0];
    kv::set_extension(ctx.source_name, "asm", false);
    auto derived = [&](std::size_t i, const char* ext) {
        std::string name = cl.files.size() > i ? cl.files[i] : cl.files[0];
        if (cl.files.size() <= i) kv::strip_extension(name);
        kv::set_extension(name, ext, false);
        return name;
    };
    ctx.object_name = derived(1, "obj");
    ctx.listing_name = derived(2, "lst");
    ctx.file_name = ctx.source_name;
    check_outputs(ctx);

    std::ifstream in(ctx.source_name, std::ios::binary);
    std::error_code ec;
    if (!in || std::filesystem::is_directory(ctx.source_name, ec)) {
        std::printf("\n>> cannot open source file : %s\n", ctx.source_name.c_str());
        throw kv::ProgramExit{1};
    }
    run->source = std::make_unique<SourceReader>(read_all_bytes(in));
    if (ctx.opt.listing && !listing_can_open(ctx.listing_name)) {
        std::printf("\n>> cannot open listing file : %s\n", ctx.listing_name.c_str());
        ctx.opt.listing = false;
    }
    ctx.listing.set_heading("VRXQ47xx COFF Assembler " + std::string(kv::kVersionText) + "  " +
                            ctx.stamp.text + std::string(kv::kNoticeLine) + "\n");
    ctx.listing.set_page_title(ctx.source_name);
    set_include_dirs(ctx);
    for (const HeaderFile& h : ctx.opt.headers) {
        std::string line = h.include ? "\t.include\t" : "\t.copy\t";
        line += h.name;
        line += h.include ? " ; .include from the command line" : " ; .copy from the command line";
        if (line.size() > 1023) line.resize(1023);
        run->header_lines.push_back(line);
    }

    Run& r = *run;
    ctx.next_line = [&r](AsmContext&) { return read_line(r); };
    ctx.finish_line = [&r](AsmContext&) { finish_line(r); };
    ctx.source = r.source.get();

    start_pass(r, 1);
    run_pass(r);
    new_block(ctx);
    start_pass(r, 2);
    run_pass(r);
    if (!ctx.lang.blocks.empty() || ctx.lang.expansions > 0) {
        ctx.report(msg::BlockOpen);
        ctx.messages.flush(ctx, ctx.line);
    }
    close_inputs(ctx);
    finish_sections(ctx);
    print_summary(r);
    make_cross_reference(ctx);
    std::string cause;
    bool listing_written = ctx.listing.close(&cause);
    r.maclib.finish();
    int status = ctx.messages.errors ? 1 : 0;
    if (ctx.messages.errors) std::fputs("\nErrors in source - Assembler Aborted\n\n", stdout);
    if (!listing_written) {
        // A listing cut short is no listing: it goes, and so does the object.
        std::printf("\n>> cannot write listing file : %s (%s)\n", ctx.listing_name.c_str(),
                    cause.c_str());
        std::error_code ec;
        if (std::filesystem::is_regular_file(ctx.listing_name, ec))
            std::remove(ctx.listing_name.c_str());
        return 1;
    }
    if (!ctx.messages.errors && !ctx.opt.absolute) write_object_file(ctx);
    return status;
}

}  // namespace

}  // namespace kvasm

int main(int argc, char** argv) {
    return kv::run_program(argc, argv, [](std::vector<std::string>& args) {
        return kvasm::assemble(args);
    });
}
