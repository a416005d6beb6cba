/*
 * Checks the archiver's path handling: taking names apart, joining them, changing extensions, and
 * deciding whether two spellings mean one file. The first three work on text alone and accept '/',
 * '\\' and ':' as separators on any platform. The last needs real files, so it builds a small
 * directory, works inside it and cleans up afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "archive/arpath.hpp"
#include "common/file_identity.hpp"

namespace {

// The directory keeps its final separator, while the extension loses its dot. Only a dot after the
// last separator counts, so "a.b/c" has no extension, and only the last such dot splits, so
// "name.tar.gz" gives "name.tar" and "gz".
TEST(ArPathSplit, Table) {
    struct Case {
        const char* path;
        const char* dir;
        const char* base;
        const char* ext;
    } cases[] = {
        {"", "", "", ""},
        {"file", "", "file", ""},
        {"C:\\dir\\name.tar.gz", "C:\\dir\\", "name.tar", "gz"},
        // The last separator of any kind wins.
        {"a\\b/c.obj", "a\\b/", "c", "obj"},
        {"a/b\\c", "a/b\\", "c", ""},
        {"C:x.c", "C:", "x", "c"},
        {"dir/sub:x.c", "dir/sub:", "x", "c"},
        {"a.b/c", "a.b/", "c", ""},
        // Extensions are not cut to 10 characters.
        {"x.verylongextension", "", "x", "verylongextension"},
        {"name.", "", "name", ""},
    };
    for (const auto& c : cases) {
        kv::PathParts p = kv::ar::path_split(c.path);
        EXPECT_EQ(p.dir, c.dir) << c.path;
        EXPECT_EQ(p.base, c.base) << c.path;
        EXPECT_EQ(p.ext, c.ext) << c.path;
    }
}

// The limit applies to all that follows the directory before the dot is searched for. In the
// second case "x." uses 2 of the 257 characters, leaving 255 for the extension.
TEST(ArPathSplit, PartsKeepAtMost257Characters) {
    std::string longbase(300, 'b');
    kv::PathParts p = kv::ar::path_split("d/" + longbase + ".c");
    EXPECT_EQ(p.base, std::string(257, 'b'));
    EXPECT_EQ(p.ext, "");  // the dot lies beyond the part that is kept
    std::string longext(300, 'e');
    p = kv::ar::path_split("x." + longext);
    EXPECT_EQ(p.base, "x");
    EXPECT_EQ(p.ext, std::string(255, 'e'));
}

// A separator is added only when the directory is not empty and does not already end in one, and a
// dot only when the extension lacks it.
TEST(ArPathJoin, Table) {
    struct Case {
        const char* dir;
        const char* base;
        const char* ext;
        const char* out;
    } cases[] = {
        {"", "x", "c", "x.c"},
        {"out", "x", "c", "out\\x.c"},
        {"a/out", "x", "c", "a/out/x.c"},  // a '/' in the directory picks '/'
        {"a\\b/", "x", "obj", "a\\b/x.obj"},
        {"C:", "x", ".c", "C:x.c"},
        {"dir\\", "x", "", "dir\\x"},  // an empty extension adds no dot
        {"", "", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::ar::path_join(c.dir, c.base, c.ext), c.out);
}

// The result is 0 when no old extension was replaced, even if one was appended. Otherwise it is
// one more than the new extension's length without its dot: "lib" gives 4 and an empty one 1.
TEST(ArPathSetExtension, Table) {
    struct Case {
        const char* name;
        const char* ext;
        bool replace;
        const char* out;
        std::size_t result;
    } cases[] = {
        {"prog", "lib", false, "prog.lib", 0},
        {"prog", ".lib", false, "prog.lib", 0},
        {"prog", "", false, "prog", 0},
        {"prog.a", "lib", false, "prog.a", 0},
        {"prog.a", "lib", true, "prog.lib", 4},
        {"prog.a", ".obj", true, "prog.obj", 4},
        {"prog.a", "", true, "prog", 1},
        {"dir.d\\prog", "c", false, "dir.d\\prog.c", 0},
        {"dir.d/prog", "c", true, "dir.d/prog.c", 0},
        {"prog.", "x", true, "prog.x", 2},
    };
    for (const auto& c : cases) {
        // The function edits its argument in place, so each row works on a copy.
        std::string name = c.name;
        EXPECT_EQ(kv::ar::path_set_extension(name, c.ext, c.replace), c.result) << c.name;
        EXPECT_EQ(name, c.out) << c.name << " " << c.ext;
    }
}

// One file by any spelling; names of files that do not exist are one
// when they resolve to one path.
TEST(ArSameFile, Spellings) {
    namespace fs = std::filesystem;
    // The process id keeps runs at the same time apart; anything left under that name is removed
    // first.
    const fs::path dir = fs::temp_directory_path() / ("arpath_same_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "x.lib") << "x";
    std::ofstream(dir / "y.lib") << "x";
    fs::create_symlink(dir / "x.lib", dir / "ln.lib");
    const fs::path old = fs::current_path();
    // Relative spellings resolve against the current directory, which belongs to the whole process
    // and so must be restored at the end.
    fs::current_path(dir);
    const std::string abs = (dir / "x.lib").string();
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"x.lib", "x.lib", true},
        {"x.lib", "./x.lib", true},
        {"x.lib", "sub/../x.lib", true},
        {"x.lib", abs, true},
        {"ln.lib", "x.lib", true},
        {"x.lib", "y.lib", false},             // equal bytes, two files
        {"new.out", "./new.out", true},        // neither exists yet
        {"new.out", "sub/../new.out", true},
        {"new.out", "other.out", false},
        {"new.out", "x.lib", false},
        {"sub", "sub/.", true},
    };
    // Both orders are tried, since the answer must not depend on which name comes first.
    for (const auto& c : cases) {
        EXPECT_EQ(kv::same_file(c.a, c.b), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(kv::same_file(c.b, c.a), c.same) << c.b << " vs " << c.a;
    }
    // Leave the directory before deleting it, so later tests do not run in one that is gone.
    fs::current_path(old);
    fs::remove_all(dir);
}

}  // namespace
