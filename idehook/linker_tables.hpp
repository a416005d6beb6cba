// The linker tool's tables for its two modes (running the shell, or the
// graphical linker-configuration tool): option flags, option pages, input
// kind, configurations, the family table and the patterns that classify the
// shell's output lines.
#pragma once

#include "idehook/compiler_tables.hpp"
#include "idehook/tool_tables.hpp"

namespace kvidehook::linker {

namespace detail {
// Builds an option row from the three values that vary; the defaults make "q" an unnamed switch.
// The type is passed before the name but stored after it.
constexpr OptionRow opt(const char* id, int type = kSwitch, const char* name = "") {
    // The v row of kOptions can't be made here: its seventh and tenth fields are 2 where this
    // gives 0.
    return {"", id, name, type, 2, 0, 0, nullptr, 0, 0};
}
// Builds a page row. The set text is the option a control stands for, the clear text the options
// it excludes, both written with their dash, unlike the ids in the option tables.
constexpr PageRow row(int type, const char* text, const char* set = "", const char* clear = "",
                      std::int32_t size = 0) {
    return {type, text, set, clear, size, "", "", 0, 2, 0, 0};
}
}  // namespace detail
using detail::opt;
using detail::row;

// Ids that begin with another id stand before it: abs and ar before a, cr before c, heap before h,
// xm before x, stack before s. A search that takes the first id the text starts with would
// otherwise read "-heap" as -h followed by "eap". Keep this order when adding an option, and keep
// the row with the null id last.
inline constexpr OptionRow kOptions[] = {
    opt("z"),                                       // 0
    opt("q"),                                       // 1
    opt("abs"),                                     // 2
    opt("ar"),                                      // 3
    opt("a"),                                       // 4
    opt("b"),                                       // 5
    opt("r"),                                       // 6
    opt("cr"),                                      // 7
    opt("c"),                                       // 8
    opt("e", kText, "Entry Point"),                 // 9
    opt("f", kText),                                // 10
    opt("heap", kText, "Heap Size"),                // 11
    opt("h"),                                       // 12
    opt("xm"),                                      // 13
    opt("m", kQuotedText, "Map File"),              // 14
    opt("n"),                                       // 15
    opt("o", kQuotedText, "Output File"),           // 16
    opt("stack", kText, "Stack Size"),              // 17
    opt("s"),                                       // 18
    opt("w"),                                       // 19
    opt("x"),                                       // 20
    opt("u", kTextList),                            // 21
    opt("j"),                                       // 22
    opt("g", kTextList),                            // 23
    opt("i", kQuotedTextList, "Include Path"),      // 24
    opt("l", kQuotedTextList, "Lib File"),          // 25
    {"", "v", "", kNumber, 2, 0, 2, nullptr, 0, 2},  // 26: default stored without the flag
    opt("-", kTextList),                            // 27
    {nullptr, nullptr, nullptr, kSwitch, 2, 0, 0, nullptr, 0, 0},  // 28
};

// The configuration-tool mode.
inline constexpr OptionRow kToolOptions[] = {
    opt("x"),
    opt("u", kTextList),
    opt("o", kQuotedText, "Output File"),
    opt("i", kTextList, "Lib Path"),
    opt("l", kTextList),
    {nullptr, nullptr, nullptr, kSwitch, 2, 0, 0, nullptr, 0, 0},
};

// The options set or cleared here all have a row in kOptions. Choices lie between a group row and
// its end row and exclude each other by their clear text: "-ar" names "-a -r" for removal, so one
// module kind remains. A choice with an empty set text, such as "No Autoinitialization", stands
// for the absence of the others. The -v0, -v1 and -v2 choices are values of the single numeric
// option v and list nothing to clear. Edit rows carry a nonzero size, the others 0.
inline constexpr PageRow kPage[] = {
    row(kSection, "Basic"),                                                  // 0
    row(kCheckBox, "Suppress Banner (-q)", "-q"),                            // 1
    row(kChoiceGroup, "Output Module"),                                      // 2
    row(kChoice, "Absolute Executable (-a)", "-a", "-ar -r"),                // 3
    row(kChoice, "Relocatable Executable (-ar)", "-ar", "-a -r"),            // 4
    row(kChoice, "Relocatable Non-Executable (-r)", "-r", "-a -ar"),         // 5
    row(kChoiceGroupEnd, ""),                                                // 6
    row(kEdit, "Output Filename (-o)", "-o", "", 128),                       // 7
    row(kEdit, "Map Filename (-m)", "-m", "", 128),                          // 8
    row(kChoiceGroup, "Autoinit Model"),                                     // 9
    row(kChoice, "Load-Time Initialization (-cr)", "-cr", "-c"),             // 10
    row(kChoice, "Run-Time Autoinitialization (-c)", "-c", "-cr"),           // 11
    row(kChoice, "No Autoinitialization", "", "-c -cr"),                     // 12
    row(kChoiceGroupEnd, ""),                                                // 13
    row(kEdit, "Heap Size (-heap)", "-heap", "", 10),                        // 14
    row(kEdit, "Stack Size (-stack)", "-stack", "", 10),                     // 15
    row(kEdit, "Fill Value (-f)", "-f", "", 10),                             // 16
    row(kEdit, "Code Entry Point (-e)", "-e", "", 32),                       // 17
    row(kSection, "Libraries"),                                              // 18
    row(kCheckBox, "Exhaustively Read Libraries (-x)", "-x"),                // 19
    row(kEdit, "Search Path (-i)", "-i", "", 128),                           // 20
    row(kEdit, "Incl. Libraries (-l)", "-l", "", 128),                       // 21
    row(kSection, "Advanced"),                                               // 22
    row(kCheckBox, "Disable Conditional Linking (-j)", "-j"),                // 23
    row(kCheckBox, "Disable Debug Symbol Merge (-b)", "-b"),                 // 24
    row(kCheckBox, "Strip Symbolic Information (-s)", "-s"),                 // 25
    row(kCheckBox, "Make Global Symbols Static (-h)", "-h"),                 // 26
    row(kChoiceGroup, "COFF Output Format"),                                 // 27
    row(kChoice, "Default", "", "-v"),                                       // 28
    row(kChoice, "COFF0 Format (-v0)", "-v0"),                               // 29
    row(kChoice, "COFF1 Format (-v1)", "-v1"),                               // 30
    row(kChoice, "COFF2 Format (-v2)", "-v2"),                               // 31
    row(kChoiceGroupEnd, ""),                                                // 32
    row(kCheckBox, "Warn About Output Sections (-w)", "-w"),                 // 33
    row(kEdit, "Define Global Symbol (-g)", "-g", "", 32),                   // 34
    row(kEdit, "Create Unresolved Ext Symbol (-u)", "-u", "", 32),           // 35
    {kEnd, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, 2, 0, 0},      // 36
};

// Offers -i, -l, -u and -x. The "o" row of kToolOptions has no control here, although output_file
// reads that option in this mode too. The ampersand in a label marks the next letter as its
// keyboard shortcut, so the letters i, l, u and r have to stay different from each other.
inline constexpr PageRow kToolPage[] = {
    row(kLabel, "Sectrix options:"),
    row(kEdit, "Additional d&irectories to search:", "-i", "", 128),
    row(kEdit, "&Look for these files on search path:", "-l", "", 128),
    row(kEdit, "Incl&ude section(s) defining these symbol(s):", "-u", "", 32),
    row(kCheckBox, "Fo&rce rereading of libraries, which resolves back references", "-x"),
    row(kLabel, ""),
    row(kLabel, "NOTE: The remaining standard linker options (and many more) are"),
    row(kLabel, "accessible via the Sectrix GUI."),
    {kEnd, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, 2, 0, 0},
};

// The semicolon separates two loose patterns: "*.o*" takes .obj as well as .out, and "*.l*" takes
// .lib as well as .lkf. There is no end row, so code that walks this table needs the array's own
// length.
inline constexpr InputKindRow kInputKinds[] = {
    {"*.o*;*.l*", "Object and Library Files", "Objects", ""},
};

using compiler::ConfigurationRow;

// Both rows start with the same options: run-time autoinitialization, exhaustive library reading
// and the warning about output sections. Only name and description differ.
inline constexpr ConfigurationRow kConfigurations[] = {
    {"Debug", "Typical debug options", "-c -x -w"},
    {"Release", "Typical release options", "-c -x -w"},
};

// Leaves out the -c of the plain mode: the autoinitialization choice is on kPage but not on
// kToolPage, so this mode's page could not change it.
inline constexpr ConfigurationRow kToolConfigurations[] = {
    {"Debug", "Typical debug options", "-x -w"},
    {"Release", "Typical release options", "-x -w"},
};

// Every row whose name the family's upper-case text contains adds its
// option; the empty last row matches every text.
inline constexpr ConfigurationRow kFamilies[] = {
    {"VRXQ47XX", "Force COFF2 Format", "-v2"},
    {"", "", ""},
};

// Warnings (1) and errors (2) of the plain mode, in the order they are tried.
inline constexpr ScanRow kClassify[] = {
    {"\"%[^\"]\", line %d: [W%3d]", 3, "FLN", 1, nullptr},
    {"\"%[^\"]\", line %d: WARNING%s", 3, "FLM", 1, nullptr},
    {"\"%[^\"]\", line %d: warning%s", 3, "FLM", 1, nullptr},
    {"\"%[^\"]\", line %d: Warning%s", 3, "FLM", 1, nullptr},
    {"\"%[^\"]\": WARNING - %s", 2, "FM", 1, nullptr},
    {" *** WARN%s ", 1, "M", 1, nullptr},
    {">> warning%s", 1, "M", 1, nullptr},
    {nullptr, 0, "", 1, "warning", ScanRow::kAnyCase},
    {">> %[^,], line %d: warning%s", 3, "FLM", 1, nullptr, ScanRow::kBothOrNone},
    {"\"%[^\"]\",  ERROR!   at line %d: [E%4d]", 3, "FLN", 2, nullptr},
    {"\"%[^\"]\", line %d: error%s", 3, "FLM", 2, nullptr},
    {"\"%[^\"]\", line %d", 2, "FL", 2, nullptr},
    {" *** ERR%s line %d", 2, "ML", 2, nullptr},
    {">> %s", 1, "M", 2, nullptr},
    {" *** ERR%s", 1, "M", 2, nullptr},
    {"ERROR: %s", 1, "M", 2, nullptr},
};

// The registry key whose presence selects the configuration-tool mode.
inline constexpr const char* kKeyStart = "Software\\Korvane\\VTN_";
// sectrix_key joins the host's directory text between the two halves without adding a separator,
// so this half must open with one backslash. A directory text of "c:|kor|" ends the key in
// "VTN_c:|kor|\VRXQ47XX\Sectrix"; a doubled backslash would leave an empty part, for which
// tool_mode answers false.
inline constexpr const char* kKeyEnd = "\\VRXQ47XX\\Sectrix";
inline constexpr const char* kMissingRecipe = "There is no Sectrix Recipe in the project";

}  // namespace kvidehook::linker
