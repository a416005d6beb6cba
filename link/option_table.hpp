// The linker's option letters.
#pragma once

namespace kv::link {

// Ties the linker's option letters to the values the program can switch on. A letter is looked up
// in the table, which also says whether its case matters. It does where one letter serves two
// options: 'l' is Library and 'L' is LibDir, so both match only as written. Several letters may
// give one value, as 'i' and 'L' do.
enum class Opt {
    Absolute, NoTagMerge, InitModel, Trace, Entry, Fill, KeepName, StaticOrHeap, LibDir,
    NoConditional, IgnoreAlign, Library, Map, Output, Ignored, Quiet, Relocatable, StripOrStack,
    Task, Undefined, Version, Warn, Rescan, Keyword,
};

struct OptionLetter {
    char letter;
    bool any_case;  // else only as written
    Opt id;
};

// Every letter not here is unrecognized.
inline constexpr OptionLetter kOptionLetters[] = {
    {'a', true, Opt::Absolute},      {'b', true, Opt::NoTagMerge},   {'c', true, Opt::InitModel},
    {'d', false, Opt::Trace},        {'e', true, Opt::Entry},        {'f', true, Opt::Fill},
    {'g', true, Opt::KeepName},      {'h', true, Opt::StaticOrHeap}, {'i', true, Opt::LibDir},
    {'L', false, Opt::LibDir},       {'j', true, Opt::NoConditional}, {'k', true, Opt::IgnoreAlign},
    {'l', false, Opt::Library},      {'m', true, Opt::Map},          {'o', true, Opt::Output},
    {'p', true, Opt::Ignored},       {'q', true, Opt::Quiet},        {'r', true, Opt::Relocatable},
    {'s', true, Opt::StripOrStack},  {'t', true, Opt::Task},         {'u', true, Opt::Undefined},
    {'v', true, Opt::Version},       {'w', true, Opt::Warn},         {'x', true, Opt::Rescan},
    {'-', false, Opt::Keyword},
};

// Keywords after "--", compared without regard to case on their length.
inline constexpr const char* kTmInfo = "tm_info";
// Neither keyword begins with the other, so a comparison on the keyword's length cannot confuse
// them, whichever is tried first.
inline constexpr const char* kTmFeedback = "tm_feedback";

}  // namespace kv::link
