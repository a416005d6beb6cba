/*
 * Checks kv::StagedOutput on real files: bytes written to the opened stream go to a temporary,
 * commit puts them in the target's place, and discard or destruction drops them. The fixture gives
 * each test its own folder and makes it the current one, so the tests use short relative names and
 * can count entries to find left-over temporaries. The stream is closed before commit or discard;
 * after that contents, inode numbers, link state and mode bits are compared. Devices are the
 * exception, as they are written without a temporary.
 */
#include "common/staged_output.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, so a caller that must tell the two apart checks
// fs::exists as well.
std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Files in the folder other than the ones the test made: left-over temporaries.
int entries(const fs::path& dir) {
    // Counts direct entries whatever they are, the fixture's own included, so callers compare with
    // a known total: 4 after SetUp (old, real, link, dangling).
    int n = 0;
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++n;
    return n;
}

class StagedOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        // The process id and the test name keep runs at the same time out of each other's folder.
        dir_ = fs::path(::testing::TempDir()) /
               ("kv_staged_output_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id would upset the entry counts.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "real");
        fs::current_path(dir_);
        std::ofstream("old") << "old bytes";
        std::ofstream("real/file") << "pointed to";
        fs::create_symlink("real/file", "link");
        // real/later does not exist yet, so a write through this link has to create it.
        fs::create_symlink("real/later", "dangling");
    }
    void TearDown() override {
        // Step out first, so that the process is not left in a deleted current folder.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    fs::path old_, dir_;
};

// Writes TEXT through a staged output and closes the file; the target is
// not touched before commit.
void write_and_close(kv::StagedOutput& out, std::FILE* f, const std::string& text) {
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fputs(text.c_str(), f) >= 0, true);
    ASSERT_EQ(std::fclose(f), 0);
    (void)out;
}

TEST_F(StagedOutputTest, CommitReplacesTargetOnlyAtTheEnd) {
    struct Row {
        const char* name;
        bool existed;
    } rows[] = {{"old", true}, {"new", false}, {"./sub/../old", true}};
    // The path ./sub/../old resolves only if sub exists.
    fs::create_directories("sub");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Earlier rounds replaced old, so its bytes are reset for each row.
        std::ofstream("old") << "old bytes";
        kv::StagedOutput out;
        std::FILE* f = out.open(row.name, "wb");
        EXPECT_TRUE(out.staged());
        write_and_close(out, f, "new bytes");
        if (row.existed) EXPECT_EQ(read_file(row.name), "old bytes");
        else EXPECT_FALSE(fs::exists(row.name));
        EXPECT_EQ(read_file(out.temp_name()), "new bytes");
        EXPECT_EQ(out.commit(), 0);
        EXPECT_FALSE(out.staged());
        EXPECT_EQ(read_file(row.name), "new bytes");
        fs::remove("new");
    }
    EXPECT_EQ(entries("."), 5);  // old, real, link, dangling, sub: no temporary
}

TEST_F(StagedOutputTest, DiscardLeavesTargetAsItWas) {
    for (const char* name : {"old", "new", "link"}) {
        SCOPED_TRACE(name);
        std::string before = fs::exists(name) ? read_file(name) : "";
        {
            kv::StagedOutput out;
            std::FILE* f = out.open(name, "w");
            write_and_close(out, f, "lost");
            // Copied first, so the check after discard does not depend on what the object still
            // reports.
            std::string temp = out.temp_name();
            out.discard();
            EXPECT_FALSE(fs::exists(temp));
        }
        if (std::string(name) == "new") EXPECT_FALSE(fs::exists(name));
        else EXPECT_EQ(read_file(name), before);
    }
    {
        // Dropped without a word: the destructor takes the temporary away.
        kv::StagedOutput out;
        std::FILE* f = out.open("old", "w");
        write_and_close(out, f, "lost");
    }
    EXPECT_EQ(read_file("old"), "old bytes");
    EXPECT_EQ(entries("."), 4);
    // A temporary for link would have been made in real, beside the linked file.
    EXPECT_EQ(entries("real"), 1);
}

TEST_F(StagedOutputTest, IdentitiesCoverTargetAndTemporary) {
    kv::StagedOutput out;
    std::FILE* f = out.open("link", "w");
    ASSERT_NE(f, nullptr);
    struct stat target {}, temp {};
    // The link is followed: the first identity is that of real/file, not of the link itself.
    ASSERT_EQ(::stat("real/file", &target), 0);
    ASSERT_EQ(::fstat(fileno(f), &temp), 0);
    ASSERT_EQ(out.identities().size(), 2u);
    EXPECT_EQ(out.identities()[0], kv::StagedOutput::FileId(target.st_dev, target.st_ino));
    EXPECT_EQ(out.identities()[1], kv::StagedOutput::FileId(temp.st_dev, temp.st_ino));
    std::fclose(f);

    kv::StagedOutput fresh;
    f = fresh.open("new", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fresh.identities().size(), 1u);  // nothing stood there yet
    std::fclose(f);
}

TEST_F(StagedOutputTest, DevicesAreWrittenDirectly) {
    struct stat before {};
    ASSERT_EQ(::stat("/dev/null", &before), 0);
    {
        kv::StagedOutput out;
        std::FILE* f = out.open("/dev/null", "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(out.staged());
        EXPECT_EQ(std::fputs("gone", f) >= 0, true);
        EXPECT_EQ(std::fclose(f), 0);
        EXPECT_EQ(out.commit(), 0);
        ASSERT_EQ(out.identities().size(), 1u);
        EXPECT_EQ(out.identities()[0], kv::StagedOutput::FileId(before.st_dev, before.st_ino));
    }
    {
        kv::StagedOutput out;
        std::FILE* f = out.open("/dev/full", "w");
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(out.staged());
        std::fputs("x", f);
        // The one byte sits in the stdio buffer until here; /dev/full then refuses it as a full
        // device would.
        EXPECT_NE(std::fflush(f), 0);
        std::fclose(f);
        out.discard();
    }
    struct stat after {};
    ASSERT_EQ(::stat("/dev/null", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    // An unchanged inode shows that the node itself was not replaced by a regular file.
    EXPECT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(::stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));

    // A folder is not staged either: it cannot be opened as a file.
    kv::StagedOutput out;
    EXPECT_EQ(out.open("real", "w"), nullptr);
    EXPECT_FALSE(out.staged());
    // Nor a name in a folder that does not exist.
    EXPECT_EQ(out.open("nowhere/x", "w"), nullptr);
}

TEST_F(StagedOutputTest, SymbolicLinkStaysAndItsFileIsReplaced) {
    for (const char* name : {"link", "dangling"}) {
        SCOPED_TRACE(name);
        kv::StagedOutput out;
        std::FILE* f = out.open(name, "w");
        EXPECT_TRUE(out.staged());
        EXPECT_EQ(fs::path(out.temp_name()).parent_path(), fs::canonical("real"));
        write_and_close(out, f, "through the link");
        EXPECT_EQ(out.commit(), 0);
        EXPECT_TRUE(fs::is_symlink(name));
        EXPECT_EQ(read_file(name), "through the link");
    }
    EXPECT_EQ(read_file("real/file"), "through the link");
    EXPECT_EQ(read_file("real/later"), "through the link");
    EXPECT_EQ(fs::read_symlink("link"), "real/file");
}

TEST_F(StagedOutputTest, ModeIsTheOldFilesElseTheUmasks) {
    ASSERT_EQ(::chmod("old", 0640), 0);
    // With umask 027 a fresh file gets 0666 & ~027 = 0640. The 0604 of real/file has a read bit
    // for others that this mask would remove, so that mode can come only from the old file.
    mode_t old_mask = ::umask(027);
    struct Row {
        const char* name;
        mode_t mode;
    } rows[] = {{"old", 0640}, {"new", 0640}, {"link", 0604}};
    ASSERT_EQ(::chmod("real/file", 0604), 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        kv::StagedOutput out;
        std::FILE* f = out.open(row.name, "w");
        write_and_close(out, f, "x");
        EXPECT_EQ(out.commit(), 0);
        struct stat st {};
        ASSERT_EQ(::stat(row.name, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, row.mode);
    }
    ::umask(022);
    kv::StagedOutput out;
    std::FILE* f = out.open("newer", "w");
    write_and_close(out, f, "x");
    EXPECT_EQ(out.commit(), 0);
    struct stat st {};
    ASSERT_EQ(::stat("newer", &st), 0);
    // 0666 & ~022 = 0644, so the umask in force at this later output counts.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ::umask(old_mask);
}

}  // namespace
