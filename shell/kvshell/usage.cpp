/*
 * Builds the compiler shell's help text as one string. The banner comes first, then the line with
 * the call syntax, then a fixed table of lines, each ended by a newline that the loop adds. The
 * text is plain data: nothing here consults the option parser or its settings, so a new or changed
 * option has to be entered in the table by hand. No state is kept between calls.
 */
#include "shell/kvshell/usage.hpp"

#include <string_view>

#include "common/banner.hpp"

namespace kv::shell {

namespace {

constexpr std::string_view kTitle = "VRXQ47xx C Compiler Shell";
// A constant of its own, not worked out from the title: the title has 25 characters, and this
// stays 37 when the wording changes.
constexpr std::size_t kTitleWidth = 37;

// One entry is one printed line without its newline; an empty entry gives a blank line. The array
// takes its size from the list, so lines can be added or removed without touching a count. Columns
// are made with blanks inside the literals: in rows with two options the second starts after 37
// characters, as in the -b row, where 10 for the option, 23 for its text and 4 blanks come before
// -c. Blanks at the end of an entry are printed too.
constexpr std::string_view kLines[] = {
    "",
    "Options:",
    "  -b      generate user info file    -c     no linking (negates -z)",
    "  -dNAME  pre-define NAME            -n     compile only (no asm)",
    "  -q      quiet                      -qq    super quiet",
    "  -g      symbolic debugging         -s     C source interlist",
    "  -ss     C src & opt interlist      -uNAME undefine NAME ",
    "  -i<dir> #include search path       -@<fn> read options from file",
    "  -k      keep .asm file             -z...  link, options follow",
    "  -v<xxx> target processor: 45, 4xx, or 70",
    "  -r<register> reserve a global register",
    "",
    "Parser options:  -p<options...>",
    "  -pe     'E' errors are warnings    -pn    no #line directives",
    "  -pf     generate prototype file    -po    preprocess only",
    "  -pk     K&R compatibility          -pr    generate error listing",
    "  -pl     generate .pp file          -pwN   warning level N",
    "  -pm     program mode compilation   -p?    enable trigraph expansion",
    "  -px<fn> For -pm, name output file",
    "",
    "Type checking options:  -t<options...>",
    "  -tf     relax prototype checking   -tp    relax pointer combinations",
    "",
    "Runtime model options:  -m<options...>",
    "  -ma     aliased variables          -mb    avoid repeat instruction",
    "  -mr     register use info          -mn    normal optim w/debug",
    "  -mx     avoid 'Q7x silicon bugs    -ml    no LDPK optimization",
    "  -ms     optim for space over speed -mm    no BLDD instructions",
    "",
    "Optimizations:  -o<options...>",
    "  -o      optimize (level 2)         -o0    level 0: register optim",
    "  -oi<xx> auto inlining threshold    -o1    level 1: +local optim",
    "  -oe     no calls by interrupts     -o2    level 2: +global optim",
    "                                     -o3    level 3: +interproc optim",
    "  -ou     allow zero-overhead loop operations",
    "",
    "Library function assumptions:  -ol<x>",
    "  -ol0    file alters RTS lib func   -ol1   file contains RTS lib func",
    "  -ol(2)  file defines no RTS lib funcs                     ",
    "",
    "Call graph assumptions:  -op<x>",
    "  -op0    other files may call funcs and change vars defined here",
    "  -op1    other files do not call functions in this file",
    "  -op2    other files do not call funcs or change vars defined here",
    "  -op3    other files do not change variables defined here",
    "",
    "Optimizer info levels:  -on<x>",
    "  -on0    no info file               -on1   create info file       ",
    "  -on2    create verbose info file                                 ",
    "",
    "Inline function expansion:  -x<options...>",
    "  -x0     disable all                -x(2)  enable all",
    "  -x1     built-in functions only",
    "",
    "Assembler options:  -a<options...>",
    "  -al     assembly listing file      -as    keep local symbols",
    "  -ax     cross reference file       -ap    enable Q4x to Q7x port switch",
    "  -aw     enable warnings            -aa    use absolute listing option",
    "  -adNAME pre-define NAME            -aduNAME undefine NAME",
    "  -ahi<fn> .include file             -ahc<fn> .copy file",
    "  -ai<path> assembly find files      -ac    case insignificant",
    "",
    "File and Directory specifiers:  -f...",
    "  -fa<file> this file is an asm file (default for .asm or .s*)",
    "  -fc<file> this file is a C file    (default for .c or no ext)",
    "  -fo<file> this file is an obj file (default for .o*)",
    "  -fs<dir>  asm file directory       (default is .)",
    "  -ft<dir>  temp file directory      (default is .)",
    "  -fr<dir>  object file directory    (default is .)",
    "",
    "Default file extensions:  -e...",
    "  -ea<.ext> extension for assembly files (default is .asm)",
    "  -eo<.ext> extension for object files   (default is .obj)",
    "",
    "Linker options:  (all options following -z go to the linker)",
    "  -a      absolute output            -q       quiet",
    "  -ar     relocatable output         -r       relinkable output",
    "  -c      ROM initialization         -n       ignore memory fill",
    "  -cr     RAM initialization         -o<file> output file name",
    "  -e<sym> entry point                -s       strip symbol table",
    "  -f<val> fill value                 -u<sym>  undefine <sym>",
    "  -h      global symbols static      -w       warn about output sections",
    "  -i<dir> library search path        -x       exhaustively search libs",
    "  -l<lib> library name",
    "  -m<file> map file name",
    "  -g<sym> sym is global even if (-h) -v[0-2]  generate COFF format <n>",
    "  -b      disable debug syms merge",
    "  -heap<size> set heap size          -stack<size> set stack size",
    "",
    "(Linking is enabled only if -z is used and -c is not used)",
    "",
    "Environment Variables: ",
    "  set C_OPTION=<options>   to set default options",
    "  set C_DIR=<dirs>         to set cpp and linker search paths",
    "  set A_DIR=<dirs>         to set asm and linker search paths",
    "  set TMP=<dir>            to set directory for temp files",
    "",
};

}  // namespace

// Prints nothing itself, so the caller chooses where the text goes. The order of the appends is
// the order in the output.
std::string usage_text() {
    // The rest is appended straight to the banner. No newline is added between the two, so a line
    // break before the usage line has to come from banner().
    std::string out = banner(kTitle, kTitleWidth);
    // This line stands outside the table and so carries its own newline. The first table entry is
    // empty and sets a blank line between it and the options.
    out += "Usage:  kvshell [-options] filenames... [-z link_options...]\n";
    // Copies only the view, not the characters; the literals behind it live as long as the
    // program.
    for (std::string_view line : kLines) {
        out += line;
        // Added after the last entry as well. That entry is empty, so the text ends with a blank
        // line.
        out += '\n';
    }
    return out;
}

}  // namespace kv::shell
