// The parser's option letters (case-insensitive).
#pragma once

#include <array>

namespace kv::parse {

enum class OptionAction {
    CommandFile,     // -@file
    Define,          // -dNAME[=text]
    Undefine,        // -uNAME
    Include,         // -iDIR
    Quiet,           // -q (counts)
    ProgramMode,     // -p
    Listing,         // -l
    PreprocessOnly,  // -o
    NoLines,         // -n
    Trigraphs,       // -g, -?
    Prototypes,      // -f
    ErrorListing,    // -r
    KandR,           // -k
    DemoteErrors,    // -e (counts)
    Warnings,        // -w, -w0, -w1, -w2
    Inline,          // -x, -x0
    TypeChecks,      // -tf, -tp
    Traces,          // --i, --s, --m, --y
};

struct OptionRow {
    char letter;
    OptionAction action;
    bool takes_rest;  // the rest of the argument is its value
};

inline constexpr std::array<OptionRow, 19> kOptionTable = {{
    {'@', OptionAction::CommandFile, true},
    {'d', OptionAction::Define, true},
    {'u', OptionAction::Undefine, true},
    {'i', OptionAction::Include, true},
    {'q', OptionAction::Quiet, false},
    {'p', OptionAction::ProgramMode, false},
    {'l', OptionAction::Listing, false},
    {'o', OptionAction::PreprocessOnly, false},
    {'n', OptionAction::NoLines, false},
    {'g', OptionAction::Trigraphs, false},
    {'?', OptionAction::Trigraphs, false},
    {'f', OptionAction::Prototypes, false},
    {'r', OptionAction::ErrorListing, false},
    {'k', OptionAction::KandR, false},
    {'e', OptionAction::DemoteErrors, false},
    {'w', OptionAction::Warnings, true},
    {'x', OptionAction::Inline, true},
    {'t', OptionAction::TypeChecks, true},
    {'-', OptionAction::Traces, true},
}};

}  // namespace kv::parse
