// The archiver tool's tables: option flags, option page, input kinds and
// the patterns that classify its output lines.
#pragma once

#include "idehook/tool_tables.hpp"

namespace kvidehook::archiver {

inline constexpr OptionRow kOptions[] = {
    // prefix identifier generic name    flag type    scope flags default  min max
    {"", "r", "", kSwitch, 0, 0, 0, nullptr, 0, 0},
    {"", "o", "Output File", kQuotedText, 2, 0, 0, nullptr, 0, 0},
    {"", "q", "Quiet Mode", kSwitch, 2, 0, 0, nullptr, 0, 0},
    {"", "s", "Symbol Table", kSwitch, 2, 0, 0, nullptr, 0, 0},
    {"", "v", "Verbose", kSwitch, 2, 0, 0, nullptr, 0, 0},
    {nullptr, nullptr, nullptr, kSwitch, 0, 0, 0, nullptr, 0, 0},
};

inline constexpr PageRow kPage[] = {
    // type       description                  set    clear size  A   B   nA scope low high
    {kSection, "Basic", "", "", 0, "", "", 0, 2, 0, 0},
    {kEdit, "Output Filename (-o)", "-o", "", 128, "", "", 0, 2, 0, 0},
    {kCheckBox, "Quiet Mode (-q)", "-q", "", 0, "", "", 0, 2, 0, 0},
    {kCheckBox, "Print Global Symbols (-s)", "-s", "", 0, "", "", 0, 2, 0, 0},
    {kCheckBox, "Verbose (-v)", "-v", "", 0, "", "", 0, 2, 0, 0},
    {kSection, "", "", "", 0, "", "", 0, 2, 0, 0},
    {kEnd, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0, 0},
};

inline constexpr InputKindRow kInputKinds[] = {
    {"*.o*;*.lib", "Object and Library Files", "Library", ""},
};

// Warnings (1) and errors (2), in the order they are tried; the last two
// are the archiver program's own message lines.
inline constexpr ScanRow kClassify[] = {
    {"\"%[^\"]\", line %d: [W%3d]", 3, "FLN", 1, nullptr},
    {"\"%[^\"]\", line %d: WARNING - %s", 3, "FLM", 1, nullptr},
    {" *** WARN%s ", 1, "M", 1, nullptr},
    {"\"%[^\"]\", line %d", 2, "FL", 2, nullptr},
    {">> %s", 1, "M", 2, nullptr},
    {" *** ERR%s line %d", 2, "ML", 2, nullptr},
    {" *** ERR%s", 1, "M", 2, nullptr},
    {" -->  error: %s", 1, "M", 2, nullptr},
    {" -->  warning: %s", 1, "M", 1, nullptr},
};

inline constexpr const char* kConfigurationName = "Debug";
inline constexpr const char* kConfigurationDescription = "Debug";
inline constexpr const char* kConfigurationOptions = "-r";

}  // namespace kvidehook::archiver
