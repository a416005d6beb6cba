// The operation field read without acting on a line, and the file search.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "asm/context.hpp"
#include "asm/source_stack.hpp"

namespace kvasm {
namespace {

// operation_of upper-cases the operation but leaves the label's case alone. Text in column one is
// a label, with its colon dropped, while a line opening with * or ; gives neither. Leading bars
// are skipped, and a semicolon ends the operation, so "$endloop;x" gives "$ENDLOOP".
TEST(OperationOf, Table) {
    struct Case {
        const char* line;
        const char* op;
        const char* label;
    } cases[] = {
        {"\t.if\t1", ".IF", ""},
        {"lab:\t.Endif", ".ENDIF", "lab"},
        {"lab .macro a,b", ".MACRO", "lab"},
        {"* .if comment", "", ""},
        {"; .if comment", "", ""},
        {"", "", ""},
        {"   ", "", ""},
        {"lab", "", "lab"},
        {"\t|| .loop 3", ".LOOP", ""},
        {"\t$endloop;x", "$ENDLOOP", ""},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a label left by one row cannot reach the next.
        std::string label;
        EXPECT_EQ(operation_of(c.line, &label), c.op) << c.line;
        EXPECT_EQ(label, c.label) << c.line;
    }
}

TEST(OpenSourceFile, SearchOrder) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / "kvasm_lang_source_test";
    // A failed ASSERT_TRUE returns before the clean-up at the end, so an earlier run may have left
    // the tree behind.
    fs::remove_all(root);
    fs::create_directories(root / "here");
    fs::create_directories(root / "inc");
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // search opens it.
    auto write = [](const fs::path& p, const char* text) { std::ofstream(p) << text; };
    write(root / "here" / "a.asm", "here");
    write(root / "inc" / "a.asm", "inc");
    write(root / "inc" / "b.asm", "incb");

    AsmContext ctx;
    ctx.opt.include_dirs = {"", (root / "inc").string()};
    ctx.lang.current_dir = (root / "here").string();
    std::vector<char> bytes;
    std::string dir;
    // Both directories hold an a.asm; getting "here" shows that current_dir comes before
    // include_dirs.
    ASSERT_TRUE(open_source_file(ctx, "a.asm", bytes, dir));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "here");
    EXPECT_EQ(dir, (root / "here").string());
    // Only inc holds b.asm, so the search must get past the empty first entry. The reused buffer
    // must be replaced, not extended.
    ASSERT_TRUE(open_source_file(ctx, "b.asm", bytes, dir));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "incb");
    EXPECT_EQ(dir, (root / "inc").string());
    // A name with a directory part is tried as written first.
    ASSERT_TRUE(open_source_file(ctx, (root / "inc" / "a.asm").string(), bytes, dir));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "inc");
    EXPECT_FALSE(open_source_file(ctx, "missing.asm", bytes, dir));
    // A directory is not a file.
    EXPECT_FALSE(open_source_file(ctx, "inc", bytes, dir));
    fs::remove_all(root);
}

}  // namespace
}  // namespace kvasm
