// The compiler tool's answers that are computed from the options text and
// the input files: predefined symbols, command lines, object file names,
// and the conversion of old projects.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "idehook/compiler_tables.hpp"

namespace kvidehook::compiler {

// "_dsp", then the processor's symbol and "_INLINE" as the options ask.
std::string predefined_symbols(std::string_view options);

// kvshell OPTIONS "FIRST" (with a trailing blank).
std::string command(std::string_view options, std::string_view first);
// kvshell OPTIONS -@"SECOND", then "FIRST" unless the run has several inputs.
std::string second_command(std::string_view options, std::string_view second, std::string_view first,
                           bool several);

// The object files the run writes, separated by ';'.
std::string output_files(std::string_view options, std::string_view first, std::span<const std::string> files);

// Whether an old project's settings are converted.
bool needs_conversion(long first, long second);

struct ConversionInfo {
    long kind = 0;
    const char* new_tool = "";
    bool flags = false;
    const char* delimiter = "";
    const char* table = "";
    long rows = 0;
};
ConversionInfo conversion_info(long first, long second, std::string_view file_name);

// The conversion table of that exact name; empty for any other.
std::span<const ConversionRow> conversion_table(std::string_view name);

}  // namespace kvidehook::compiler
