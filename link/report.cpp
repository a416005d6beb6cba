/*
 * Formats the linker's messages on standard output and its traces on the error stream. The three
 * report functions differ in where the file and line come from and share vreport, which records
 * the highest severity and ends the run on a fatal message.
 */
#include "link/report.hpp"

#include <cstdarg>
#include <cstdio>

#include "common/alloc.hpp"
#include "common/paths.hpp"
#include "link/context.hpp"
#include "link/files.hpp"

namespace kv::link {

namespace {

void vreport(LinkContext& ctx, int severity, int line, const char* file, const char* format,
             std::va_list ap) {
    if (severity > ctx.messages.highest) ctx.messages.highest = severity;
    std::fputs(">> ", stdout);
    if (file) {
        std::fputs(file_display_name(file).c_str(), stdout);
        // A line of 0 or less is left out, as for command-line messages, where parse_command_line
        // sets the line to 0.
        if (line > 0)
            std::printf(", line %d: ", line);
        else
            std::fputs(": ", stdout);
    }
    if (severity == kWarning) std::fputs("warning: ", stdout);
    std::vprintf(format, ap);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // For a fatal message this throws, so code after a fatal report does not run.
    if (severity > kError) fatal_exit(ctx);
}

}  // namespace

void report_at(LinkContext& ctx, int severity, int line, const char* file, const char* format, ...) {
    std::va_list ap;
    va_start(ap, format);
    vreport(ctx, severity, line, file, format, ap);
    va_end(ap);
}

void report(LinkContext& ctx, int severity, const char* format, ...) {
    std::va_list ap;
    va_start(ap, format);
    std::string file = ctx.messages.file;
    vreport(ctx, severity, ctx.messages.line, file.c_str(), format, ap);
    va_end(ap);
}

void report_plain(LinkContext& ctx, int severity, const char* format, ...) {
    std::va_list ap;
    va_start(ap, format);
    vreport(ctx, severity, 0, nullptr, format, ap);
    va_end(ap);
}

void fatal_exit(LinkContext& ctx) {
    std::fflush(stdout);
    // Only a file this run has written to is removed: a name given with -o
    // that was never opened is left as it is.
    if (ctx.output_opened) remove_output_file(ctx, ctx.opt.output_name);
    // An exception unwinds the stack, so destructors of local objects run on the way out, which a
    // direct exit() would skip.
    throw ProgramExit{1};
}

void trace(LinkContext& ctx, int level, const char* format, ...) {
    if (ctx.opt.trace_level < level) return;
    std::va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
}

std::string file_display_name(std::string_view name) {
    // Relies on `dir` being the leading part of `name`, since its length alone decides where to
    // cut.
    return std::string(name.substr(split_path(name).dir.size()));
}

}  // namespace kv::link
