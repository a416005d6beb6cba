// Seeded mutation runs over the icode block reader and the tree decoder:
// every malformed file ends in a FormatError, never a crash or a read
// outside the data.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "parse/icode/block_reader.hpp"
#include "parse/icode/block_writer.hpp"

#include "tests/support/mutate.hpp"

using namespace kv::icode;

namespace {

// Plain byte mutations, a filler, end mark or NUL where a byte stood, and
// large little-endian numbers.
Bytes mutate(Bytes b, std::mt19937& rng) {
    static const kv::testing::MutationSet kSet{
        {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x0000FFFFu, 0},
        kv::testing::FieldOrder::Little,
        {},
        {kBlockFiller, kEndOfStream, 0, kFileName}};
    return kv::testing::mutate(std::move(b), rng, kSet);
}

// Writes the header and the items through a writer into memory.
Bytes write_items(const std::vector<Bytes>& items) {
    MemorySink sink;
    BlockWriter w(&sink);
    EXPECT_TRUE(w.put(Bytes(kHeader.begin(), kHeader.end())));
    for (const auto& item : items) EXPECT_TRUE(w.put(item));
    EXPECT_TRUE(w.finish());
    return sink.bytes;
}

Bytes node(std::uint8_t op, std::uint32_t value = 0, std::string text = {}) {
    Node n;
    n.op = op;
    n.type = 4;
    n.value = value;
    n.text = std::move(text);
    if (op == ENDINIT) n.dims = {2, 3};
    Bytes b;
    encode_node(b, n);
    return b;
}

Bytes record(void (*enc)(Bytes&, std::string_view), std::string_view text) {
    Bytes b;
    enc(b, text);
    return b;
}

// A function with every record kind, a data symbol with its initializer
// trees, and enough statements to fill more than one block.
std::vector<Bytes> sample_items() {
    std::vector<Bytes> items;
    Bytes b;
    encode_file_name(b, "main.c");
    items.push_back(b);
    SymbolRecord tagged;
    tagged.name = "point";
    tagged.stype = T_STRUCT;
    tagged.tag_name = "pt";
    tagged.dims = {4, 5};
    tagged.pragma_count = 1;
    tagged.storage_class = C_EXT;
    b.clear();
    encode_symbol(b, tagged);
    items.push_back(b);
    b.clear();
    encode_pragma(b, PragmaRecord{7, {"DATA_SECTION", "fast"}});
    items.push_back(b);
    SymbolRecord init;
    init.initialized = true;
    init.name = "table";
    init.storage_class = C_STAT;
    b.clear();
    encode_symbol(b, init);
    items.push_back(b);
    items.push_back(node(SCON, 0, std::string("hi\0", 3)));
    items.push_back(node(ENDINIT, 6));
    b.clear();
    encode_control(b, ControlRecord{kBF, 3});
    items.push_back(b);
    b.clear();
    encode_attribute(b, kLeafAttribute);
    items.push_back(b);
    b.clear();
    encode_live_regs(b, LiveRegsRecord{0x12, 0x34});
    items.push_back(b);
    for (int i = 0; i < 120; ++i) {
        b.clear();
        encode_statement_head(b, StatementHead{static_cast<std::uint16_t>(i + 4), 1});
        items.push_back(b);
        items.push_back(node(CALL));  // CALL(XCALL f, argument list)
        items.push_back(node(XCALL, 0, "f"));
        items.push_back(node(UMULT, 2));
        items.push_back(node(PLUS));
        items.push_back(node(ICON, 1));
        items.push_back(node(FCON, 0, "1.5"));
        items.push_back(node(NAME));
        b.clear();
        encode_label(b, LabelRecord{kLabel, static_cast<std::uint16_t>(i)});
        items.push_back(b);
    }
    items.push_back(record(encode_comment, "a comment"));
    b.clear();
    encode_asm_text(b, LineTextRecord{400, 2, " nop"});
    items.push_back(b);
    b.clear();
    encode_control(b, ControlRecord{kEF, 401});
    items.push_back(b);
    return items;
}

// Reads a whole file as its readers do; returns the number of trees read.
// Faults come out as FormatError.
int read_all(BlockReader& in) {
    int trees = 0;
    auto tree = [&]() {
        std::uint8_t root = decode_tree(in, [](const std::string&) {})->node.op;
        ++trees;
        return root;
    };
    for (;;) {
        std::uint8_t kind = in.next_start();
        if (kind == kEndOfStream) {
            if (in.truncated()) in.fail("file ends without its end mark");
            return trees;
        }
        switch (kind) {
            case kControl: decode_control(in); break;
            case kSymbol:
            case kInitSymbol: {
                SymbolRecord r = decode_symbol(in, kind == kInitSymbol);
                for (int i = 0; i < r.pragma_count; ++i) {
                    if (in.next_start() != kPragma) in.fail("pragma record missing after a symbol");
                    decode_pragma(in);
                }
                if (kind == kInitSymbol) {
                    while (tree() != ENDINIT) {
                    }
                }
                break;
            }
            case kStatement: decode_statement_head(in); tree(); break;
            case kAsmText: decode_asm_text(in); break;
            case kComment: decode_text(in); break;
            case kLabel:
            case kCaseLabel: decode_label(in, kind); break;
            case kLiveRegs: decode_live_regs(in); break;
            case kAttribute: in.u8(); break;
            case kPragma: decode_pragma(in); break;
            case kFileName: decode_file_name(in); break;
            default: in.fail("unknown record kind " + std::to_string(kind));
        }
    }
}

}  // namespace

TEST(IcodeFuzz, SampleReadsWhole) {
    Bytes file = write_items(sample_items());
    ASSERT_GT(file.size(), kBlockSize);
    BlockReader in(file);
    ASSERT_TRUE(in.check_header());
    EXPECT_EQ(read_all(in), 2 + 120);
    EXPECT_FALSE(in.truncated());
}

TEST(IcodeFuzz, MutatedFilesFailWithAFormatError) {
    const Bytes good = write_items(sample_items());
    std::mt19937 rng(4711);
    int refused = 0;
    for (int i = 0; i < 2000; ++i) {
        Bytes bytes = mutate(good, rng);
        BlockReader in(bytes);
        if (!in.check_header()) continue;
        try {
            read_all(in);
        } catch (const FormatError& e) {
            ++refused;
            EXPECT_LE(e.offset, bytes.size()) << i;
        }
        EXPECT_LE(in.offset(), bytes.size()) << i;
        if (HasFailure()) break;
    }
    EXPECT_GT(refused, 0);
}

TEST(IcodeFuzz, MutatedTreesFailWithAFormatError) {
    // One statement's tree alone, so that most mutations land in nodes.
    std::vector<Bytes> items = {node(CALL), node(XCALL, 0, "f"), node(COMMA), node(SCON, 0, std::string("ab\0", 3)),
                                node(STCALL), node(SWITCH, 9), node(ENDINIT, 2)};
    Bytes good(kHeader.begin(), kHeader.end());
    for (const auto& item : items) good.insert(good.end(), item.begin(), item.end());
    std::mt19937 rng(3);
    for (int i = 0; i < 4000; ++i) {
        Bytes bytes = mutate(good, rng);
        BlockReader in(bytes);
        if (!in.check_header()) continue;
        try {
            while (!in.truncated()) decode_tree(in);
        } catch (const FormatError&) {
        }
        EXPECT_LE(in.offset(), bytes.size()) << i;
    }
}

// Trees deeper than the limit are refused before the stack runs out; a long
// right chain is read and freed without recursion.
TEST(IcodeFuzz, DeepTreesAndLongChains) {
    struct Case {
        std::uint8_t op;
        int count;
        bool refused;
    };
    const Case cases[] = {
        {UMULT, kMaxTreeDepth, false},
        {UMULT, kMaxTreeDepth + 1, true},
        {UMULT, 20000, true},
        {COMMA, 20000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<Bytes> items;
        for (int i = 0; i < c.count; ++i) {
            items.push_back(node(c.op));
            if (c.op == COMMA) items.push_back(node(ICON, static_cast<std::uint32_t>(i)));
        }
        items.push_back(node(ICON));
        Bytes file = write_items(items);
        BlockReader in(file);
        ASSERT_TRUE(in.check_header());
        if (c.refused) {
            EXPECT_THROW(decode_tree(in), FormatError);
        } else {
            auto tree = decode_tree(in);
            EXPECT_EQ(tree->node.op, c.op);
            EXPECT_EQ(in.next_start(), kEndOfStream);
        }
    }
}

// Filler in a short last block ends the data there: the fault is reported
// at the end of the file, not at the next block boundary.
TEST(IcodeFuzz, FillerInAShortLastBlock) {
    struct Case {
        Bytes tail;
        const char* what;
        std::size_t offset;
    };
    const Case cases[] = {
        {{kBlockFiller}, "file ends inside a tree", 12},
        {{kBlockFiller, 0, 0}, "file ends inside a tree", 14},
        {{ICON, kBlockFiller}, "record runs past the end of its block", 12},
    };
    for (const auto& c : cases) {
        Bytes file(kHeader.begin(), kHeader.end());
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        BlockReader in(file);
        ASSERT_TRUE(in.check_header());
        try {
            decode_tree(in);
            ADD_FAILURE() << c.what;
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), c.what);
            EXPECT_EQ(e.offset, c.offset) << c.what;
        }
    }
}
