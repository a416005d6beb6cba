/*
 * Checks the icode format from its bytes up: fields, the opcode table, nodes, records, block
 * layout, whole trees, symbol numbering and the text trace. The round trips encode a value, read
 * it back through a BlockReader and compare encoded bytes, while hand-written byte lists tie the
 * encoders to fixed values. Reading has one order: check_header() first, then next_start() for the
 * kind byte, then the decoder for that kind, which takes the rest of the record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/icode/block_reader.hpp"
#include "parse/icode/block_writer.hpp"
#include "parse/icode/symbol_levels.hpp"
#include "parse/icode/trace.hpp"

using namespace kv::icode;

namespace {

Bytes header_bytes() { return Bytes(kHeader.begin(), kHeader.end()); }

// Writes the header and the items through a writer into memory.
Bytes write_items(const std::vector<Bytes>& items) {
    MemorySink sink;
    BlockWriter w(&sink);
    // The header is not added here: callers pass header_bytes() as the first item, and the writer
    // places it like any other record. The writer itself adds only filler and, in finish(), the
    // end mark.
    for (const auto& item : items) EXPECT_TRUE(w.put(item));
    EXPECT_TRUE(w.finish());
    return sink.bytes;
}

Node node(std::uint8_t op, std::uint16_t type = 0) {
    Node n;
    n.op = op;
    n.type = type;
    return n;
}

}  // namespace

TEST(IcodeBytes, LittleEndianFields) {
    Bytes b;
    // Numbers go out low byte first, so 0x1234 becomes 34 12, and put_text closes its two
    // characters with a NUL.
    put_u16(b, 0x1234);
    put_u32(b, 0xA1B2C3D4);
    put_text(b, "ab");
    EXPECT_EQ(b, (Bytes{0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 'a', 'b', 0}));
}

TEST(IcodeOpcodes, TableRows) {
    struct Row { int op; const char* name; const char* text; int arity; };
    // The rows mix used opcodes with gaps such as 28 and 126, which answer BADNODE with arity 0.
    // Neighbours can differ in arity alone: XCALL 116 takes one operand, UXCALL 117 none, though
    // both print as call.
    const Row rows[] = {
        {0, "NOP", "NOP", 0},       {1, "LABELREF", "LABEL", 0}, {13, "UMULT", "*", 1},
        {21, "QUEST", "?", 2},      {25, "BADNODE", "BADNODE", 0}, {28, "BADNODE", "BADNODE", 0},
        {33, "UPLUS", "+", 0},      {46, "DEFAULT", "DEFAULT", 1}, {69, "STREF", "->", 2},
        {72, "UCALL", "call", 1},   {86, "ULE", "<=", 2},        {104, "SCONV", "cast", 1},
        {112, "ENDINIT", "ENDINIT", 0}, {114, "BRANCH", "BRANCH", 1}, {116, "XCALL", "call", 1},
        {117, "UXCALL", "call", 0}, {126, "BADNODE", "BADNODE", 0}, {129, "ICALL", "ICALL", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.op);
        EXPECT_EQ(opcode_name(r.op), r.name);
        EXPECT_EQ(opcode_text(r.op), r.text);
        EXPECT_EQ(opcode_arity(r.op), r.arity);
    }
    int unused = 0;
    // Adds 1 for each row with the filler name, so giving a free number a meaning changes the
    // total and this test must change with it.
    for (const auto& row : kOpcodeTable) unused += row.name == "BADNODE";
    EXPECT_EQ(unused, 38);
}

TEST(IcodeNodes, LengthMatchesEncodingAndRoundTrips) {
    std::vector<Node> nodes;
    // Each entry starts from a fresh node(), so no field set for one opcode carries over into the
    // next. Only fields that the opcode writes are set, with values that differ from zero where a
    // lost field should show.
    Node n = node(LABELREF, 0); n.value = 12; nodes.push_back(n);
    n = node(ICON, 4); n.value = 0xFFFFFFFF; nodes.push_back(n);
    n = node(NAME, 0x14); n.qual = 1; n.level = 2; n.index = 7; nodes.push_back(n);
    n = node(SCON, 0x32); n.text = std::string("ab\0", 3); nodes.push_back(n);
    n = node(FCON, 7); n.text = "1.5"; nodes.push_back(n);
    n = node(UMULT, 4); n.qual = 2; n.value = 16; nodes.push_back(n);
    n = node(SWITCH, 4); n.count = 3; n.value = 10; nodes.push_back(n);
    n = node(STDOT, 8); n.qual = 1; nodes.push_back(n);
    n = node(STREF, 8); nodes.push_back(n);
    n = node(CALL, 4); n.call = 2; nodes.push_back(n);
    n = node(STASG, 8); n.level = 0; n.index = 3; nodes.push_back(n);
    n = node(STARG, 8); n.level = 1; n.index = 0; nodes.push_back(n);
    n = node(STCALL, 8); n.level = 0; n.index = 1; n.call = 1; nodes.push_back(n);
    n = node(USTCALL, 8); n.level = 0; n.index = 1; nodes.push_back(n);
    n = node(ARASG, 0x34); n.value = 96; nodes.push_back(n);
    n = node(ENDINIT); n.value = 96; n.dims = {2, 3}; nodes.push_back(n);
    n = node(SKIP, 4); n.value = 5; nodes.push_back(n);
    n = node(XCALL, 4); n.text = "memcpy"; nodes.push_back(n);
    n = node(UXCALL, 4); n.text = "abort"; nodes.push_back(n);
    n = node(ICALL, 4); n.text = "xyz"; nodes.push_back(n);
    nodes.push_back(node(PLUS, 4));
    for (const auto& x : nodes) {
        SCOPED_TRACE(std::string(opcode_name(x.op)));
        Bytes b;
        encode_node(b, x);
        // node_length must agree with the encoder byte for byte, terminators and count fields
        // included.
        EXPECT_EQ(b.size(), node_length(x));
        Bytes file = header_bytes();
        file.insert(file.end(), b.begin(), b.end());
        BlockReader in(file);
        ASSERT_TRUE(in.check_header());
        // next_start() consumes the opcode byte and returns it, so decode_node has to be handed
        // the opcode and reads on from the type or value behind it.
        std::uint8_t op = in.next_start();
        Node y = decode_node(in, op);
        Bytes again;
        encode_node(again, y);
        // Encoded bytes are compared rather than nodes, so a field that an opcode does not write
        // cannot cause a difference. The offset check then shows that decoding stopped exactly at
        // the end of the node.
        EXPECT_EQ(again, b);
        EXPECT_EQ(in.offset(), file.size());
    }
}

// A node's text and dimensions behave as values: a copy has its own, an
// emptied one equals a node that never had any, and a string with NULs
// keeps them.
TEST(IcodeNodes, TextAndDimensionsAreValues) {
    Node a;
    EXPECT_TRUE(a.text.empty());
    EXPECT_EQ(a.text.size(), 0u);
    EXPECT_EQ(a.text, "");
    a.text = std::string("ab\0c", 4);
    a.dims = {2, 3};
    Node b = a;
    // Changing the copy must leave the first node alone: a keeps 4 characters and 2 dimensions
    // while b grows to 5 and 3.
    b.text += "d";
    b.dims.push_back(4);
    EXPECT_EQ(a.text, std::string("ab\0c", 4));
    EXPECT_EQ(b.text, std::string("ab\0cd", 5));
    EXPECT_EQ(a.dims.size(), 2u);
    EXPECT_EQ(b.dims.back(), 4u);
    EXPECT_FALSE(a.text == b.text);
    b = a;
    EXPECT_TRUE(a.text == b.text);
    EXPECT_TRUE(a.dims == b.dims);
    b.text = "";
    b.dims.clear();
    EXPECT_TRUE(b.text == Node{}.text);
    EXPECT_TRUE(b.dims == Node{}.dims);
    Node c = std::move(a);
    EXPECT_EQ(c.text.substr(0, 2), "ab");
    // The NUL sits at position 2, so finding c at 3 proves that the search runs past it instead of
    // stopping as a C string would.
    EXPECT_EQ(c.text.find('c'), 3u);
    EXPECT_EQ(std::string("x") + c.text.substr(3), "xc");
}

TEST(IcodeNodes, BytesWorkedOutByHand) {
    Node scon = node(SCON, 0x32);
    scon.text = std::string("ab\0", 3);
    Node icon = node(ICON, 4);
    icon.value = static_cast<std::uint32_t>(-1);
    Node endinit = node(ENDINIT);
    endinit.value = 96;
    endinit.dims = {2, 3};
    struct Case { Node n; Bytes bytes; };
    // SCON is opcode, 16-bit type, 16-bit length and then the raw characters; the length 3 counts
    // the NUL, and no further terminator follows. ICON ends in a 32-bit value. ENDINIT has no
    // type: after its 32-bit value 96 come a one-byte dimension count and 32 bits for each
    // dimension, 14 bytes in all.
    const Case cases[] = {
        {scon, {3, 0x32, 0, 3, 0, 'a', 'b', 0}},
        {icon, {4, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {endinit, {112, 96, 0, 0, 0, 2, 2, 0, 0, 0, 3, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Bytes b;
        encode_node(b, c.n);
        EXPECT_EQ(b, c.bytes);
    }
}

TEST(IcodeRecords, RoundTripEveryKind) {
    SymbolRecord tagged;
    tagged.initialized = false;
    tagged.name = "_s";
    tagged.size = 32;
    tagged.storage_class = C_EXT;
    tagged.scqual = SCQ_far | SCQ_port;
    tagged.stype = 0x38;  // array of struct
    tagged.squal = 1;
    tagged.align = 16;
    tagged.tag_level = 0;
    tagged.tag_index = 2;
    tagged.tag_name = "_tag";
    tagged.dims = {4};
    tagged.pragma_count = 1;
    SymbolRecord plain;
    plain.initialized = true;
    plain.name = "_i";
    plain.size = 16;
    // The largest 32-bit value shows that the offset keeps all its bits on the way through.
    plain.offset = 0xFFFFFFFF;
    plain.stype = T_INT;

    std::vector<Bytes> items(12);
    encode_control(items[0], {kBF, 65535});
    encode_symbol(items[1], tagged);
    encode_pragma(items[2], {PRAGMA_DATA_SECTION, {"_s", ".mydata"}});
    encode_symbol(items[3], plain);
    encode_statement_head(items[4], {300, 2});
    encode_asm_text(items[5], {7, 0, "\tNOP"});
    encode_comment(items[6], ";\tkvparse x.c ");
    encode_label(items[7], {kLabel, 0xFFFF});
    encode_label(items[8], {kCaseLabel, 3});
    encode_live_regs(items[9], {0x80000001, 2});
    encode_attribute(items[10], kLeafAttribute);
    encode_file_name(items[11], "dir/x.h");

    // The items are joined without a writer, as they fit well within one block and need no filler.
    // The end mark therefore has to be appended by hand, or the reader would report the file as
    // truncated.
    Bytes file = header_bytes();
    for (const auto& it : items) file.insert(file.end(), it.begin(), it.end());
    file.push_back(kEndOfStream);
    BlockReader in(file);
    ASSERT_TRUE(in.check_header());
    std::vector<Bytes> again(12);
    // Reading is strictly sequential, so the steps below follow the order of items. Each ASSERT
    // stops the test at the first wrong kind, because a decoder run on another record would
    // misread what comes after it.
    ASSERT_EQ(in.next_start(), kControl);
    ControlRecord c = decode_control(in);
    EXPECT_EQ(c.line, 65535);  // read unsigned
    encode_control(again[0], c);
    ASSERT_EQ(in.next_start(), kSymbol);
    SymbolRecord s1 = decode_symbol(in, false);
    EXPECT_EQ(s1.tag_name, "_tag");
    encode_symbol(again[1], s1);
    ASSERT_EQ(in.next_start(), kPragma);
    encode_pragma(again[2], decode_pragma(in));
    ASSERT_EQ(in.next_start(), kInitSymbol);
    // Both symbol kinds share one layout; the flag passes on what the kind byte said, since the
    // decoder no longer sees that byte.
    SymbolRecord s2 = decode_symbol(in, true);
    EXPECT_TRUE(s2.tag_name.empty());
    encode_symbol(again[3], s2);
    ASSERT_EQ(in.next_start(), kStatement);
    encode_statement_head(again[4], decode_statement_head(in));
    ASSERT_EQ(in.next_start(), kAsmText);
    encode_asm_text(again[5], decode_asm_text(in));
    ASSERT_EQ(in.next_start(), kComment);
    encode_comment(again[6], decode_text(in));
    ASSERT_EQ(in.next_start(), kLabel);
    encode_label(again[7], decode_label(in, kLabel));
    ASSERT_EQ(in.next_start(), kCaseLabel);
    encode_label(again[8], decode_label(in, kCaseLabel));
    ASSERT_EQ(in.next_start(), kLiveRegs);
    encode_live_regs(again[9], decode_live_regs(in));
    ASSERT_EQ(in.next_start(), kAttribute);
    // An attribute record is its kind and a single byte, so the byte is read directly.
    encode_attribute(again[10], in.u8());
    ASSERT_EQ(in.next_start(), kFileName);
    EXPECT_EQ(decode_file_name(in), "dir/x.h");
    encode_file_name(again[11], "dir/x.h");
    EXPECT_EQ(in.next_start(), kEndOfStream);
    EXPECT_FALSE(in.truncated());
    EXPECT_EQ(items, again);
}

TEST(IcodeRecords, SymbolBytesWorkedOutByHand) {
    SymbolRecord r;
    r.name = "_x";
    r.size = 16;
    r.storage_class = C_STAT;
    r.stype = T_INT;
    r.align = 16;
    Bytes b;
    encode_symbol(b, r);
    EXPECT_EQ(b, (Bytes{'#', '_', 'x', 0, 16, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
                        16, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
}

TEST(IcodeWriter, BlockBoundaries) {
    // After the 11 header bytes the room is 4085. A record that leaves
    // exactly one byte of room pushes the next one-byte record onward; a
    // record of exactly the room starts the next block itself.
    struct Case { std::size_t first; std::size_t size; std::size_t first_at; std::size_t star_at; };
    // With 4083 bytes the record ends at 4093, the star fits at 4094 and the end mark takes 4095.
    // With 4084 it ends at 4094, so 4095 becomes filler, the star opens the next block at 4096 and
    // the end mark makes 4098 bytes. With 4085 the record itself moves to 4096, runs to 8180, and
    // the star follows at 8181.
    const Case cases[] = {
        {1, 14, 11, 12},
        {4083, 4096, 11, 4094},
        {4084, 4098, 11, 4096},
        {4085, 8183, 4096, 8181},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Bytes rec(c.first, '/');
        Bytes file = write_items({header_bytes(), rec, Bytes{'*'}});
        ASSERT_EQ(file.size(), c.size);
        EXPECT_EQ(file[c.first_at], '/');
        EXPECT_EQ(file[c.star_at], '*');
        // Covers the gap between the two records, which is empty unless the star was pushed into
        // the next block.
        for (std::size_t i = c.first_at + c.first; i < c.star_at; ++i) {
            EXPECT_EQ(file[i], kBlockFiller);
        }
        if (c.first_at > 11) {
            EXPECT_EQ(file[11], kBlockFiller);
        }
        EXPECT_EQ(file.back(), kEndOfStream);
    }
    // A full block ending in the end mark: nothing more follows it.
    Bytes exact = write_items({header_bytes(), Bytes(4084, '/')});
    EXPECT_EQ(exact.size(), 4096u);
    EXPECT_EQ(exact[4095], kEndOfStream);
}

TEST(IcodeWriter, OversizedRecordsAreRefused) {
    MemorySink sink;
    BlockWriter w(&sink);
    // A record must leave one byte of its block free, so 4095 is the largest that fits even an
    // empty block. Refusing a longer one is not a write failure: the writer goes on and finish()
    // still succeeds.
    EXPECT_FALSE(w.put(Bytes(4096, 'x')));
    EXPECT_TRUE(w.put(Bytes(4095, 'x')));
    EXPECT_TRUE(w.put(Bytes(1, 'y')));
    ASSERT_TRUE(w.finish());
    // One full block, then the y and the end mark. The refused record has left no byte behind.
    ASSERT_EQ(sink.bytes.size(), 4096u + 2);
    EXPECT_EQ(sink.bytes[4095], kBlockFiller);
    EXPECT_EQ(sink.bytes[4096], 'y');
}

TEST(IcodeWriter, FailedWritesAreReported) {
    struct FailingSink : BlockSink {
        bool fail_write, fail_close;
        FailingSink(bool w, bool c) : fail_write(w), fail_close(c) {}
        bool write(const std::uint8_t*, std::size_t) override { return !fail_write; }
        bool close() override { return !fail_close; }
    };
    for (bool fw : {false, true}) {
        for (bool fc : {false, true}) {
            FailingSink sink(fw, fc);
            BlockWriter w(&sink);
            // The first record stays in the buffer. The second does not fit the 1096 bytes left,
            // so the sink sees its first write during that put, which is why failed() can be
            // tested before finish().
            w.put(Bytes(3000, 'a'));
            w.put(Bytes(3000, 'b'));  // fills the first block
            EXPECT_EQ(w.failed(), fw);
            EXPECT_EQ(w.finish(), !fw && !fc);
        }
    }
    // A detached writer formats on and writes nothing.
    MemorySink sink;
    BlockWriter w(&sink);
    w.put(Bytes(10, 'a'));
    w.detach();
    // Together with the 10 bytes already buffered this passes the end of the block, where an
    // attached writer would have to write. The sink stays empty, so the bytes buffered before
    // detach() are dropped as well.
    w.put(Bytes(4090, 'b'));
    EXPECT_TRUE(w.finish());
    EXPECT_TRUE(sink.bytes.empty());
}

TEST(IcodeTrees, RoundTripAcrossBlocks) {
    // CBRANCH(EQ(NAME, ICON), LABELREF) placed so that it crosses a block end.
    auto t = std::make_unique<Tree>();
    t->node = node(CBRANCH, 4);
    t->left = std::make_unique<Tree>();
    t->left->node = node(EQ, 4);
    t->left->left = std::make_unique<Tree>();
    t->left->left->node = node(NAME, 4);
    t->left->left->node.index = 5;
    t->left->right = std::make_unique<Tree>();
    t->left->right->node = node(ICON, 4);
    t->left->right->node.value = 7;
    t->right = std::make_unique<Tree>();
    t->right->node = node(LABELREF);
    t->right->node.value = 3;

    Bytes comment;
    encode_comment(comment, std::string(4078, 'c'));  // 4080 bytes: room 5 stays
    // The comment ends at offset 4091, and the statement head is exactly the 5 bytes left. Since a
    // record must leave a byte free, it starts the next block at 4096.
    std::vector<Bytes> items{header_bytes(), comment, Bytes{'.', 1, 0, 1, 0}};
    // Nodes are stored parent first, then left, then right, so the list walks CBRANCH, EQ, NAME,
    // ICON, LABELREF. Each node is its own item because a node must stay within one block.
    for (const Tree* p : {t.get(), t->left.get(), t->left->left.get(), t->left->right.get(), t->right.get()}) {
        Bytes b;
        encode_node(b, p->node);
        items.push_back(b);
    }
    // A file-name record between two nodes.
    Bytes fname;
    encode_file_name(fname, "a.h");
    // Index 5 is the NAME node: header, comment, statement head, CBRANCH and EQ come before it.
    // The name record thus lands between EQ and its left operand.
    items.insert(items.begin() + 5, fname);
    Bytes file = write_items(items);

    BlockReader in(file);
    ASSERT_TRUE(in.check_header());
    ASSERT_EQ(in.next_start(), kComment);
    decode_text(in);
    ASSERT_EQ(in.next_start(), kStatement);  // moved to the next block
    // One past the block start, as next_start() has already consumed the kind byte.
    EXPECT_EQ(in.offset(), 4097u);
    decode_statement_head(in);
    std::vector<std::string> names;
    // A file-name record inside a tree goes to the callback and leaves no node behind, so the tree
    // read back equals the one built without it.
    auto back = decode_tree(in, [&](const std::string& n) { names.push_back(n); });
    EXPECT_EQ(names, std::vector<std::string>{"a.h"});
    Bytes a, b;
    encode_tree(a, *t);
    encode_tree(b, *back);
    EXPECT_EQ(a, b);
    EXPECT_EQ(in.next_start(), kEndOfStream);
}

// A switch's case list is a COMMA chain nested to the left with all its
// headers first: however many cases it holds it is one level of nesting,
// read and written back without recursion along it. Another COMMA chain as
// deep is still refused.
TEST(IcodeTrees, SwitchCaseListIsOneLevel) {
    const int cases = 5000;
    // The file's items: the header, the statement head, then one per node
    // (a node never crosses a block).
    auto statement = [](std::uint8_t root, std::uint8_t list_op, int items) {
        std::vector<Bytes> out{header_bytes(), Bytes{'.', 1, 0, 1, 0}};
        auto put = [&](const Node& n) {
            Bytes b;
            encode_node(b, n);
            out.push_back(b);
        };
        // Builds root(NAME, list) with items entries in the list. Only a SWITCH node carries the
        // entry count and the highest case value, here 5000 and 4999.
        Node top = node(root, root == SWITCH ? 4 : 0);
        if (root == SWITCH) {
            top.count = static_cast<std::uint16_t>(items);
            top.value = static_cast<std::uint32_t>(items - 1);
        }
        put(top);
        Node v = node(NAME, 4);
        v.index = 1;
        put(v);
        // A list of n entries needs n - 1 headers. With three entries the order is COMMA COMMA
        // CASE0 CASE1 CASE2, which reads as COMMA(COMMA(CASE0, CASE1), CASE2).
        for (int i = 1; i < items; ++i) put(node(list_op));
        for (int i = 0; i < items; ++i) {
            put(node(CASE));
            Node k = node(ICON, 4);
            k.value = static_cast<std::uint32_t>(i);
            put(k);
            Node l = node(LABELREF);
            l.value = static_cast<std::uint32_t>(100 + i);
            put(l);
        }
        return out;
    };
    std::vector<Bytes> items = statement(SWITCH, COMMA, cases);
    BlockReader in(write_items(items));
    ASSERT_TRUE(in.check_header());
    ASSERT_EQ(in.next_start(), kStatement);
    decode_statement_head(in);
    auto t = decode_tree(in);
    ASSERT_EQ(t->node.op, SWITCH);
    // The cases in order: the leftmost item, then the right of each header
    // from the innermost out.
    std::vector<const Tree*> spine;
    const Tree* l = t->right.get();
    // Walks from the outermost header inward, so spine holds the last case first, and l ends on
    // the first case, which has no header of its own.
    for (; l && l->node.op == COMMA; l = l->left.get()) spine.push_back(l);
    ASSERT_EQ(spine.size(), static_cast<std::size_t>(cases - 1));
    std::vector<std::uint32_t> values{l->left->node.value};
    // Going backwards through spine restores the written order: the innermost header holds case 1,
    // the outermost case 4999. Each label is its case value plus 100, so a constant paired with
    // the wrong label shows up.
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
        ASSERT_EQ((*it)->right->node.op, CASE);
        values.push_back((*it)->right->left->node.value);
        EXPECT_EQ((*it)->right->right->node.value, 100 + values.back());
    }
    for (int i = 0; i < cases; ++i) ASSERT_EQ(values[static_cast<std::size_t>(i)], static_cast<std::uint32_t>(i));
    Bytes again;
    encode_tree(again, *t);
    Bytes nodes;
    // Starts at 2 to skip the header and the statement head, which encode_tree does not write.
    for (std::size_t i = 2; i < items.size(); ++i) nodes.insert(nodes.end(), items[i].begin(), items[i].end());
    EXPECT_EQ(again, nodes);

    // This list has kMaxTreeDepth + 1 headers nested to the left under a CALL. The exemption
    // depends on the SWITCH above the list, not on the COMMA itself.
    BlockReader call(write_items(statement(CALL, COMMA, kMaxTreeDepth + 2)));
    ASSERT_TRUE(call.check_header());
    ASSERT_EQ(call.next_start(), kStatement);
    decode_statement_head(call);
    EXPECT_THROW(decode_tree(call), FormatError);
}

TEST(IcodeReader, MalformedInputIsRefused) {
    struct Case { const char* what; Bytes body; };
    Bytes deep;
    // Runs to kMaxTreeDepth + 1 inclusive, which makes kMaxTreeDepth + 2 nested one-operand nodes
    // and no leaf.
    for (int i = 0; i <= kMaxTreeDepth + 1; ++i) deep.insert(deep.end(), {UMINUS, 4, 0});
    // Each body breaks one rule: a line number cut after its low byte, a PLUS with only one
    // operand, an SCON claiming 65535 characters where two follow, or 200 dimensions with almost
    // no data behind the count. The unquoted file name stands where a node is due, so decode_tree
    // is what meets it.
    const Case cases[] = {
        {"truncated u16", {'.', 1}},
        {"text without NUL", {'/', 'a', 'b'}},
        {"tree cut short", {'.', 1, 0, 1, 0, PLUS, 4, 0, ICON, 4, 0, 1, 0, 0, 0}},
        {"unknown opcode", {'.', 1, 0, 1, 0, 200, 0, 0}},
        {"file name without quotes", {'.', 1, 0, 1, 0, '~', 'a', 0}},
        {"deep tree", [&] { Bytes b{'.', 1, 0, 1, 0}; b.insert(b.end(), deep.begin(), deep.end()); return b; }()},
        {"SCON length past the block", {'.', 1, 0, 1, 0, SCON, 0, 0, 0xFF, 0xFF, 'a', 0}},
        {"dimension count past the block", {'#', 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 4, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 200, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bodies are appended raw, without a writer, so neither filler nor an end mark comes
        // between the data and the end of the file.
        Bytes file = header_bytes();
        file.insert(file.end(), c.body.begin(), c.body.end());
        BlockReader in(file);
        ASSERT_TRUE(in.check_header());
        EXPECT_THROW(
            {
                std::uint8_t k = in.next_start();
                if (k == kStatement) {
                    decode_statement_head(in);
                    decode_tree(in);
                } else if (k == kSymbol) {
                    decode_symbol(in, false);
                } else {
                    decode_text(in);
                }
            },
            FormatError);
    }
    // The full-length header differs from the good one in a single character, 6 for 5. A wrong or
    // short header is answered with false, not with an exception.
    BlockReader bad(Bytes{0x08, 0xFF, 0x20, 'Q', '4', '6', 0x20, '1', '1', 0xFF, 0x00});
    EXPECT_FALSE(bad.check_header());
    BlockReader short_header(Bytes{0x08, 0xFF});
    EXPECT_FALSE(short_header.check_header());
}

TEST(IcodeLevels, IndexRule) {
    SymbolLevels lv;
    struct Step { char what; std::uint8_t arg; int level; int index; };
    // 's': symbol of class arg; 'c': control record arg.
    const Step steps[] = {
        {'s', C_STRTAG, 0, 0}, {'s', C_MOS, 0, 1}, {'s', C_EOS, 0, 2}, {'s', C_EXT, 0, 3},
        {'c', kBF, 1, -1},     {'s', C_ARG, 1, 0}, {'s', C_ARG, 1, 1}, {'c', kEA, 2, -1},
        {'s', C_AUTO, 2, 0},   {'s', C_LABEL, 2, -1}, {'s', C_AUTO, 2, 1}, {'c', kBB, 3, -1},
        {'s', C_AUTO, 3, 0},   {'c', kEB, 2, -1},  {'c', kBB, 3, -1},  {'s', C_AUTO, 3, 0},
        {'c', kEL, 3, -1},     {'c', kEB, 2, -1},  {'c', kEF, 0, -1},  {'s', C_EXT, 0, 4},
    };
    for (const auto& s : steps) {
        if (s.what == 'c') {
            lv.control(s.arg);
        } else {
            EXPECT_EQ(lv.add(s.arg, "n"), s.index);
        }
        EXPECT_EQ(lv.level(), s.level);
    }
    // File-scope names outlast the function, while its parameters can no longer be found once EF
    // has returned to level 0.
    ASSERT_NE(lv.name(0, 3), nullptr);
    EXPECT_EQ(lv.name(1, 0), nullptr);  // closed level
}

TEST(IcodeTrace, Forms) {
    SymbolRecord r;
    r.name = "_x";
    r.size = 16;
    r.storage_class = C_STAT;
    r.stype = T_INT;
    r.align = 16;
    SymbolRecord s = r;
    s.name = "_a";
    s.size = 64;
    s.stype = 0x38;
    s.tag_level = 0;
    s.tag_index = 1;
    s.tag_name = "_tag";
    s.dims = {4};
    s.initialized = true;
    Node name = node(NAME, 4);
    name.level = 2;
    name.index = 3;
    Node scon = node(SCON, 0x32);
    scon.text = std::string("ab\0", 3);
    Node endinit = node(ENDINIT);
    endinit.value = 96;
    endinit.dims = {2, 3};
    Node stcall = node(STCALL, 8);
    stcall.index = 1;
    stcall.call = 2;
    Node starg = node(STARG, 8);
    Node xcall = node(XCALL, 4);
    xcall.text = "f";
    // The type has a bit above the low byte, yet the trace shows 0x04, and the value is printed as
    // signed, -1.
    Node icon = node(ICON, 0x104);
    icon.value = 0xFFFFFFFF;
    struct Case { std::string got, want; };
    // A line number is padded to four columns, so 12345 runs straight into the dashes. An
    // initialized symbol starts with ? instead of #, and a tagged one gets a second line for its
    // tag and dimensions. SCON text goes on its own line without the closing NUL, though the
    // printed length 3 still counts it. The names of NAME, STCALL and STARG are passed in, as
    // those nodes hold only level and index.
    const Case cases[] = {
        {trace_header(), "\"\\010\\377 Q45 11\\377\\000\"\n"},
        {trace_comment(";\tkvparse x.c "), "/;\tkvparse x.c \n"},
        {trace_control(kBF, 3), "%BF 3   " + std::string(72, '-') + "\n"},
        {trace_control(kEL, 12345), "%EL 12345" + std::string(72, '-') + "\n"},
        {trace_file_name("x.c"), "~\"x.c\"\n"},
        {trace_asm_text(4, 2, "\tNOP"), "$4 2 \tNOP\n"},
        {trace_symbol(r, 0, 5),
         "#_x                sz:16    val:0     cl:3   cq:0 ty:0x0004 q:0x0000 al:16 ;0 5\n"},
        {trace_symbol(s, 2, 0),
         "?_a                sz:64    val:0     cl:3   cq:0 ty:0x0038 q:0x0000 al:16 ;2 0\n"
         "                     tag: 0 1  (_tag) dims:1[4]\n"},
        {trace_label('+', 7), "+7\n"},
        {trace_pragma({2, {"_x", ".d"}}), "^   2   2 _x .d\n"},
        {trace_statement(10, 3), ".10 3\n"},
        {trace_node(name, "_v"), "2\t0x04\t0\t2 3\t;NAME _v\n"},
        {trace_node(scon, ""), "3\t0x32\t3\t\t;SCON\n\t\"ab\"\n"},
        {trace_node(endinit, ""), "112\t96\t2[2][3]\t\t;ENDINIT\n"},
        {trace_node(stcall, "_t"), "100\t0x08\t0 1\t2\t;STCALL _t\n"},
        {trace_node(starg, "_t"), "99\t0x08\t0 0\t\t;STARG _t\n"},
        {trace_node(xcall, ""), "116\t0x04\tf           \t;XCALL\n"},
        {trace_node(icon, ""), "4\t0x04\t-1\t\t;ICON\n"},
        {trace_node(node(PLUS, 4), ""), "6\t0x04\t\t\t;PLUS\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(IcodeStamp, StopsBelow1024Characters) {
    EXPECT_EQ(tool_stamp_text({"kvparse", "-q", "x.c"}), ";\tkvparse -q x.c ");
    // ";\t" + 1019 + " " = 1022; a word of one more character would make 1024.
    std::vector<std::string> words{std::string(1019, 'a'), "b", "c"};
    EXPECT_EQ(tool_stamp_text(words).size(), 1024u - 2);
    // The empty word still costs its blank, giving 1023, which is allowed. The next word would
    // bring the text to 1025, so it is left out.
    words = {std::string(1019, 'a'), "", "c"};
    EXPECT_EQ(tool_stamp_text(words).size(), 1023u);
}

TEST(IcodeTypes, WordsAndQualifiers) {
    struct Q { std::uint32_t type, qual; std::uint8_t byte; };
    // The low four bits of a type are its base, and each pointer or array level sits above them.
    // The qualifier is taken from the bits of the outermost level: for 0x14 that is bits 4-5, so
    // 0x21 gives 2 and the 1 of the base is ignored.
    const Q qs[] = {
        {T_INT, 0x1, 1}, {T_INT, 0x3, 3}, {T_INT, 0xF, 3},   // bits 0-1 only
        {0x14, 0x10, 1}, {0x14, 0x21, 2}, {0x14, 0x01, 0},    // pointer: its own level
        {0x3F, 0x30, 3},
    };
    for (const auto& q : qs) EXPECT_EQ(node_qualifier(q.type, q.qual), q.byte) << q.type << " " << q.qual;
    EXPECT_EQ(written_type(T_SCHAR), T_CHAR);
    // Only the base changes, from 1 to 2; the pointer level above it stays.
    EXPECT_EQ(written_type(0x11), 0x12u);  // pointer to signed char
    EXPECT_EQ(written_type(T_UCHAR), T_UCHAR);
    EXPECT_TRUE(has_tag(0x38));
    EXPECT_TRUE(has_tag(T_ENUM));
    EXPECT_FALSE(has_tag(T_LDOUBLE));
    struct C { std::uint8_t held, written; };
    // Three classes are written under another number; C_STAT and C_EOS stand for those that pass
    // through unchanged.
    const C cs[] = {{C_UEXT, C_EXTREF}, {C_EXTDEF, C_EXT}, {C_ULABEL, C_LABEL}, {C_STAT, C_STAT}, {C_EOS, C_EOS}};
    for (const auto& c : cs) EXPECT_EQ(class_as_written(c.held), c.written);
}
