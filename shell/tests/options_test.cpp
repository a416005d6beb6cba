/*
 * Tests the compiler shell's reading of its options, from splitting a command file into words,
 * through the order in which command file, command line and C_OPTION are read, to the finished
 * settings and the kind of each input. The parse() helper runs the whole path with the variable
 * and the command files supplied by lambdas, so neither the environment nor the disk is touched.
 * Each test builds its own objects.
 */
#include <gtest/gtest.h>

#include <map>

#include "shell/kvshell/options.hpp"

namespace {

using kv::shell::CommandFileWords;
using kv::shell::Settings;
using kv::shell::TokenSource;

std::vector<std::string> words_of(const std::string& text) {
    CommandFileWords words(text);
    std::vector<std::string> out;
    while (auto w = words.next()) out.push_back(*w);
    return out;
}

TEST(CommandFileWords, CommentsAndSeparators) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"/* -k */ -g ; -s\n", {"-g"}},
        {"-a\t-b\r\n-c\v-d\f-e", {"-a", "-b", "-c", "-d", "-e"}},
        {"# -x -y\n-z ;c\n-w", {"-z", "-w"}},
        {"-k#not-a-comment", {"-k#not-a-comment"}},
        // The end is searched behind the opening word, not inside it.
        {"/**/ -a */ -b", {"-b"}},
        {"/*x*/ -a", {}},
        {"/* never closed -a -b", {}},
        {"/* x **/ -c", {"-c"}},
        {"/* x */-d -e", {"-d", "-e"}},
        {"", {}},
        {" \n\n ", {}},
        {";", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(words_of(c.text), c.words) << c.text;
}

// The word has 5002 characters; a fixed buffer on the way would cut or split it.
TEST(CommandFileWords, LongWordsAreKeptWhole) {
    std::string word = "-d" + std::string(5000, 'N');
    EXPECT_EQ(words_of(word + " x"), (std::vector<std::string>{word, "x"}));
}

TEST(TokenSource, ValueAtTheEndOfTheCommandLineIsMissingThenCOptionFollows) {
    std::vector<std::string> args{"kvshell", "-a"};
    // Counts the reads of C_OPTION: one has to do, even when requests go on after its words have
    // run out.
    int asked = 0;
    TokenSource tokens(args, [&] {
        ++asked;
        return std::optional<std::string>(" -k\t-g\n");
    });
    EXPECT_EQ(tokens.next_option(), "-a");
    EXPECT_EQ(tokens.next_value(), std::nullopt);  // the first request past the end
    EXPECT_EQ(tokens.next_value(), "-k");           // later ones take C_OPTION
    EXPECT_EQ(tokens.next_option(), "-g");
    EXPECT_EQ(tokens.next_option(), std::nullopt);
    EXPECT_EQ(tokens.next_value(), std::nullopt);
    EXPECT_EQ(asked, 1);
}

// Unlike a value request, an option request at the end of the command line does not first report a
// missing word.
TEST(TokenSource, OptionRequestPastTheEndGoesOnWithCOption) {
    std::vector<std::string> args{"kvshell"};
    TokenSource tokens(args, [] { return std::optional<std::string>("x.c"); });
    EXPECT_EQ(tokens.next_option(), "x.c");
    EXPECT_EQ(tokens.next_option(), std::nullopt);
}

TEST(TokenSource, CommandFileComesFirstThenTheCommandLine) {
    std::vector<std::string> args{"kvshell", "a", "b"};
    TokenSource tokens(args, [] { return std::optional<std::string>(); });
    EXPECT_EQ(tokens.next_option(), "a");
    // The argument is the file's text, not its name. Its words come before the rest of the command
    // line, and a value request passes from f2 to b without reporting a gap.
    tokens.open_command_file("f1 f2");
    EXPECT_TRUE(tokens.command_file_open());
    EXPECT_EQ(tokens.next_value(), "f1");
    EXPECT_EQ(tokens.next_value(), "f2");
    EXPECT_EQ(tokens.next_value(), "b");
    EXPECT_FALSE(tokens.command_file_open());
    EXPECT_EQ(tokens.next_value(), std::nullopt);
}

struct Parsed {
    Settings settings;
    std::string messages;
};

// Here c_option empty means the variable is not set, and files maps a command file's name to its
// text.
Parsed parse(std::vector<std::string> args, std::optional<std::string> c_option = std::nullopt,
             std::map<std::string, std::string> files = {}) {
    Parsed p;
    args.insert(args.begin(), "kvshell");
    TokenSource tokens(args, [&] { return c_option; });
    kv::shell::parse_shell_options(tokens, p.settings, p.messages, [&](const std::string& name) {
        auto it = files.find(name);
        // An unknown name gives an empty optional, which the parser reports as a file it cannot
        // open.
        return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    // Has to follow the parsing, because whether the link runs is decided from the complete
    // settings; it adds to the same messages.
    kv::shell::finish_settings(p.settings, p.messages);
    return p;
}

// After -z the words go to the linker list, with exceptions: -Z is stripped from map.txt, a
// further -z is dropped, and version options are kept apart. The later version replaces -V2 and is
// cut to 10 characters, giving -v12345678.
TEST(ShellOptions, LinkerTokensStopAtTheCommandLineEndAndCOptionStaysShellOptions) {
    Parsed p = parse({"x.obj", "-z", "-o", "out.out", "-Zmap.txt", "-V2", "a.cmd", "-z", "-v123456789012"},
                     "-k y.c");
    EXPECT_EQ(p.settings.link_args, (std::vector<std::string>{"-o", "out.out", "map.txt", "a.cmd"}));
    EXPECT_EQ(p.settings.link_version, "-v12345678");
    EXPECT_TRUE(p.settings.keep_asm);
    ASSERT_EQ(p.settings.inputs.size(), 2u);
    EXPECT_EQ(p.settings.inputs[1].path, "y.c");
    EXPECT_EQ(p.messages, "");
}

// Behind -z, -c is a linker option and no longer forbids linking, so the link still runs.
TEST(ShellOptions, LinkFromCOptionRunsToItsEnd) {
    Parsed p = parse({"x.c"}, "-z a.cmd -c");
    EXPECT_EQ(p.settings.link_args, (std::vector<std::string>{"a.cmd", "-c"}));
    EXPECT_TRUE(p.settings.link_runs);
}

// The end of the command file does not end the linker options, but the end of the command line
// does.
TEST(ShellOptions, LinkInsideACommandFileGoesOnWithTheCommandLine) {
    Parsed p = parse({"x.obj", "-@lk", "-m", "y.map"}, "-k", {{"lk", "-z a.cmd"}});
    EXPECT_EQ(p.settings.link_args, (std::vector<std::string>{"a.cmd", "-m", "y.map"}));
    EXPECT_TRUE(p.settings.keep_asm);  // C_OPTION still read as shell options
}

TEST(ShellOptions, CommandFileRules) {
    std::map<std::string, std::string> files{{"one", "-@two -g"}, {"two", "-k"}};
    // The refused -@two does not end the file it stands in: -g behind it is still read.
    Parsed nested = parse({"-@one"}, std::nullopt, files);
    EXPECT_EQ(nested.messages, ">> A command file is already in use\n");
    EXPECT_TRUE(nested.settings.debug);
    EXPECT_FALSE(nested.settings.keep_asm);

    // File two is used up before -@one is met, so file one may open.
    Parsed again = parse({"-@", "two", "-@one"}, std::nullopt, files);
    EXPECT_EQ(again.messages, ">> A command file is already in use\n");  // the second one's own -@
    EXPECT_TRUE(again.settings.keep_asm);

    // The name is missing although C_OPTION has a word, since a value is not fetched from there at
    // the end of the command line.
    EXPECT_EQ(parse({"-@"}, "-k").messages, ">> -@ requires file specification\n");
    EXPECT_EQ(parse({"-@", "-k"}).messages, ">> -@ requires file specification\n");
    EXPECT_FALSE(parse({"-@", "-k"}).settings.keep_asm);  // the name is consumed all the same
    EXPECT_EQ(parse({"-@nofile"}).messages, ">> Cannot open nofile\n");
}

// A plain -o or -x chooses level 2 only when no level was given: -o1 -o stays at 1. Digits behind
// -op, -oi, -ol, -on and -od belong to those options and do not turn the optimizer on. With -O0 it
// is on at level 0, so the level alone does not tell.
TEST(ShellOptions, OptimizationLevels) {
    struct Case {
        std::vector<std::string> args;
        bool optimize;
        int level;
    } cases[] = {
        {{"-o"}, true, 2},   {{"-oe"}, true, 2},       {{"-x"}, true, 2},   {{"-x2"}, true, 2},
        {{"-o3", "-x"}, true, 3}, {{"-o1", "-o"}, true, 1}, {{"-op2"}, false, 0}, {{"-oi20"}, false, 0},
        {{"-ol1"}, false, 0}, {{"-on2"}, false, 0},  {{"-od3"}, false, 0}, {{"-x0"}, false, 0},
        {{"-om"}, true, 2},  {{"-O0"}, true, 0},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.settings.optimize, c.optimize) << c.args[0];
        EXPECT_EQ(p.settings.level, c.level) << c.args[0];
    }
}

// The parser list holds 128 entries, N0 to N127, and each later one gets its own message. The
// linker list holds 1024, o0 to o1023; the -z itself takes no place.
TEST(ShellOptions, ListsAreCappedWithAMessage) {
    std::vector<std::string> args;
    for (int i = 0; i < 130; ++i) args.push_back("-dN" + std::to_string(i));
    Parsed p = parse(args);
    EXPECT_EQ(p.settings.tools[kv::shell::kParser].options.size(), 128u);
    EXPECT_EQ(p.messages, ">> too many parser arguments, -dN128 ignored\n"
                          ">> too many parser arguments, -dN129 ignored\n");

    std::vector<std::string> link{"-z"};
    for (int i = 0; i < 1025; ++i) link.push_back("o" + std::to_string(i));
    EXPECT_EQ(parse(link).messages, ">> too many linker arguments, o1024 ignored\n");
}

// Kinds 1, 2 and 4 are C source, assembler source and object. No extension or an unknown one means
// C. The chosen assembler extension may be given with or without its dot and also matches as a
// beginning: .a5 takes x.a51.
TEST(ClassifyInput, ByExtensionCaseBlind) {
    using kv::shell::classify_input;
    struct Case {
        const char* name;
        const char* asm_ext;
        int kind;
    } cases[] = {
        {"x.c", "asm", 1},      {"x", "asm", 1},        {"x.abs", "asm", 2},   {"x.s99", "asm", 2},
        {"X.ASM", "asm", 2},    {"x.o", "asm", 4},      {"x.out", "asm", 4},   {"x.OBJ", "asm", 4},
        {"x.a51", "asm", 1},    {"x.a51", "a51", 2},    {"X.A51", "a51", 2},   {"x.a51", "A51", 2},
        {"x.a51", ".a5", 2},    {"dir.s/x", "asm", 1},  {"x.h", "asm", 1},
    };
    // Four rows share the name x.a51, so the label alone does not identify the failing one.
    for (const Case& c : cases) EXPECT_EQ(classify_input(c.name, c.asm_ext), c.kind) << c.name;
}

}  // namespace
