/*
 * Drives one link from start to finish. A time stamp and the library directories are set up first,
 * then the command line is parsed, templates are processed, and a fixed sequence of pass 2 steps
 * ends in the written map and output. All state travels in one LinkContext that the steps share,
 * so the order of the calls matters. The highest message severity recorded there, not a result of
 * pass 2, decides the exit status.
 */
#include "link/driver.hpp"

#include <cstdio>

#include "common/banner.hpp"
#include "common/timestamp.hpp"
#include "link/archive_load.hpp"
#include "link/context.hpp"
#include "link/expr.hpp"
#include "link/files.hpp"
#include "link/options.hpp"
#include "link/mapfile.hpp"
#include "link/report.hpp"
#include "link/sections.hpp"
#include "link/templates.hpp"
#include "link/writer.hpp"

namespace kv::link {

namespace {

constexpr std::size_t kTitleWidth = 40;

// Looks only at args[1], because the banner is printed before the options are parsed. Just its
// second character counts, so -q and -quiet both match; with fewer than three arguments, program
// name included, the banner is shown.
bool banner_suppressed(const std::vector<std::string>& args) {
    return args.size() >= 3 && args[1].size() >= 2 && args[1][0] == '-' &&
           (args[1][1] == 'q' || args[1][1] == 'Q');
}

// The work space of the run: the records it made and the object images it
// read. They all live to the end of the run, so the total only grows.
unsigned long work_space_total(LinkContext& ctx) {
    std::size_t total = 0;
    for (const InputFile& f : ctx.inputs) total += sizeof f + f.bytes.size();
    total += ctx.input_sections.size() * sizeof(InputSection);
    for (const GlobalSymbol& g : ctx.symbols.all()) total += sizeof g + g.aux.size() * sizeof(AuxEntry);
    total += ctx.memory.size() * sizeof(MemoryArea);
    total += ctx.directive_store.size() * sizeof(SectionDirective);
    total += ctx.expr_store.size() * sizeof(CmdExpr);
    total += ctx.out_store.size() * sizeof(OutputSection);
    total += ctx.avail.size() * sizeof(AvailNode);
    total += ctx.tags.store.size() * sizeof(MergedTag);
    total += ctx.templates.objects.size() * sizeof(TemplateObject);
    total += ctx.templates.store.size() * sizeof(Instantiation);
    return static_cast<unsigned long>(total);
}

}  // namespace

void link_pass2(LinkContext& ctx) {
    trace(ctx, 1, "STARTING PASS 2 *****************\n");
    if (ctx.inputs.empty() && ctx.archives.empty())
        report_plain(ctx, kFatal, msg::kNoInputFiles);
    check_output_names(ctx);
    default_memory_map(ctx);
    if (ctx.opt.rescan) rescan_archives(ctx);
    conditional_link(ctx);
    check_memory_config(ctx);
    build_output_sections(ctx);
    allocate_sections(ctx);
    add_fill_sections(ctx);
    layout_output(ctx);
    define_linker_symbols(ctx);
    relocate_symbols(ctx);
    // Expressions in these assignments read final symbol values, so they run after layout and
    // symbol relocation, and before the map and output are written.
    do_global_assignments(ctx);
    set_entry_point(ctx);
    write_map(ctx);
    write_output(ctx);
    trace(ctx, 1, "total work space allocated: %ld\n", static_cast<long>(work_space_total(ctx)));
}

int run_linker(LinkContext& ctx, std::vector<std::string>& args) {
    if (!banner_suppressed(args)) std::fputs(banner(msg::kTitle, kTitleWidth).c_str(), stdout);
    ctx.stamp = take_time_stamp();
    init_library_dirs(ctx);
    parse_command_line(ctx, args);
    if (ctx.messages.highest > 0) return 1;
    // A false result ends the run here with status 0, without pass 2.
    if (!process_templates(ctx)) return 0;
    link_pass2(ctx);
    return ctx.messages.highest > 0 ? 1 : 0;
}

}  // namespace kv::link
