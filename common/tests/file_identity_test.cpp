#include "common/file_identity.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh directory holding:
//   x            a plain file
//   y            another plain file with the same bytes
//   sub/         a directory
//   sub/z        a plain file
//   link         a symbolic link to x
//   hard         a hard link to x
//   dangling     a symbolic link to "fresh", which does not exist
//   subdangling  a symbolic link to "sub/../later", which does not exist
//   loop1/loop2  symbolic links to each other
//   up           a symbolic link to the directory sub/deep
class FileIdentity : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::path(::testing::TempDir()) /
               ("kv_file_identity_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        fs::current_path(dir_);
        std::ofstream("x") << "same";
        std::ofstream("y") << "same";
        std::ofstream("sub/z") << "z";
        fs::create_symlink("x", "link");
        fs::create_hard_link("x", "hard");
        fs::create_symlink("fresh", "dangling");
        fs::create_symlink("sub/../later", "subdangling");
        fs::create_symlink("loop2", "loop1");
        fs::create_directories("sub/deep");
        fs::create_symlink("sub/deep", "up");
        fs::create_symlink("loop1", "loop2");
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    fs::path old_, dir_;
};

struct Case {
    const char* a;
    const char* b;
    bool same;
};

TEST_F(FileIdentity, Table) {
    const std::string abs_x = (dir_ / "x").string();
    const std::string abs_new = (dir_ / "new").string();
    const std::string abs_dir = dir_.string();
    const Case cases[] = {
        // Both exist: device and inode decide.
        {"x", "x", true},
        {"x", "./x", true},
        {"x", "sub/../x", true},
        {"x", abs_x.c_str(), true},
        {"x", "link", true},
        {"x", "hard", true},
        {"link", "hard", true},
        {"x", "y", false},  // equal bytes, two files
        {"x", "sub/z", false},
        {"sub/z", "./sub/./z", true},
        // Directories.
        {"sub", "sub/.", true},
        {"sub", "./sub/", true},
        {".", abs_dir.c_str(), true},
        {"sub", "x", false},
        // ".." after a link to a directory climbs from the link's target.
        {"up/../z", "sub/z", true},
        {"up/../x", "x", false},
        {"up/../new", "sub/new", true},
        {"up/../new", "new", false},
        // Exactly one exists: two files whatever the spelling.
        {"x", "new", false},
        {"x", "sub/x", false},
        {"new", "link", false},
        // Neither exists: the resolved absolute path decides.
        {"new", "new", true},
        {"new", "./new", true},
        {"new", "sub/../new", true},
        {"new", abs_new.c_str(), true},
        {"sub/new", "./sub//new", true},
        {"new", "other", false},
        {"new", "sub/new", false},
        {"missing/new", "new", false},
        // A dangling link stands for the file writing through it creates.
        {"dangling", "fresh", true},
        {"dangling", "./sub/../fresh", true},
        {"subdangling", "later", true},
        {"dangling", "later", false},
        {"dangling", "new", false},
        // A loop of links is never resolved; it is still itself.
        {"loop1", "loop1", true},
        {"loop1", "new", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::same_file(c.a, c.b), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(kv::same_file(c.b, c.a), c.same) << c.b << " vs " << c.a;
    }
}

TEST_F(FileIdentity, ResolvedPathIsAbsoluteAndNormal) {
    EXPECT_EQ(kv::resolved_path("sub/../new"), (fs::canonical(dir_) / "new").string());
    EXPECT_EQ(kv::resolved_path("dangling"), (fs::canonical(dir_) / "fresh").string());
    EXPECT_EQ(kv::resolved_path("link"), (fs::canonical(dir_) / "x").string());
}

TEST_F(FileIdentity, PlainFilesOnly) {
    const Case cases[] = {
        {"x", "", true},
        {"link", "", true},  // through the link
        {"hard", "", true},
        {"sub", "", false},
        {"sub/", "", false},
        {"sub/z/", "", false},
        {"new", "", false},
        {"dangling", "", false},
        {"loop1", "", false},
        {"/dev/null", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(kv::is_plain_file(c.a), c.same) << c.a;
}

TEST_F(FileIdentity, RemovePartialOutputTouchesOnlyPlainFiles) {
    kv::remove_partial_output("link");  // a link: kept, and so is its target
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("link")));
    EXPECT_TRUE(fs::exists("x"));
    kv::remove_partial_output("sub");  // a directory: kept
    EXPECT_TRUE(fs::is_directory("sub"));
    kv::remove_partial_output("new");  // nothing there: nothing happens
    EXPECT_FALSE(fs::exists("new"));
    kv::remove_partial_output("y");
    EXPECT_FALSE(fs::exists("y"));
    kv::remove_partial_output("/dev/null");  // a device: kept
    EXPECT_TRUE(fs::exists("/dev/null"));
}

}  // namespace
