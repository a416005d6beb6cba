// Seeded mutation runs over the archive reader, the symbol directory decoder
// and the command-file tokenizer: no crash, no read outside the input, and
// every fault reported through the status.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "archive/archive.hpp"
#include "archive/kvpack/command_file.hpp"

#include "tests/support/mutate.hpp"

using namespace kv::ar;

namespace {

// Plain byte mutations, numbers written as header text, and big-endian
// counts and offsets.
Bytes mutate(Bytes b, std::mt19937& rng) {
    // Static, so the set is built on the first call and reused by the thousands of iterations that
    // follow.
    static const kv::testing::MutationSet kSet{
        {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x00010000u, 0},
        kv::testing::FieldOrder::Big,
        {"9999999999", "-1        ", "4294967295", "  77777777", "+"},
        {}};
    return kv::testing::mutate(std::move(b), rng, kSet);
}

// Sets just these fields and leaves the others at their defaults. An empty name is what
// sample_archive passes for the directory member.
MemberHeader header(const std::string& name, std::size_t size) {
    MemberHeader h;
    h.name = name;
    h.date = 1700000000;
    h.mode = 0644;
    h.size = static_cast<std::int64_t>(size);
    return h;
}

// A directory naming two members, one odd-sized member and one even.
Bytes sample_archive() {
    Bytes data1 = {1, 2, 3};
    Bytes data2 = {4, 5, 6, 7};
    // The offsets are zero at first because members can be placed only once the directory's size
    // is known. This relies on the size depending on the names and their number, not on the offset
    // values.
    std::vector<DirectoryEntry> entries = {{"_main", 0}, {"_helper", 0}, {"_table", 0}};
    std::size_t dir_size = symbol_directory_size(entries);
    // The directory is the first member; dir_size % 2 adds the pad byte that brings the next
    // header to an even offset.
    std::size_t first = kArchiveMagic.size() + kHeaderSize + dir_size + dir_size % 2;
    // The 1 is the pad byte behind the three bytes of data1.
    std::size_t second = first + kHeaderSize + data1.size() + 1;
    entries[0].member_offset = static_cast<std::uint32_t>(first);
    entries[1].member_offset = static_cast<std::uint32_t>(first);
    entries[2].member_offset = static_cast<std::uint32_t>(second);
    Bytes out(kArchiveMagic.begin(), kArchiveMagic.end());
    Bytes dir = encode_symbol_directory(entries);
    // The members must be appended in the order used for the offsets above, or the directory would
    // point at the wrong headers.
    EXPECT_TRUE(append_member(out, header("", dir.size()), dir));
    EXPECT_TRUE(append_member(out, header("one.obj", data1.size()), data1));
    EXPECT_TRUE(append_member(out, header("two.obj", data2.size()), data2));
    return out;
}

// An empty part passes whatever its pointer is, since nothing is read through it.
bool inside(ByteView whole, ByteView part) {
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// What the reader promises about any input.
void check_archive(const Bytes& bytes) {
    // Works on undamaged input and on damaged input alike: it compares the parts of the result
    // with each other and with the bytes, and never with the sample's known contents.
    ArchiveView view = read_archive(bytes);
    if (!is_archive(bytes)) {
        EXPECT_EQ(view.status, ReadStatus::NotArchive);
        EXPECT_TRUE(view.members.empty());
        return;
    }
    // Follows where the next header has to start. Members must lie back to back from the magic
    // onwards, so a gap or an overlap shows as a wrong header_offset.
    std::size_t expect = kArchiveMagic.size();
    for (const Member& m : view.members) {
        EXPECT_EQ(m.header_offset, expect);
        EXPECT_EQ(m.data_offset, m.header_offset + kHeaderSize);
        EXPECT_EQ(static_cast<std::int64_t>(m.data.size()), m.header.size);
        EXPECT_TRUE(inside(bytes, m.data));
        EXPECT_EQ(m.data.data(), bytes.data() + m.data_offset);
        expect = m.data_offset + m.data.size() + (m.pad ? 1 : 0);
    }
    if (view.status == ReadStatus::Ok) {
        // Ok is allowed only when the accepted members, with their pad bytes, use up the whole
        // input.
        EXPECT_EQ(expect, bytes.size());
    } else {
        // On a fault the members before it are kept, and the fault is placed where the next header
        // would have started.
        EXPECT_EQ(view.fault_offset, expect);
    }
    SymbolDirectory dir = read_symbol_directory(view);
    if (dir.status != DirectoryStatus::Ok) {
        EXPECT_TRUE(dir.entries.empty());
    }
    for (const auto& e : dir.entries) {
        // An entry has to lead to the header of a member that was read, and not back to the
        // directory itself. ASSERT_NE leaves only this function, so the calling loop looks at
        // HasFailure afterwards.
        const Member* target = member_at(view, e.member_offset);
        ASSERT_NE(target, nullptr);
        EXPECT_NE(target, directory_member(view));
    }
}

}  // namespace

TEST(ArchiveFuzz, SampleReadsBackWhole) {
    // Shows that the sample is valid before the mutation runs use it; with a broken sample they
    // would exercise little beyond the first check.
    Bytes bytes = sample_archive();
    ArchiveView view = read_archive(bytes);
    ASSERT_EQ(view.status, ReadStatus::Ok);
    ASSERT_EQ(view.members.size(), 3u);
    SymbolDirectory dir = read_symbol_directory(view);
    ASSERT_EQ(dir.status, DirectoryStatus::Ok);
    ASSERT_EQ(dir.entries.size(), 3u);
    EXPECT_EQ(dir.entries[2].name, "_table");
    EXPECT_EQ(member_at(view, dir.entries[2].member_offset)->header.name, "two.obj");
}

TEST(ArchiveFuzz, MutatedArchivesAreReportedNotFollowed) {
    const Bytes good = sample_archive();
    // With a fixed seed the run repeats, but the generator's state carries over, so iteration i
    // can be reproduced only by running the ones before it.
    std::mt19937 rng(20261214);
    for (int i = 0; i < 4000; ++i) {
        // Each round starts again from the good bytes, so damage does not pile up.
        Bytes bytes = mutate(good, rng);
        bytes.shrink_to_fit();  // so that the sanitizer sees a read past the end
        SCOPED_TRACE(i);
        check_archive(bytes);
        // Stops at the first bad input, as later ones would bury its trace.
        if (HasFailure()) break;
    }
}

TEST(ArchiveFuzz, MutatedDirectoryDataIsReportedNotFollowed) {
    // The offsets need not match any members, because parse_symbol_directory is given the
    // directory's bytes alone.
    std::vector<DirectoryEntry> entries = {{"_a", 68}, {"_bb", 130}, {"_ccc", 200}};
    const Bytes good = encode_symbol_directory(entries);
    std::mt19937 rng(17);
    for (int i = 0; i < 4000; ++i) {
        Bytes bytes = mutate(good, rng);
        bytes.shrink_to_fit();  // so that the sanitizer sees a read past the end
        SCOPED_TRACE(i);
        SymbolDirectory dir = parse_symbol_directory(bytes);
        if (dir.status != DirectoryStatus::Ok) {
            EXPECT_TRUE(dir.entries.empty());
            continue;
        }
        // Each name takes its characters and a NUL. Together with the 4-byte count and 4 bytes for
        // each offset, an accepted directory may not claim more than the input holds; the
        // unchanged one needs 4 + 12 + 12 = 28 bytes.
        std::size_t names = 0;
        for (const auto& e : dir.entries) names += e.name.size() + 1;
        EXPECT_LE(4 + 4 * dir.entries.size() + names, bytes.size());
        if (HasFailure()) break;
    }
}

TEST(ArchiveFuzz, MutatedHeadersParseOrRefuse) {
    const std::string good = *format_member_header(header("member.obj", 1234));
    std::mt19937 rng(5);
    for (int i = 0; i < 4000; ++i) {
        Bytes bytes = mutate(Bytes(good.begin(), good.end()), rng);
        bytes.shrink_to_fit();  // so that the sanitizer sees a read past the end
        auto h = parse_member_header(bytes);
        // A header of the wrong length must be refused. At the right length both outcomes are
        // allowed, but a parsed size may not be negative.
        if (bytes.size() != kHeaderSize) {
            EXPECT_FALSE(h) << i;
        }
        if (h) {
            EXPECT_GE(h->size, 0) << i;
        }
    }
}

TEST(CommandFileFuzz, MutatedTextTokenizes) {
    // Brings together a block comment with quotes in it, both kinds of line comment, a quoted name
    // with a blank, and an escaped quote outside and inside quotes, so that small mutations land
    // near each rule.
    const std::string good =
        "-r lib.lib /* a \"comment\" */ one.obj \"two words.obj\" ; rest\n"
        "three.obj # note\n-x\\\"y \"in \\\" quote\" end\n";
    std::mt19937 rng(99);
    for (int i = 0; i < 4000; ++i) {
        Bytes bytes = mutate(Bytes(good.begin(), good.end()), rng);
        bytes.shrink_to_fit();  // so that the sanitizer sees a read past the end
        std::string text(bytes.begin(), bytes.end());
        auto r = kv::pack::tokenize_command_file(text);
        if (r.status == kv::pack::CommandFileTokens::Status::UnterminatedQuote) {
            EXPECT_LE(r.quote_start.size(), 30u) << i;
        }
        // Tokenizing drops or shortens text and never adds to it, so no token can outgrow the
        // input.
        for (const auto& t : r.tokens) EXPECT_LE(t.size(), text.size()) << i;
        (void)kv::pack::show_quote_start(text);
    }
}
