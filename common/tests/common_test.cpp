/*
 * Compares the path, environment, allocation, time and banner helpers with fixed results, the path
 * ones mostly through tables. Some tests change state that the whole process shares, and that
 * state has to be settled around them: the GetEnv fixture unsets its variables after each test,
 * and the injected allocation failure is switched off again at the end of its test. The calendar
 * test sets the time zone first, since its expected texts hold for UTC.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/alloc.hpp"
#include "common/banner.hpp"
#include "common/env.hpp"
#include "common/paths.hpp"
#include "common/timestamp.hpp"

namespace {

struct SplitCase {
    const char* name;
    const char* dir;
    const char* base;
    const char* ext;
};

TEST(SplitPath, Table) {
    // In a.b\c the dot belongs to the directory and is not taken, because the search starts after
    // the separator. In .hidden the only dot comes first, so the base ends up empty.
    const SplitCase cases[] = {
        {"", "", "", ""},
        {"file", "", "file", ""},
        {"C:\\dir\\name.tar.gz", "C:\\dir\\", "name.tar", "gz"},
        {"a.b\\c", "a.b\\", "c", ""},
        {"C:x.c", "C:", "x", "c"},
        {"a\\b/c", "a\\", "b/c", ""},  // '/' only counts when there is no '\'
        {"src/main.c", "src/", "main", "c"},
        {"/abs/dir/", "/abs/dir/", "", ""},
        {".hidden", "", "", "hidden"},
        {"name.", "", "name", ""},
        {"x.verylongextension", "", "x", "verylongex"},  // cut to 10
    };
    for (const auto& c : cases) {
        kv::PathParts p = kv::split_path(c.name);
        EXPECT_EQ(p.dir, c.dir) << c.name;
        EXPECT_EQ(p.base, c.base) << c.name;
        EXPECT_EQ(p.ext, c.ext) << c.name;
    }
}

TEST(SplitPath, BaseCutToCapacity) {
    // Of the 1502 characters only the first 1024 letters stay, so the dot is already gone.
    std::string longname(1500, 'n');
    EXPECT_EQ(kv::split_path(longname + ".c").base.size(), 1024u);
    // The extension is looked for in what is left of the base.
    EXPECT_EQ(kv::split_path(longname + ".c").ext, "");
    // The 60 letters are cut to 50, which drops .asm too; the directory is split off beforehand
    // and does not count towards the capacity.
    kv::PathParts p = kv::split_path("dir/" + std::string(60, 'b') + ".asm", kv::kShortBaseCapacity);
    EXPECT_EQ(p.base, std::string(50, 'b'));
    EXPECT_EQ(p.ext, "");
    EXPECT_EQ(p.dir, "dir/");
}

TEST(JoinPath, Table) {
    EXPECT_EQ(kv::join_path("dir/", "x", "c"), "dir/x.c");
    EXPECT_EQ(kv::join_path("dir\\", "x", "c"), "dir\\x.c");
    EXPECT_EQ(kv::join_path("C:", "x", "c"), "C:x.c");
    // This directory ends in no separator, so '/' is inserted; the three above already end in one.
    EXPECT_EQ(kv::join_path("out", "x"), "out/x");
    EXPECT_EQ(kv::join_path("out", "x", ".obj"), kv::join_path("out", "x", "obj"));
    EXPECT_EQ(kv::join_path("", "x", "obj"), "x.obj");
    EXPECT_EQ(kv::join_path("", "", "obj"), ".obj");
    // An empty base does not hold back the separator.
    EXPECT_EQ(kv::join_path("d", "", std::nullopt), "d/");
    // The empty extension is present, unlike std::nullopt, so the dot is added.
    EXPECT_EQ(kv::join_path("", "x", ""), "x.");
}

TEST(SetExtension, Table) {
    // The dir.d rows have their only dot in the directory part, so the name counts as having no
    // extension and one is appended, even with replace set.
    struct Case {
        const char* name;
        const char* ext;
        bool replace;
        const char* want;
    } cases[] = {
        {"prog", "c", false, "prog.c"},
        {"prog.x", "c", false, "prog.x"},
        {"prog.x", "c", true, "prog.c"},
        {"prog.x", ".c", true, "prog.c"},
        {"prog", ".c", false, "prog.c"},
        {"dir.d\\prog", "c", false, "dir.d\\prog.c"},
        {"dir.d/prog", "c", true, "dir.d/prog.c"},
        {"a.b.c", "o", true, "a.b.o"},
        {"", "c", false, ".c"},
    };
    for (const auto& c : cases) {
        std::string name = c.name;
        kv::set_extension(name, c.ext, c.replace);
        EXPECT_EQ(name, c.want) << c.name << " " << c.ext << " " << c.replace;
    }
}

TEST(StripExtension, Table) {
    // Where a separator follows the last dot nothing is cut, and x/y.z/w.q loses only its final
    // .q.
    struct Case {
        const char* name;
        const char* want;
    } cases[] = {
        {"prog.c", "prog"},      {"dir.d\\prog", "dir.d\\prog"}, {"dir.d/prog", "dir.d/prog"},
        {"a.b.c", "a.b"},        {"prog", "prog"},               {"x/y.z/w.q", "x/y.z/w"},
    };
    for (const auto& c : cases) {
        std::string name = c.name;
        kv::strip_extension(name);
        EXPECT_EQ(name, c.want) << c.name;
    }
}

TEST(HasDirectory, Table) {
    EXPECT_TRUE(kv::has_directory("a\\b"));
    EXPECT_TRUE(kv::has_directory("a/b"));
    // A drive prefix counts as a directory even with no slash behind it.
    EXPECT_TRUE(kv::has_directory("C:b"));
    EXPECT_FALSE(kv::has_directory("b.c"));
    EXPECT_FALSE(kv::has_directory(""));
}

class GetEnv : public ::testing::Test {
protected:
    // Runs after a failed expectation too, so no value reaches the next test; unsetting an absent
    // variable does nothing.
    void TearDown() override {
        unsetenv("KVTEST_VAR");
        unsetenv("Q4700_KVTEST_VAR");
    }
};

TEST_F(GetEnv, PrefixedWinsWhenBothSet) {
    setenv("KVTEST_VAR", "plain", 1);
    setenv("Q4700_KVTEST_VAR", "prefixed", 1);
    EXPECT_EQ(kv::get_env("KVTEST_VAR"), "prefixed");
}

TEST_F(GetEnv, PlainWhenOnlyPlainSet) {
    setenv("KVTEST_VAR", "plain", 1);
    EXPECT_EQ(kv::get_env("KVTEST_VAR"), "plain");
}

TEST_F(GetEnv, EmptyPrefixedStillWins) {
    // Set but empty is not the same as unset: falling back to the plain variable here would return
    // "plain".
    setenv("KVTEST_VAR", "plain", 1);
    setenv("Q4700_KVTEST_VAR", "", 1);
    EXPECT_EQ(kv::get_env("KVTEST_VAR"), "");
}

// Relies on neither name being set in the environment the tests are started with.
TEST_F(GetEnv, NeitherSet) { EXPECT_EQ(kv::get_env("KVTEST_VAR"), std::nullopt); }

TEST(Alloc, InjectedFailureThrowsExitOne) {
    // The argument is the number of requests that still succeed: the first call gets its block and
    // the second one fails.
    kv::fail_allocations_after(1);
    void* p = kv::alloc_or_stop(10);
    EXPECT_NE(p, nullptr);
    std::free(p);
    testing::internal::CaptureStdout();
    try {
        kv::alloc_zeroed_or_stop(10);
        ADD_FAILURE() << "no stop";
    } catch (const kv::ProgramExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ">> Out of memory, Aborting\n");
    // A negative count turns the injection off; otherwise it would still be armed for the
    // allocations of the next test.
    kv::fail_allocations_after(-1);
}

TEST(Alloc, ZeroedAndGrown) {
    auto* p = static_cast<unsigned char*>(kv::alloc_zeroed_or_stop(64));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
    // Marks the last of the 64 old bytes, to see that growing the block keeps the contents up to
    // their end.
    p[63] = 7;
    p = static_cast<unsigned char*>(kv::realloc_or_stop(p, 4096));
    EXPECT_EQ(p[63], 7);
    std::free(p);
}

TEST(TimeStamp, CalendarText) {
    setenv("TZ", "UTC", 1);
    // Makes the C library take over the new TZ before any text is formed.
    tzset();
    EXPECT_EQ(kv::calendar_text(0), "Thu Jan  1 00:00:00 1970\n");
    // 1796479377 is 20792 days and 50577 seconds: the days lead to 5 December 2026 and the seconds
    // to 14:02:57.
    EXPECT_EQ(kv::calendar_text(1796479377), "Sat Dec  5 14:02:57 2026\n");
    EXPECT_EQ(kv::calendar_text(1733000000), "Sat Nov 30 20:53:20 2024\n");
    kv::TimeStamp t = kv::take_time_stamp();
    // 24 characters and the newline; a one-digit day is padded with a blank, so the length does
    // not depend on the date.
    EXPECT_EQ(t.text.size(), 25u);
    // Both fields must come from one reading of the clock, or they could differ by a second.
    EXPECT_EQ(t.text, kv::calendar_text(static_cast<std::time_t>(t.seconds)));
}

TEST(Banner, PaddedTitleVersionAndNotice) {
    // The title has 20 characters, so 20 blanks fill it up to the width of 40.
    EXPECT_EQ(kv::banner_title("VRXQ47xx COFF Linker", 40),
              "VRXQ47xx COFF Linker                    Version 7.04");
    // A title longer than the width is cut to it, and the version follows without a gap.
    EXPECT_EQ(kv::banner_title("ABCDEFGH", 4), "ABCDVersion 7.04");
    std::string b = kv::banner("VRXQ47xx Archiver", 40);
    // 52 is the width of 40 plus the 12 characters of the version text.
    EXPECT_EQ(b.substr(0, 52), "VRXQ47xx Archiver                       Version 7.04");
    EXPECT_EQ(b, kv::banner_title("VRXQ47xx Archiver", 40) + "\n" + std::string(kv::kNoticeLine) + "\n");
}

}  // namespace
