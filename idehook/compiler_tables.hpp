// The compiler tool's tables: option flags, option page, input kinds,
// configurations, the patterns that classify its output lines, and the
// tables that convert old projects' options.
#pragma once

#include "idehook/tool_tables.hpp"

namespace kvidehook::compiler {

namespace detail {
// Builds a row for a bare switch: no generic name, no value, zero flags and limits. Prefix and id
// together spell the option, so sw("m", "g") stands for the -mg that the page clears, and sw("pp",
// "a") for -ppa. Either part may be empty, as in sw("", "gw") and sw("-v", ""), but not null,
// since null texts mark the closing row of the table.
constexpr OptionRow sw(const char* prefix, const char* id, int scope = 0) {
    return {prefix, id, "", kSwitch, scope, 0, 0, nullptr, 0, 0};
}
// Builds a row that needs a generic name or a type other than a plain switch; the caller gives the
// flag type and, where it is not 0, the scope. The rows for -ppd and -pdf come through here with
// kSwitch because sw has no place for a name. Flags, default and limits stay zero, so a numeric
// option takes num or a row written out. For example val("a", "hc", "", kQuotedTextList) describes
// -ahc with a list of quoted texts as its value and no name.
constexpr OptionRow val(const char* prefix, const char* id, const char* name, int type, int scope = 0) {
    return {prefix, id, name, type, scope, 0, 0, nullptr, 0, 0};
}
// Builds a kNumber row with an empty prefix. Mind the order of the numbers: flags, default, low,
// high. num("o", kHasDefault, 2, 0, 3) is -o with default 2 and range 0 to 3, which agrees with
// the choices -o0 to -o3 on the page. Rows without kHasDefault, such as -ol, -on and -op, pass 0
// as a mere filler for the default. The -pw row is written out by hand because it has the prefix
// "p", which this helper cannot give.
constexpr OptionRow num(const char* id, int flags, std::int32_t def, std::int32_t lo, std::int32_t hi) {
    return {"", id, "", kNumber, 0, flags, def, nullptr, lo, hi};
}
}  // namespace detail

using detail::num;
using detail::sw;
using detail::val;

// Position is part of the meaning: the targets in kAssemblerToShell are indexes into this array,
// so a row inserted or removed in the middle shifts the targets behind it. Target 88 is sw("a",
// "pp"), or -app; one new row ahead of it would make 88 the -ai row. Add rows directly before the
// closing one, or renumber the targets too. In the -g and -q groups longer spellings stand ahead
// of their own beginnings: -gpp, -gp, then -g, and -qq, then -q. The closing row is known by its
// null texts.
inline constexpr OptionRow kOptions[] = {
    sw("", "gw"),                                           // 0
    sw("", "gpp"),                                          // 1
    sw("", "gp"),                                           // 2
    sw("", "gt"),                                           // 3
    sw("", "g"),                                            // 4
    sw("m", "g"),                                           // 5
    sw("", "k"),                                            // 6
    sw("", "qq", 2),                                        // 7
    sw("", "q", 2),                                         // 8
    sw("s", "s"),                                           // 9
    sw("", "s"),                                            // 10
    val("", "@", "Switch File", kQuotedTextList, 2),        // 11
    sw("pp", "a"),                                          // 12
    sw("pp", "c"),                                          // 13
    val("pp", "d", "Preprocess Dependencies", kSwitch),     // 14
    sw("pp", "i"),                                          // 15
    sw("pp", "l"),                                          // 16
    sw("pp", "o"),                                          // 17
    sw("p", "e", 2),                                        // 18
    sw("p", "i"),                                           // 19
    sw("p", "k"),                                           // 20
    sw("p", "l"),                                           // 21
    sw("p", "n"),                                           // 22
    sw("p", "r"),                                           // 23
    sw("p", "s"),                                           // 24
    sw("p", "x"),                                           // 25
    sw("p", "m", 2),                                        // 26
    sw("", "rtti", 2),                                      // 27
    val("pd", "f", "Diagnostics Output File", kSwitch),     // 28
    sw("pd", "r"),                                          // 29
    sw("pd", "v"),                                          // 30
    sw("pd", "w"),                                          // 31
    val("pds", "e", "Error", kTextList),                    // 32
    val("pds", "r", "Remark", kTextList),                   // 33
    val("pds", "w", "Warning", kTextList),                  // 34
    val("pde", "l", "Err Limit", kText, 2),                 // 35
    sw("pde", "n"),                                         // 36
    val("", "pds", "Suppress", kTextList),                  // 37
    sw("a", "a"),                                           // 38
    sw("a", "c"),                                           // 39
    val("a", "d", "", kTextList),                           // 40
    val("a", "hc", "", kQuotedTextList),                    // 41
    val("a", "hi", "", kQuotedTextList),                    // 42
    sw("a", "l"),                                           // 43
    val("a", "r", "", kTextList),                           // 44
    sw("a", "s"),                                           // 45
    val("a", "u", "", kTextList),                           // 46
    sw("a", "x"),                                           // 47
    sw("o", "s"),                                           // 48
    sw("o", "x"),                                           // 49
    sw("", "oe"),                                           // 50
    {"", "oi", "", kText, 0, 0, 1, nullptr, 0, 0},          // 51: default stored, not reported
    num("ol", 0, 0, 0, 2),                                  // 52
    num("on", 0, 0, 0, 2),                                  // 53
    num("op", 0, 0, 0, 2),                                  // 54
    num("o", kHasDefault, 2, 0, 3),                         // 55
    sw("f", "g"),                                           // 56
    val("", "fa", "", kText, 1),                            // 57
    val("", "fc", "", kText, 1),                            // 58
    val("", "fl", "", kText, 1),                            // 59
    val("", "fo", "", kText, 1),                            // 60
    val("", "fp", "", kText, 1),                            // 61
    val("", "ea", "Asm Ext", kText),                        // 62
    val("", "ec", "C Ext", kText),                          // 63
    val("", "eo", "Obj Ext", kText),                        // 64
    val("", "ep", "C++ Ext", kText),                        // 65
    val("", "el", "Linear Ext", kText),                     // 66
    val("", "fr", "Obj Dir", kQuotedText, 2),               // 67
    val("", "fs", "Asm Dir", kQuotedText),                  // 68
    val("", "ft", "Tmp Dir", kQuotedText),                  // 69
    val("", "fb", "Abs Lst Dir", kQuotedText),              // 70
    val("", "ff", "Lst/Xref Dir", kQuotedText),             // 71
    val("", "i", "Include Path", kQuotedTextList),          // 72
    val("", "d", "Preprocessor Define", kQuotedTextList),   // 73
    val("", "u", "Preprocessor Undefine", kQuotedTextList), // 74
    sw("", "version"),                                      // 75
    sw("", "b"),                                            // 76
    sw("m", "a"),                                           // 77
    sw("m", "b"),                                           // 78
    sw("m", "l"),                                           // 79
    sw("m", "m"),                                           // 80
    sw("m", "n"),                                           // 81
    sw("m", "r"),                                           // 82
    sw("m", "s"),                                           // 83
    sw("m", "x"),                                           // 84
    val("", "r", "", kTextList),                            // 85
    num("x", kHasDefault, 2, 0, 2),                         // 86
    val("a", "i", "Include File", kTextList),               // 87
    sw("a", "pp"),                                          // 88
    sw("a", "p"),                                           // 89
    sw("a", "w"),                                           // 90
    sw("p", "f"),                                           // 91
    sw("p", "o"),                                           // 92
    {"p", "w", "", kNumber, 0, kHasDefault, 1, nullptr, 0, 2},  // 93
    sw("p", "?"),                                           // 94
    sw("t", "f"),                                           // 95
    sw("t", "p"),                                           // 96
    sw("v", "4xx", 2),                                      // 97
    sw("-v", ""),                                           // 98
    sw("", "-consultant"),                                  // 99
    sw("", "-verbose"),                                     // 100
    val("", "-", "", kTextList),                            // 101
    {nullptr, nullptr, nullptr, kSwitch, 0, 0, 0, nullptr, 0, 0},  // 102
};

namespace detail {
// Builds a page row from the columns that vary here; the two extra texts stay empty and the extra
// number and both limits stay 0. The defaults let a heading be written with just a type and a
// caption. A row that needs a scope has to spell out set, clear and size before it, as in
// row(kChoiceGroupEnd, "", "", "", 0, 2). The kEnd row does not use this helper, since its other
// texts are null where the helper would put empty ones.
constexpr PageRow row(int type, const char* text, const char* set = "", const char* clear = "", std::int32_t size = 0,
                      int scope = 0) {
    return {type, text, set, clear, size, "", "", 0, scope, 0, 0};
}
}  // namespace detail
using detail::row;

// Order gives the page its structure: a kSection row heads the rows after it, and the kChoice rows
// of a group stand between kChoiceGroup and kChoiceGroupEnd. A choice lists the options it sets,
// then those it clears; "No Int Handlers" sets "-oe -mn" and clears "-o", named without its
// number. Groups can share options: "Terse" under "Opt Info File" sets -o3 and "None" there clears
// -o, which "Opt Level" sets too, and -mn also has a check box. When an option is added to one
// choice, look at the clear texts of its neighbours.
inline constexpr PageRow kPage[] = {
    row(kSection, "Basic"),                                                      // 0
    row(kChoiceGroup, "Generate Debug Info"),                                    // 1
    row(kChoice, "Full Symbolic Debug (-g)", "-g", "-mg -gp -gpp -gw -gt"),      // 2
    row(kChoice, "No Debug", "", "-gw -gp -g -gpp -mg -gt"),                     // 3
    row(kChoiceGroupEnd, ""),                                                    // 4
    row(kChoiceGroup, "Opt Level"),                                              // 5
    row(kChoice, "None", "", "-o -on -oe -mn"),                                  // 6
    row(kChoice, "Register (-o0)", "-o0 -mn", "-oe"),                            // 7
    row(kChoice, "Local (-o1)", "-o1 -mn", "-oe"),                               // 8
    row(kChoice, "Function (-o2)", "-o2 -mn", "-oe"),                            // 9
    row(kChoice, "No Int Handlers (-oe)", "-oe -mn", "-o"),                      // 10
    row(kChoice, "File (-o3)", "-o3 -mn", "-oe"),                                // 11
    row(kChoiceGroupEnd, "", "", "", 0, 2),                                      // 12
    row(kChoiceGroup, "Program Level Opt.", "", "", 0, 2),                       // 13
    row(kChoice, "None", "", "-pm -op", 0, 2),                                   // 14
    row(kChoice, "Program Mode Compilation (-pm)", "-pm", "-op", 0, 2),          // 15
    row(kChoice, "No External Var Refs (-pm -op3)", "-pm -op3", "", 0, 2),       // 16
    row(kChoice, "No External Func Refs (-pm -op1)", "-pm -op1", "", 0, 2),      // 17
    row(kChoice, "No Ext Func/Var Refs (-pm -op2)", "-pm -op2", "", 0, 2),       // 18
    row(kChoice, "External Func/Var Refs (-pm -op0)", "-pm -op0", "", 0, 2),     // 19
    row(kChoiceGroupEnd, "", "", "", 0, 2),                                      // 20
    row(kSection, "Advanced "),                                                  // 21
    row(kChoiceGroup, "RTS Modifications"),                                      // 22
    row(kChoice, "Defns No RTS Funcs", "", "-ol"),                               // 23
    row(kChoice, "Contains RTS Funcs (-ol1)", "-ol1"),                           // 24
    row(kChoice, "Alters RTS Funcs (-ol0)", "-ol0"),                             // 25
    row(kChoiceGroupEnd, ""),                                                    // 26
    row(kEdit, "Auto Inline Threshold (-oi)", "-oi", "", 10),                    // 27
    row(kCheckBox, "Aliased Variables (-ma)", "-ma"),                            // 28
    row(kCheckBox, "Disable RPTK Instruction (-mb)", "-mb"),                     // 29
    row(kCheckBox, "Disable LDPK Optimization (-ml)", "-ml"),                    // 30
    row(kCheckBox, "Disable BLDD Instruction (-mm)", "-mm"),                     // 31
    row(kCheckBox, "Normal Optimization with Debug (-mn)", "-mn"),               // 32
    row(kCheckBox, "List Register Usage (-mr)", "-mr"),                          // 33
    row(kCheckBox, "Optimize for Space (-ms)", "-ms"),                           // 34
    row(kSection, "Feedback"),                                                   // 35
    row(kChoiceGroup, "Banners/Quiet"),                                          // 36
    row(kChoice, "No Banner (-q)", "-q", "-qq"),                                 // 37
    row(kChoice, "No Banner or File Names (-qq)", "-qq", "-q"),                  // 38
    row(kChoice, "Show Banners", "", "-q -qq"),                                  // 39
    row(kChoiceGroupEnd, ""),                                                    // 40
    row(kChoiceGroup, "Interlisting"),                                           // 41
    row(kChoice, "None", "", "-s -ss"),                                          // 42
    row(kChoice, "Opt/C and ASM (-s)", "-s", "-ss"),                             // 43
    row(kChoice, "C and ASM (-ss)", "-ss", "-s"),                                // 44
    row(kChoiceGroupEnd, ""),                                                    // 45
    row(kChoiceGroup, "Opt Info File"),                                          // 46
    row(kChoice, "None", "", "-on -o"),                                          // 47
    row(kChoice, "Terse (Reqs -o3) (-on1)", "-on1 -o3"),                         // 48
    row(kChoice, "Verbose (Reqs -o3) (-on2)", "-on2 -o3"),                       // 49
    row(kChoiceGroupEnd, ""),                                                    // 50
    row(kCheckBox, "Generate User Info File (-b)", "-b"),                        // 51
    row(kSection, "Files"),                                                      // 52
    row(kEdit, "Asm File Ext (-ea)", "-ea", "", 5),                              // 53
    row(kEdit, "Obj File Ext (-eo)", "-eo", "", 5),                              // 54
    row(kEdit, "Asm Directory (-fs)", "-fs", "", 128),                           // 55
    row(kEdit, "Obj Directory (-fr)", "-fr", "", 128, 2),                        // 56
    row(kEdit, "Temp File Dir (-ft)", "-ft", "", 128),                           // 57
    row(kEdit, "Options File (-@)", "-@", "", 128),                              // 58
    row(kSection, "Assembly"),                                                   // 59
    row(kCheckBox, "Keep Generated .asm Files (-k)", "-k"),                      // 60
    row(kCheckBox, "Generate Assembly Listing Files (-al)", "-al"),              // 61
    row(kCheckBox, "Keep Labels as Symbols (-as)", "-as"),                       // 62
    row(kCheckBox, "Make Case Insensitive in Asm Source (-ac)", "-ac"),          // 63
    row(kCheckBox, "Enable Warnings (-aw)", "-aw"),                              // 64
    row(kCheckBox, "Create Absolute Listing (-aa)", "-aa"),                      // 65
    row(kCheckBox, "Create Xref Tables (-ax)", "-ax"),                           // 66
    row(kCheckBox, "Port Q4x Code to Q4xx (-app)", "-app", "-ap"),               // 67
    row(kEdit, "Include Search Path (-ai)", "-ai", "", 128),                     // 68
    row(kEdit, "Pre-Define NAME (-ad)", "-ad", "", 128),                         // 69
    row(kEdit, "Undefine NAME (-au)", "-au", "", 128),                           // 70
    row(kEdit, ".copy File (-ahc)", "-ahc", "", 128),                            // 71
    row(kEdit, ".include File (-ahi)", "-ahi", "", 128),                         // 72
    row(kSection, "Parser"),                                                     // 73
    row(kChoiceGroup, "Inline Function Expansion"),                              // 74
    row(kChoice, "None", "", "-x"),                                              // 75
    row(kChoice, "Disable All (-x0)", "-x0"),                                    // 76
    row(kChoice, "Intrinsic Operators Only (-x1)", "-x1"),                       // 77
    row(kChoice, "Enable All (-x2)", "-x2"),                                     // 78
    row(kChoiceGroupEnd, ""),                                                    // 79
    row(kCheckBox, "Enable K+R Compatibility (-pk)", "-pk"),                     // 80
    row(kCheckBox, "Relax Prototype Checking (-tf)", "-tf"),                     // 81
    row(kCheckBox, "Relax Pointer Combination Checking (-tp)", "-tp"),           // 82
    row(kSection, "Preprocessor"),                                               // 83
    row(kEdit, "Include Search Path (-i)", "-i", "", 128),                       // 84
    row(kEdit, "Pre-Define Symbol (-d)", "-d", "", 128),                         // 85
    row(kEdit, "Undefine Symbol (-u)", "-u", "", 128),                           // 86
    row(kCheckBox, "Generate Preprocessor Listing (.pp File) (-pl)", "-pl"),     // 87
    row(kCheckBox, "Preprocess Only (-po)", "-po"),                              // 88
    row(kCheckBox, "Suppress #line Directives in .pp File (-pn)", "-pn"),        // 89
    row(kSection, "Diagnostics"),                                                // 90
    row(kChoiceGroup, "Warning Level"),                                          // 91
    row(kChoice, "None", "", "-pw"),                                             // 92
    row(kChoice, "Disable All Warnings (-pw0)", "-pw0"),                         // 93
    row(kChoice, "Enable Serious Warnings (-pw1)", "-pw1"),                      // 94
    row(kChoice, "Enable All Warnings (-pw2)", "-pw2"),                          // 95
    row(kChoiceGroupEnd, ""),                                                    // 96
    row(kCheckBox, "Treat Code-E Errors as Warnings (-pe)", "-pe"),              // 97
    row(kCheckBox, "Generate Error Listing (*.err) (-pr)", "-pr"),               // 98
    {kEnd, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0, 0},          // 99
};

// Each row gives file patterns parted by semicolons, a description, a category and the option that
// changes the extension. The last column ties in with kOptions: -ec, -ep and -ea are the rows
// named "C Ext", "C++ Ext" and "Asm Ext" there, so a renamed option has to change in both places.
// The assembly patterns are wide on purpose of their trailing star: "*.a*" takes x.asm as well as
// x.abs, and "*.s*" takes x.s and x.src. There is no closing row, so a reader needs the array's
// own length.
inline constexpr InputKindRow kInputKinds[] = {
    {"*.c;*.ccc", "C Source Files", "Source", "-ec"},
    {"*.cpp;*.cc;*.cxx", "C++ Source Files", "Source", "-ep"},
    {"*.a*;*.s*", "Asm Source Files", "Source", "-ea"},
};

// A named set of default options. The type serves both the configurations proper and kFamily,
// where the name is that of a processor family instead. It holds bare pointers and owns nothing,
// so rows are to be filled with string literals or other text that outlives the table.
struct ConfigurationRow {
    // For kFamily this is the processor family's name, not a configuration's.
    const char* name;
    const char* description;
    // A ready piece of command line: options with their dashes, parted by single blanks, as in "-q
    // -o3".
    const char* options;
};

// Debug stands first, so index 0 means Debug and 1 means Release; swapping the rows would change
// what an index selects. Neither row names a processor option, because that part is kept apart in
// kFamily: for that family -v4xx joins "-q -g -D_DEBUG" just as it joins "-q -o3". Release leaves
// out -g and asks for -o3, the highest level that the -o row of kOptions allows. As with the input
// kinds there is no closing row.
inline constexpr ConfigurationRow kConfigurations[] = {
    {"Debug", "Typical debug options", "-q -g -D_DEBUG"},
    {"Release", "Typical release options", "-q -o3"},
};

// The processor family whose name adds its option to every configuration.
inline constexpr ConfigurationRow kFamily = {"VRXQ47XX", "Q47xx targets", "-v4xx"};

// Warnings (1), remarks (3) and errors (2), in the order they are tried.
inline constexpr ScanRow kClassify[] = {
    {"\"%[^\"]\", line %d: [W%3d]", 3, "FLN", 1, nullptr},
    {"\"%[^\"]\", line %d: WARNING%s", 3, "FLM", 1, nullptr},
    {"\"%[^\"]\", line %d: warning%s", 3, "FLM", 1, nullptr},
    {"\"%[^\"]\", line %d: Warning%s", 3, "FLM", 1, nullptr},
    {"\"%[^\"]\", WARNING! at line %d:%s", 3, "FLM", 1, nullptr},
    {"\"%[^\"]\", WARNING! at EOF:%s", 2, "FM", 1, nullptr},
    {"\"%[^\"]\": WARNING - %s", 2, "FM", 1, nullptr},
    {" *** WARN%s ", 1, "M", 1, nullptr},
    {"warning%s", 1, "M", 1, nullptr},
    {">> WARNING%s", 1, "M", 1, nullptr},
    {"At end of source: warning%s", 1, "M", 1, nullptr},
    {">> warning: \"%[^\"]\", line %d: %s", 3, "FLM", 1, nullptr},
    {nullptr, 0, "", 1, "warning:"},
    {"\"%[^\"]\", REMARK%s", 2, "FM", 3, nullptr},
    {"\"%s\", REMARK%s", 2, "MM", 3, nullptr},
    {"\"%[^\"]\", line %d: remark%s", 3, "FLM", 3, nullptr},
    {"\"%[^\"]\", line %d (col. %d): remark%s", 4, "FLNM", 3, nullptr},
    {"\"%[^\"]\", line %d: error%s", 3, "FLM", 2, nullptr},
    {"\"%[^\"]\", line %d: fatal error%s", 3, "FLM", 2, nullptr},
    {"\"%[^\"]\", ERROR!   at line %d: [E%4d]", 3, "FLN", 2, nullptr},
    {"\"%[^\"]\", line %d", 2, "FL", 2, nullptr},
    {"\"%[^\"]\", ERROR!   at line %d:%s", 3, "FLM", 2, nullptr},
    {"\"%[^\"]\", ERROR!%s", 2, "FM", 2, nullptr},
    {"Fatal error: could not open source file \"%[^\"]\"", 1, "F", 2, nullptr},
    {"Fatal error #%d: could not open source file \"%[^\"]\"", 2, "NF", 2, nullptr},
    {"Fatal error%s", 1, "M", 2, nullptr},
    {"Fatal error #%d: %s", 2, "NM", 2, nullptr},
    {" *** ERR%s line %d", 2, "ML", 2, nullptr},
    {" *** ERR%s", 1, "M", 2, nullptr},
    {">> %s", 1, "M", 2, nullptr},
    {"error%s", 1, "M", 2, nullptr, ScanRow::kNotSixthS},
    {"Error%s", 1, "M", 2, nullptr, ScanRow::kNotSixthS},
    {"At end of source: error%s", 1, "M", 2, nullptr},
    {"Command-line error%s", 1, "M", 2, nullptr},
};

// The shell's closing line after a failed compilation is no error of its own.
inline constexpr const char* kClosingLine = ">> Compilation failure";

// A row of an old tool's options and the row of the compiler's option table
// that replaces it (-1 in the terminating row).
struct ConversionRow {
    // The option as the old tool spelled and typed it, which can differ from its replacement: the
    // old "hc" is a kTextList, while row 41 of kOptions is a kQuotedTextList with prefix "a".
    OptionRow option;
    // A zero-based index into kOptions, not an option text. The compiler cannot tell a stale
    // number from a right one, so it has to be checked by hand whenever rows move there.
    kvplat::LONG target;
};

namespace detail {
// Builds a conversion row with an empty prefix, so id holds the whole old spelling: "hc" here,
// where kOptions splits -ahc into "a" and "hc". The target comes before the name, because few rows
// have a name and it can then be left out. Scope, flags, default and limits of the old option are
// set to 0.
constexpr ConversionRow conv(const char* id, int type, kvplat::LONG target, const char* name = "") {
    return {{"", id, name, type, 0, 0, 0, nullptr, 0, 0}, target};
}
}  // namespace detail
using detail::conv;

// Maps the assembler's own options to the compiler's spelling of them. Many just gain an "a": the
// old -l has target 43, which is sw("a", "l"), or -al. Others have a direct counterpart, as -g
// with target 4 and -q with target 8, and -i goes to 72, the compiler's own include path, rather
// than to -ai at 87. Several old options may share a target: v30 to v70 all give 97, or -v4xx, so
// the mapping cannot be run backwards. The row with null texts and -1 ends the table.
inline constexpr ConversionRow kAssemblerToShell[] = {
    conv("a", kSwitch, 38),
    conv("c", kSwitch, 39),
    conv("g", kSwitch, 4),
    conv("l", kSwitch, 43),
    conv("q", kSwitch, 8),
    conv("s", kSwitch, 45),
    conv("x", kSwitch, 47),
    conv("d", kTextList, 40),
    conv("hc", kTextList, 41),
    conv("hi", kTextList, 42),
    conv("i", kTextList, 72, "Include Path"),
    conv("u", kTextList, 46),
    conv("pp", kSwitch, 88),
    conv("p", kSwitch, 88),
    conv("w", kSwitch, 90),
    conv("v30", kSwitch, 97),
    conv("v36", kSwitch, 97),
    conv("v40", kSwitch, 97),
    conv("v45", kSwitch, 97),
    conv("v46", kSwitch, 97),
    conv("v70", kSwitch, 97),
    {{nullptr, nullptr, nullptr, kSwitch, 0, 0, 0, nullptr, 0, 0}, -1},
};

// Holds just the closing row, so no option is converted. A reader has to test for the end before
// it uses a row: here the very first one has null texts, and its -1 is not an index into kOptions.
// New rows go ahead of it.
inline constexpr ConversionRow kCompiler12To20[] = {
    {{nullptr, nullptr, nullptr, kSwitch, 0, 0, 0, nullptr, 0, 0}, -1},
};

// A conversion is known by a text as well as by its table; a new table of this kind needs a name
// of its own beside these two.
inline constexpr const char* kAssemblerToShellName = "AssemblerToShell";
inline constexpr const char* kCompiler12To20Name = "Compiler12To20";

}  // namespace kvidehook::compiler
