#include "parse/semantics.hpp"
#include "parse/driver.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/args.hpp"
#include "common/banner.hpp"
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

// True when both names reach one file (or, for a file not yet there, the
// same path).
bool same_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) return true;
    ec.clear();
    fs::path pa = fs::weakly_canonical(a, ec);
    if (ec) return a == b;
    fs::path pb = fs::weakly_canonical(b, ec);
    if (ec) return a == b;
    return pa == pb;
}

struct Output {
    bool wanted;
    const std::string* name;
    const char* message;
};

// The outputs this run opens, in the order they are opened.
std::vector<Output> outputs(const ParserContext& ctx) {
    return {
        {!ctx.opt.preprocess_only, &ctx.icode_name, ">> Cannot open I-file '%s'\n"},
        {ctx.opt.pp_listing, &ctx.pp_name, ">> Cannot open .pp file '%s'\n"},
        {ctx.opt.prototypes, &ctx.pro_name, ">> Cannot open prototype file '%s'\n"},
        {ctx.opt.error_listing, &ctx.err_name, ">> Cannot open error listing file '%s'\n"},
    };
}

// The output that names the source file itself, if any.
const Output* clashing_output(const std::string& source,
                              const std::vector<Output>& outs) {
    for (const auto& o : outs)
        if (o.wanted && same_file(*o.name, source)) return &o;
    return nullptr;
}

std::FILE* open_side_output(const std::string& name, const char* message, bool& flag) {
    std::FILE* f = std::fopen(name.c_str(), "w");
    if (!f) {
        std::printf(message, name.c_str());
        flag = false;
    }
    return f;
}

// Takes the next source of program mode; false when there is none or it
// cannot be opened (counted as an error).
bool next_source(ParserContext& ctx) {
    ctx.done_sources.push_back(ctx.source_name);
    std::fclose(ctx.source);
    ctx.source = nullptr;
    if (++ctx.source_number >= ctx.sources.size()) return false;
    std::string name = ctx.sources[ctx.source_number];
    set_extension(name, "c", false);
    auto outs = outputs(ctx);
    if (!clashing_output(name, outs)) ctx.source = std::fopen(name.c_str(), "r");
    if (!ctx.source) {
        std::printf(">> Cannot open source file '%s'\n", name.c_str());
        count_error(ctx);
        return false;
    }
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

int run_parser(ParserContext& ctx, const std::vector<std::string>& args) {
    ctx.command_line = args;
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
        ctx.sources.push_back(line->substr(0, kPromptLength));
        ctx.positionals = 1;
    }
    std::string& source = ctx.sources[0];
    set_extension(source, "c", false);
    ctx.source_name = source;
    if (ctx.positionals < 2) ctx.icode_name = derived(source, "if");
    if (ctx.positionals < 3) ctx.pp_name = derived(source, "pp");
    if (ctx.positionals < 4) ctx.pro_name = derived(source, "pro");
    if (ctx.positionals < 5) ctx.err_name = derived(source, "err");

    auto outs = outputs(ctx);
    if (const Output* o = clashing_output(source, outs)) {
        std::printf(o->message, o->name->c_str());
        return 1;
    }
    ctx.source = std::fopen(source.c_str(), "r");
    if (!ctx.source) {
        std::printf(">> Cannot open source file '%s'\n", source.c_str());
        return 1;
    }
    if (!ctx.opt.preprocess_only) {
        std::FILE* f = std::fopen(ctx.icode_name.c_str(), "wb");
        if (!f) {
            std::printf(">> Cannot open I-file '%s'\n", ctx.icode_name.c_str());
            return 1;
        }
        ctx.icode.attach(f, ctx.icode_name);
    }
    if (ctx.opt.pp_listing) ctx.pp = open_side_output(ctx.pp_name, outs[1].message, ctx.opt.pp_listing);
    if (ctx.opt.prototypes) ctx.pro = open_side_output(ctx.pro_name, outs[2].message, ctx.opt.prototypes);
    if (ctx.opt.error_listing) {
        ctx.err = open_side_output(ctx.err_name, outs[3].message, ctx.opt.error_listing);
        if (ctx.err) {
            std::fputs(banner(kTitle, kTitleWidth).c_str(), ctx.err);
            std::fputs("*** Error Listing File ***\n", ctx.err);
        }
    }

    ctx.pos = {source, 0};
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
    if (!ctx.opt.preprocess_only) ctx.icode.finish(ctx);
    if (ctx.pp) {
        std::fclose(ctx.pp);
        ctx.pp = nullptr;
    }
    if (ctx.pro) {
        std::fclose(ctx.pro);
        ctx.pro = nullptr;
    }
    if (ctx.err) {
        std::fclose(ctx.err);
        ctx.err = nullptr;
        if (!ctx.listing_written) remove_output(ctx.err_name);
    }
    return ctx.errors ? 1 : 0;
}

void function_progress(ParserContext& ctx, const std::string& name, bool static_inline) {
    if (ctx.opt.quiet > 0 || static_inline) return;
    std::printf("   \"%s\"   ==> %s\n", ctx.source_name.c_str(), name.c_str());
}

ParserContext::ParserContext() = default;

ParserContext::~ParserContext() {
    for (std::FILE* f : {source, pp, pro, err})
        if (f) std::fclose(f);
}

}  // namespace kv::parse
