// Unit tests of the compiler and linker tools' pure parts: option searches,
// object file names, predefined symbols, the linker's key, options and
// commands, conversion, and the shape of their tables.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "idehook/classify.hpp"
#include "idehook/compiler_tables.hpp"
#include "idehook/compiler_tool.hpp"
#include "idehook/linker_tables.hpp"
#include "idehook/linker_tool.hpp"
#include "idehook/tool_text.hpp"

using namespace kvidehook;

namespace {

// An option counts at the start of the text or after a blank, and its value may be glued to it:
// "-frobj" gives "obj". A hyphen inside a word starts nothing, so "-q-fr" holds no -fr and
// "rts-obj.lib" no -o.
TEST(ToolText, OptionsBeginAWord) {
    struct Row {
        const char* text;
        const char* option;
        bool found;
        const char* value;
    };
    const Row rows[] = {
        {"-fr C:\\my-dir -k", "-fr", true, "C:\\my-dir"},
        {"-fr \"C:\\my out\" -k", "-fr", true, "C:\\my out"},
        {"-fr\"  spaced  \"", "-fr", true, "spaced"},
        {"-fr \"unclosed value", "-fr", true, "unclosed value"},
        {"-frobj", "-fr", true, "obj"},
        {"-xfr a -fr b", "-fr", true, "b"},
        {"-q\t-fr\ttab", "-fr", true, "tab"},
        {"-q-fr a", "-fr", false, ""},
        {"-fr", "-fr", true, ""},
        {"", "-fr", false, ""},
        {"-l rts-obj.lib", "-o", false, ""},
    };
    for (const Row& r : rows) {
        // Starts as the opposite of the expected answer, so the row fails if option_value leaves
        // the flag unwritten.
        bool found = !r.found;
        EXPECT_EQ(option_value(r.text, r.option, &found), r.value) << r.text;
        EXPECT_EQ(found, r.found) << r.text;
    }
    // A backslash, a slash and a drive colon each end the directory part.
    EXPECT_EQ(base_name("C:\\a\\b.c"), "b.c");
    EXPECT_EQ(base_name("dir/x.c"), "x.c");
    EXPECT_EQ(base_name("C:x.c"), "x.c");
    EXPECT_EQ(base_name("x.c"), "x.c");
}

TEST(CompilerTool, ObjectFiles) {
    struct Row {
        const char* options;
        std::vector<std::string> files;
        const char* out;
    };
    // Without -pm the first file alone names the object, -eo sets its extension and -fr its
    // directory. With -pm the C files share one object named after the first of them, while each
    // assembler file adds its own: a.c, b.c, x.asm, y.s92 and z.lib give a, x and y. Equal object
    // names are listed once, and -ea replaces the extensions that count as assembler.
    const Row rows[] = {
        {"-g", {"main.c"}, "main.obj"},
        {"-g", {"src\\main.c"}, "main.obj"},
        {"-g", {"my.dir\\main"}, "main.obj"},
        {"-g", {}, ".obj"},
        {"-eo o24", {"main.c"}, "main.o24"},
        {"-eo .o24", {"main.c"}, "main.o24"},
        {"-eo", {"main.c"}, "main."},
        {"-fr", {"main.c"}, "\\main.obj"},
        {"-fr out\\", {"main.c"}, "out\\main.obj"},
        {"-pm", {"a.c", "b.c", "x.asm", "y.s92", "z.lib"}, "a.obj;x.obj;y.obj"},
        {"-pm", {"ba.c", "a.asm"}, "ba.obj;a.obj"},
        {"-pm", {"x.asm", "m.CPP", "n.c"}, "x.obj;m.obj"},
        {"-pm", {"a.c", "d\\a.asm"}, "a.obj"},
        {"-pm -ea asm7", {"a.c", "b.asm", "c.ASM7", "d.sa"}, "a.obj;c.obj"},
        {"-pm -ea .asm7", {"a.c", "c.asm7"}, "a.obj;c.obj"},
        {"-pm -ea", {"a.c", "b.asm", "c"}, "a.obj"},
        {"-ppo", {"main.c"}, ""},
        {"-ppd -ppa", {"main.c"}, "main.obj"},
        {"-q -xpp", {"main.c"}, "main.obj"},
    };
    for (const Row& r : rows) {
        // An empty list has no front(), so the first name is then empty and the expected object is
        // a bare ".obj".
        std::string first = r.files.empty() ? "" : r.files.front();
        EXPECT_EQ(compiler::output_files(r.options, first, r.files), r.out) << r.options;
    }
}

// _dsp comes first, then the symbol of the first -v option, then _INLINE at level 3 unless
// --no_inlining is given. "x-o3" sets nothing because the option does not begin a word.
TEST(CompilerTool, PredefinedSymbolsAndCommands) {
    EXPECT_EQ(compiler::predefined_symbols("-g -o3 -v4xx"), "_dsp;_VRXQ4XX;_INLINE");
    EXPECT_EQ(compiler::predefined_symbols("-v4xx -v70"), "_dsp;_VRXQ4XX");
    EXPECT_EQ(compiler::predefined_symbols("-v45"), "_dsp;_VRXQ45");
    EXPECT_EQ(compiler::predefined_symbols("--opt_level=3"), "_dsp;_INLINE");
    EXPECT_EQ(compiler::predefined_symbols("-o3 --no_inlining"), "_dsp");
    EXPECT_EQ(compiler::predefined_symbols("x-o3"), "_dsp");
    // The trailing blank is part of the expected command.
    EXPECT_EQ(compiler::command("-g", "a b.c"), "kvshell -g \"a b.c\" ");
    // The last argument decides whether the source file is named after the command file: false
    // adds it, true leaves it out.
    EXPECT_EQ(compiler::second_command("-g", "o.cmd", "a.c", false), "kvshell -g -@\"o.cmd\" \"a.c\"");
    EXPECT_EQ(compiler::second_command("-g", "o.cmd", "a.c", true), "kvshell -g -@\"o.cmd\"");
}

TEST(CompilerTool, Conversion) {
    struct Row {
        long first, second;
        const char* file;
        long kind;
        std::string table;
        long rows;
    };
    // The first four rows move the two numbers around one kind of file: 0 to 2 and 1 to 9 convert,
    // while 0 to 1 and 2 to 2 do not. The others vary the name: an empty one converts, but
    // "noext", ".c" and a dot in the directory part alone do not.
    const Row rows[] = {
        {0, 2, "main.ASM", 2, "AssemblerToShell", 22},
        {1, 9, "a.asm", 2, "AssemblerToShell", 22},
        {0, 1, "main.asm", 0, "", 0},
        {2, 2, "main.asm", 0, "", 0},
        {0, 2, "x.cmd", 2, "Compiler12To20", 1},
        {0, 2, "x.C", 2, "Compiler12To20", 1},
        {0, 2, "", 2, "Compiler12To20", 1},
        {0, 2, "noext", 0, "", 0},
        {0, 2, ".c", 0, "", 0},
        {0, 2, "dir.c\\x.h", 0, "", 0},
    };
    for (const Row& r : rows) {
        compiler::ConversionInfo info = compiler::conversion_info(r.first, r.second, r.file);
        EXPECT_EQ(info.kind, r.kind) << r.file;
        EXPECT_EQ(info.table, r.table) << r.file;
        EXPECT_EQ(info.rows, r.rows) << r.file;
    }
    // The size must agree with the row count that conversion_info gives above; the table name is
    // matched with regard to case.
    EXPECT_EQ(compiler::conversion_table("AssemblerToShell").size(), 22u);
    EXPECT_TRUE(compiler::conversion_table("assemblertoshell").empty());
    // Each old option's target row holds the new option: "a" plus the old
    // letters, or the plain letters, or -v4xx for a processor version.
    for (const compiler::ConversionRow& row : compiler::kAssemblerToShell) {
        // A row without an identifier is the terminator and points at no option.
        if (!row.option.identifier) {
            EXPECT_EQ(row.target, -1);
            continue;
        }
        // The target is an index into kOptions, so inserting or moving a row there shifts what it
        // points at; the checks below catch the mismatch.
        const OptionRow& to = compiler::kOptions[row.target];
        std::string old = row.option.identifier;
        std::string now = std::string(to.prefix) + to.identifier;
        // Tested before the general rule, since each old processor option maps to the same new one
        // whatever follows its v.
        if (old[0] == 'v')
            EXPECT_EQ(now, "v4xx");
        else if (old == "p")
            EXPECT_EQ(now, "app");
        else
            EXPECT_TRUE(now == "a" + old || now == old) << old << " -> " << now;
    }
}

TEST(LinkerTool, KeyOptionsAndCommands) {
    // The key holds the program's path up to its first vt\bin, in lower case with separators
    // turned into bars. C:\tools\vt\bin\ide.exe leaves "c:|tools|"; a path without vt\bin leaves
    // nothing after "VTN_".
    EXPECT_EQ(linker::sectrix_key("C:\\tools\\vt\\bin\\ide.exe"),
              "Software\\Korvane\\VTN_c:|tools|\\VRXQ47XX\\Sectrix");
    EXPECT_EQ(linker::sectrix_key("C:\\VT\\BIN\\x\\VT\\BIN\\ide.exe"), "Software\\Korvane\\VTN_c:|\\VRXQ47XX\\Sectrix");
    EXPECT_EQ(linker::sectrix_key("/home/u/vt/bin/ide"), "Software\\Korvane\\VTN_|home|u|\\VRXQ47XX\\Sectrix");
    EXPECT_EQ(linker::sectrix_key("ide.exe"), "Software\\Korvane\\VTN_\\VRXQ47XX\\Sectrix");
    EXPECT_FALSE(linker::tool_mode("Software\\\\x"));

    // The two calls with true return their text unchanged. With false, -z goes in front, even of
    // an empty text, whose result keeps the blank, and -x is appended to the text that has -l.
    EXPECT_EQ(linker::changed_options("-q -l rts.lib", false), "-z -q -l rts.lib -x");
    EXPECT_EQ(linker::changed_options("-l a.lib -xm", true), "-l a.lib -xm");
    EXPECT_EQ(linker::changed_options("-q", true), "-q");
    EXPECT_EQ(linker::changed_options("", false), "-z ");

    // A -o value wins, glued and quoted or after a blank. Without one, the recipe's path with its
    // last extension replaced is used when both flags are true; the dot in the directory p.q
    // stays. With the first flag false the answer is a.out.
    EXPECT_EQ(linker::output_file("-z -o\"prog.out\" -m prog.map", false, false, ""), "prog.out");
    EXPECT_EQ(linker::output_file("-z -o my-prog.out", false, false, ""), "my-prog.out");
    EXPECT_EQ(linker::output_file("-x", true, true, "C:\\p.q\\proj.rcp"), "C:\\p.q\\proj.out");
    EXPECT_EQ(linker::output_file("-x", false, true, "proj.rcp"), "a.out");

    // The recipe is picked out of a semicolon list by its extension, so "a;b;c.rcp;d" gives c.rcp.
    // The command file loses its directory and everything from .lkf on, in any case, and gets
    // .scx: C:\w\my.LKF.bak becomes my.scx.
    EXPECT_EQ(linker::tool_command(true, "proj.rcp", "link.lkf"), "sctx link.scx \"proj.rcp\"");
    EXPECT_EQ(linker::tool_command(true, "a;b;c.rcp;d", "C:\\w\\my.LKF.bak"), "sctx my.scx \"c.rcp\"");
    EXPECT_EQ(linker::tool_command(true, "x.rcp", ""), "sctx \"x.rcp\"");
    EXPECT_EQ(linker::tool_command(false, "", "link.lkf"), "sctx -norcpfile");
    std::vector<std::string> files{"a.obj", "b.RCP", "p.rcp", "q.rcp"};
    std::string recipe;
    // The extension is compared with regard to case here: b.RCP is passed over and the first
    // lower-case match, p.rcp, is taken.
    EXPECT_TRUE(linker::find_recipe(files, recipe));
    EXPECT_EQ(recipe, "p.rcp");
    EXPECT_FALSE(linker::find_recipe(std::vector<std::string>{"a.obj"}, recipe));
}

TEST(Classify, Rules) {
    // The sixth character rule, any-case contains test, and the pattern
    // whose captures count only when it filled both.
    EXPECT_EQ(classify_line("errors: 0", compiler::kClassify).kind, 0);
    EXPECT_EQ(classify_line("Errors found", compiler::kClassify).kind, 0);
    EXPECT_EQ(classify_line("Error: x", compiler::kClassify).kind, 2);
    EXPECT_EQ(classify_line("error", compiler::kClassify).kind, 0);  // %s fills nothing
    EXPECT_EQ(classify_line("A WaRnInG here", linker::kClassify).kind, 1);
    Classification c = classify_line(">> invalid option -tq (ignored)", linker::kClassify);
    EXPECT_EQ(c.kind, 2);
    EXPECT_EQ(c.line, 1);
    EXPECT_EQ(c.file, "");
    c = classify_line(">> a.obj, line 12: undefined symbol", linker::kClassify);
    EXPECT_EQ(c.kind, 2);
    EXPECT_EQ(c.line, 12);
    EXPECT_EQ(c.file, "a.obj");
    c = classify_line("Fatal error: could not open source file \"q.h\"", compiler::kClassify);
    EXPECT_EQ(c.kind, 2);
    EXPECT_EQ(c.file, "q.h");
    // A name longer than the limit is cut to kMaxFileName, yet the line number after it is still
    // read.
    std::string long_name(3000, 'n');
    c = classify_line(">> " + long_name + ", line 4: x", linker::kClassify);
    EXPECT_EQ(c.kind, 2);
    EXPECT_EQ(c.line, 4);
    EXPECT_EQ(c.file.size(), kMaxFileName);
}

// Every choice group of a page is a heading, choices and an end row with
// empty texts; the terminator is last and only there.
void check_page(std::span<const PageRow> page) {
    // back() on an empty span is undefined, so this must stop the function; ASSERT can do that
    // only where the return type is void.
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.back().type, kEnd);
    bool in_group = false;
    for (std::size_t i = 0; i + 1 < page.size(); ++i) {
        const PageRow& r = page[i];
        EXPECT_NE(r.type, kEnd) << i;
        if (r.type == kChoiceGroup) {
            // Groups do not nest: a heading is refused while another group is open.
            EXPECT_FALSE(in_group) << i;
            in_group = true;
        } else if (r.type == kChoiceGroupEnd) {
            EXPECT_TRUE(in_group) << i;
            EXPECT_STREQ(r.description, "") << i;
            in_group = false;
        } else if (r.type == kChoice) {
            EXPECT_TRUE(in_group) << i;
        } else {
            EXPECT_FALSE(in_group) << i;
        }
        // Holds both ways: an edit field must have a size, and no other row may have one.
        EXPECT_EQ(r.size != 0, r.type == kEdit) << i;
    }
    EXPECT_FALSE(in_group);
}

TEST(Tables, PagesAndOptions) {
    check_page(compiler::kPage);
    check_page(linker::kPage);
    check_page(linker::kToolPage);
    // Check boxes and edit fields of the compiler set the option named in
    // their text's last brackets.
    for (const PageRow& r : compiler::kPage) {
        if (r.type != kCheckBox && r.type != kEdit) continue;
        std::string text = r.description;
        // Takes what stands between the last brackets: "Debug (-g)" has them at 6 and 9, so two
        // characters from 7 on give "-g". A text without brackets would come back whole.
        std::string named = text.substr(text.rfind('(') + 1, text.rfind(')') - text.rfind('(') - 1);
        EXPECT_EQ(named, r.set_options) << text;
    }
    // Option rows are unique, and only the last row of each table is a terminator.
    for (std::span<const OptionRow> table : {std::span<const OptionRow>(compiler::kOptions),
                                             std::span<const OptionRow>(linker::kOptions),
                                             std::span<const OptionRow>(linker::kToolOptions)}) {
        // A fresh set for each table, so the same option may stand in two tables but not twice in
        // one.
        std::set<std::string> seen;
        for (std::size_t i = 0; i + 1 < table.size(); ++i) {
            // Stops here because building a string from a null identifier on the next line would
            // be undefined.
            ASSERT_NE(table[i].identifier, nullptr) << i;
            EXPECT_TRUE(seen.insert(std::string(table[i].prefix) + table[i].identifier).second) << i;
        }
        EXPECT_EQ(table.back().identifier, nullptr);
    }
}

}  // namespace
