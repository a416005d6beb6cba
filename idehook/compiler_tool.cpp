/*
 * Derives texts from an options string and from file names: predefined symbols, command lines,
 * object names and the facts of a project conversion. The functions keep no state between calls,
 * so they can be called in any order. Two ways of reading options meet here: predefined_symbols
 * searches the raw text for prefixes, while output_files goes through find_option and
 * option_value. For a conversion, conversion_info consults needs_conversion first and hands out a
 * table name, which conversion_table later turns back into the rows.
 */
#include "idehook/compiler_tool.hpp"

#include "idehook/tool_text.hpp"

namespace kvidehook::compiler {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != text.npos; }

bool same_ignoring_case(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

}  // namespace

std::string predefined_symbols(std::string_view options) {
    // The patterns below begin with a blank, so that "-o" in the middle of a word does not match.
    // The blank put in front lets the first option match too.
    std::string t = " " + std::string(options) + " ";
    std::string list = "_dsp";
    // One processor symbol at most is added, and the order of these tests decides, not the order
    // of the options: "-v70 -v45" gives "_dsp;_VRXQ45".
    if (contains(t, " -v4xx"))
        list += ";_VRXQ4XX";
    else if (contains(t, " -v45"))
        list += ";_VRXQ45";
    else if (contains(t, " -v70"))
        list += ";_VRXQ70";
    // These are prefix matches, so "-o3" counts as "-o". Either inlining switch wins wherever it
    // stands: "-o3 -pi" adds nothing.
    if ((contains(t, " -o") || contains(t, " -O") || contains(t, " --opt_level")) && !contains(t, " -pi") &&
        !contains(t, " --no_inlining"))
        list += ";_INLINE";
    return list;
}

std::string command(std::string_view options, std::string_view first) {
    return "kvshell " + std::string(options) + " \"" + std::string(first) + "\" ";
}

std::string second_command(std::string_view options, std::string_view second, std::string_view first,
                           bool several) {
    std::string out = "kvshell " + std::string(options) + " -@\"" + std::string(second) + "\"";
    if (!several) out += " \"" + std::string(first) + "\"";
    return out;
}

std::string output_files(std::string_view options, std::string_view first, std::span<const std::string> files) {
    // The flags tell an option that is absent from one given with an empty value, which the texts
    // alone cannot show.
    bool have_eo = false, have_ea = false, have_fr = false;
    std::string object_ext = option_value(options, "-eo", &have_eo);
    std::string asm_ext = option_value(options, "-ea", &have_ea);
    std::string dir = option_value(options, "-fr", &have_fr);
    // The directory is put straight before the name, so it has to end in a backslash. An empty
    // value of -fr becomes "\".
    if (have_fr && (dir.empty() || dir.back() != '\\')) dir += '\\';
    std::string second_asm_ext;
    if (!have_ea) {
        asm_ext = "asm";
        second_asm_ext = "sa";
    } else if (!asm_ext.empty() && asm_ext.front() == '.') {
        // Extensions are compared below without their dot, so ".abc" has to become "abc" first.
        asm_ext.erase(0, 1);
    }
    // The last dot ends the name, so "x.y.c" becomes "x.y.obj". With directory "out" and object
    // extension "o" or ".o", "main.c" becomes "out\main.o".
    auto object_name = [&](std::string_view file) {
        std::string_view name = base_name(file);
        std::size_t dot = name.rfind('.');
        if (dot != name.npos) name = name.substr(0, dot);
        std::string out = dir + std::string(name);
        if (!have_eo)
            out += ".obj";
        else
            out += (!object_ext.empty() && object_ext.front() == '.') ? object_ext : "." + object_ext;
        return out;
    };
    std::vector<std::string> list{object_name(first)};
    if (find_option(options, "-pm") != options.npos) {
        bool c_taken = false;
        for (const std::string& file : files) {
            std::size_t dot = file.rfind('.');
            if (dot == file.npos) continue;
            std::string_view ext = std::string_view(file).substr(dot + 1);
            bool take = false;
            if (same_ignoring_case(ext, "c") || same_ignoring_case(ext, "cc") || same_ignoring_case(ext, "ccc") ||
                same_ignoring_case(ext, "cxx") || same_ignoring_case(ext, "cpp")) {
                // The first C or C++ file in the list stands for all of them; assembly files each
                // count. With -pm, a first file a.c and the files a.c, b.cpp and c.asm, the result
                // is "a.obj;c.obj".
                take = !c_taken;
                c_taken = true;
            } else {
                for (std::string_view a : {std::string_view(asm_ext), std::string_view(second_asm_ext),
                                           std::string_view("s92"), std::string_view("s75"),
                                           std::string_view("s74"), std::string_view("s48")})
                    if (!a.empty() && same_ignoring_case(ext, a)) take = true;
            }
            if (!take) continue;
            std::string name = object_name(file);
            bool present = false;
            // The first file's object is already in the list and usually turns up again among the
            // files. Names are compared exactly, case included.
            for (const std::string& e : list) present = present || e == name;
            if (!present) list.push_back(name);
        }
    }
    // This drops the first file's object as well, so the result is then an empty text.
    if (find_option(options, "-ppa") == options.npos && find_option(options, "-pp") != options.npos) list.clear();
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ";" : "") + list[i];
    return out;
}

// Pairs (0, 2) and (1, 3) convert; (0, 1) and (2, 2) do not.
bool needs_conversion(long first, long second) { return (first == 0 || first == 1) && second >= 2; }

ConversionInfo conversion_info(long first, long second, std::string_view file_name) {
    ConversionInfo info;
    if (!needs_conversion(first, second)) return info;
    std::size_t dot = file_name.rfind('.');
    // A leading dot does not start an extension: ".c" counts as having none, and the default
    // answer is returned for it.
    std::string_view ext = (dot == file_name.npos || dot == 0) ? std::string_view() : file_name.substr(dot + 1);
    if (same_ignoring_case(ext, "asm"))
        info = {2, "Assembler", true, "-", kAssemblerToShellName, static_cast<long>(std::size(kAssemblerToShell))};
    // An empty file name selects the compiler. Otherwise the first letter of the extension
    // decides, in either case, so "cpp" and "CXX" come here while "asm" does not.
    if (file_name.empty() || (!ext.empty() && (ext[0] == 'C' || ext[0] == 'c')))
        info = {2, "Compiler", true, "-", kCompiler12To20Name, static_cast<long>(std::size(kCompiler12To20))};
    return info;
}

// The name is the one conversion_info puts in its table field. The span views the table itself and
// copies no rows.
std::span<const ConversionRow> conversion_table(std::string_view name) {
    if (name == kAssemblerToShellName) return kAssemblerToShell;
    if (name == kCompiler12To20Name) return kCompiler12To20;
    return {};
}

}  // namespace kvidehook::compiler
