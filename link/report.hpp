// The linker's message reporter, fatal exit and traces.
#pragma once

#include <string>
#include <string_view>

namespace kv::link {

struct LinkContext;

enum Severity { kWarning = 0, kError = 1, kFatal = 2 };

// ">> file, line N: warning: text" on standard output; a fatal message
// ends the run through fatal_exit. `file` null: no file part.
void report_at(LinkContext& ctx, int severity, int line, const char* file, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// At the current message file and line.
void report(LinkContext& ctx, int severity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Without file and line.
void report_plain(LinkContext& ctx, int severity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Removes the file of the output name and unwinds with status 1.
[[noreturn]] void fatal_exit(LinkContext& ctx);

// A trace line on the error stream when the trace level is at least `level`.
void trace(LinkContext& ctx, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The name without its directory part.
std::string file_display_name(std::string_view name);

}  // namespace kv::link
