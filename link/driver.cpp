#include "link/driver.hpp"

#include <cstdio>

#include "common/banner.hpp"
#include "common/timestamp.hpp"
#include "link/archive_load.hpp"
#include "link/context.hpp"
#include "link/expr.hpp"
#include "link/options.hpp"
#include "link/report.hpp"

namespace kv::link {

namespace {

constexpr std::size_t kTitleWidth = 40;

bool banner_suppressed(const std::vector<std::string>& args) {
    return args.size() >= 3 && args[1].size() >= 2 && args[1][0] == '-' &&
           (args[1][1] == 'q' || args[1][1] == 'Q');
}

}  // namespace

void link_pass2(LinkContext& ctx) {
    trace(ctx, 1, "STARTING PASS 2 *****************\n");
    if (ctx.inputs.empty() && ctx.archives.empty())
        report_plain(ctx, kFatal, msg::kNoInputFiles);
    if (ctx.opt.rescan) rescan_archives(ctx);
    // Memory configuration, output sections, allocation, the linker's own
    // symbols and the output symbol table come in here, in that order.
    do_global_assignments(ctx);
    // Then the entry point, the map file and the output file.
}

int run_linker(LinkContext& ctx, std::vector<std::string>& args) {
    if (!banner_suppressed(args)) std::fputs(banner(msg::kTitle, kTitleWidth).c_str(), stdout);
    ctx.stamp = take_time_stamp();
    init_library_dirs(ctx);
    parse_command_line(ctx, args);
    if (ctx.messages.highest > 0) return 1;
    link_pass2(ctx);
    return 0;
}

}  // namespace kv::link
