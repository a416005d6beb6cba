// The option letters of the command line (upper and lower case alike) and
// what each does; letters not listed are skipped.
#pragma once

namespace kvasm {

enum class OptAction {
    Absolute,       // -a: absolute mode, listing on
    CaseFold,       // -c
    Define,         // -d name[=value] (rest of the argument)
    SourceDebug,    // -g
    PreInclude,     // -h{c|i}file (rest)
    IncludeDir,     // -i dir (rest)
    Listing,        // -l
    Porting,        // -p
    Quiet,          // -q
    KeepLabels,     // -s
    MacroLibrary,   // -t file (rest)
    Undefine,       // -u name (rest)
    Version,        // -v n, or -v4xx
    PipelineCheck,  // -w
    CrossReference, // -x: listing on
    Stop,           // -?: end at once
    Debug,          // --letters: every d sets the debug trace
};

struct OptionRow {
    char letter;
    OptAction action;
};

inline constexpr OptionRow kOptionTable[] = {
    {'a', OptAction::Absolute},     {'c', OptAction::CaseFold},
    {'d', OptAction::Define},       {'g', OptAction::SourceDebug},
    {'h', OptAction::PreInclude},   {'i', OptAction::IncludeDir},
    {'l', OptAction::Listing},      {'p', OptAction::Porting},
    {'q', OptAction::Quiet},        {'s', OptAction::KeepLabels},
    {'t', OptAction::MacroLibrary}, {'u', OptAction::Undefine},
    {'v', OptAction::Version},      {'w', OptAction::PipelineCheck},
    {'x', OptAction::CrossReference}, {'?', OptAction::Stop},
    {'-', OptAction::Debug},
};

}  // namespace kvasm
