// Icode records and tree nodes: their fields, encoders and decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::icode {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, unaligned primitives (inline: every record and node is
// made of them).
inline void put_u8(Bytes& out, std::uint8_t v) { out.push_back(v); }
inline void put_u16(Bytes& out, std::uint16_t v) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    out.insert(out.end(), b, b + 2);
}
inline void put_u32(Bytes& out, std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    out.insert(out.end(), b, b + 4);
}
inline void put_text(Bytes& out, std::string_view text) {  // with its NUL
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// A malformed or truncated file; `offset` is the file position.
struct FormatError : std::runtime_error {
    std::size_t offset;
    FormatError(const std::string& what, std::size_t at) : std::runtime_error(what), offset(at) {}
};

class BlockReader;

struct ControlRecord {
    std::uint8_t sub = 0;  // ControlKind
    std::uint16_t line = 0;
};

struct LineTextRecord {  // '$' asm text
    std::uint16_t line = 0;
    std::uint16_t relative = 0;
    std::string text;
};

struct StatementHead {  // '.' before its tree
    std::uint16_t line = 0;
    std::uint16_t relative = 0;
};

struct LabelRecord {  // '*' or '+'
    std::uint8_t kind = kLabel;
    std::uint16_t number = 0;
};

struct LiveRegsRecord {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
};

struct PragmaRecord {
    std::uint8_t id = 0;
    std::vector<std::string> args;
};

struct SymbolRecord {
    bool initialized = false;  // '?' rather than '#'
    std::string name;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    std::uint8_t storage_class = 0;
    std::uint16_t scqual = 0;
    std::uint32_t stype = 0;
    std::uint32_t squal = 0;
    std::uint32_t align = 0;
    std::uint16_t tag_level = kNoRef;
    std::uint16_t tag_index = kNoRef;
    std::string tag_name;  // written only when the basic type has a tag
    std::vector<std::uint32_t> dims;
    std::uint8_t pragma_count = 0;
};

// One tree node; only the operands of its opcode are written.
struct Node {
    std::uint8_t op = NOP;
    std::uint16_t type = 0;
    std::uint8_t qual = 0;        // NAME, UMULT, STDOT, STREF
    std::uint16_t level = 0;      // NAME: the symbol; STASG, STARG, STCALL, USTCALL: the tag
    std::uint16_t index = 0;
    std::uint32_t value = 0;      // LABELREF, ICON, UMULT size, SWITCH range, ARASG, SKIP, ENDINIT size
    std::uint16_t count = 0;      // SWITCH cases
    std::uint8_t call = 0;        // CALL, STCALL
    std::string text;             // SCON bytes with their NUL; FCON, XCALL, UXCALL, ICALL text
    std::vector<std::uint32_t> dims;  // ENDINIT
};

// Subtrees that follow a node of this opcode in the file.
int opcode_arity(std::uint8_t op);
std::string_view opcode_name(std::uint8_t op);
std::string_view opcode_text(std::uint8_t op);

// Exact encoded length of a node, as the writer reserves it.
std::size_t node_length(const Node& node);

// Encoders: each appends one complete record (kind byte first) or node.
void encode_control(Bytes& out, const ControlRecord& r);
void encode_symbol(Bytes& out, const SymbolRecord& r);
void encode_statement_head(Bytes& out, const StatementHead& r);
void encode_asm_text(Bytes& out, const LineTextRecord& r);
void encode_comment(Bytes& out, std::string_view text);
void encode_label(Bytes& out, const LabelRecord& r);
void encode_live_regs(Bytes& out, const LiveRegsRecord& r);
void encode_attribute(Bytes& out, std::uint8_t attribute);
void encode_pragma(Bytes& out, const PragmaRecord& r);
void encode_file_name(Bytes& out, std::string_view name);  // adds the quotes
void encode_node(Bytes& out, const Node& node);

// The command-line text of a tool stamp: ";", TAB, each word and a blank,
// stopping before the word that would make it 1024 characters or more.
std::string tool_stamp_text(const std::vector<std::string>& words);

// Decoders: each reads the fields after the kind byte.
ControlRecord decode_control(BlockReader& in);
SymbolRecord decode_symbol(BlockReader& in, bool initialized);
StatementHead decode_statement_head(BlockReader& in);
LineTextRecord decode_asm_text(BlockReader& in);
std::string decode_text(BlockReader& in);
LabelRecord decode_label(BlockReader& in, std::uint8_t kind);
LiveRegsRecord decode_live_regs(BlockReader& in);
PragmaRecord decode_pragma(BlockReader& in);
std::string decode_file_name(BlockReader& in);  // without the quotes
// A node's fields after its opcode byte.
Node decode_node(BlockReader& in, std::uint8_t op);

// A whole tree as it stands in the file.
struct Tree final {
    Tree() = default;
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree();
    // From a slab of their own outside the sanitizer builds (see Slab).
    static void* operator new(std::size_t bytes);
    static void operator delete(void* p) noexcept;
    Node node;
    std::unique_ptr<Tree> left;
    std::unique_ptr<Tree> right;
};

// Called for a file-name record met where a node may start.
using FileNameHook = std::function<void(const std::string&)>;

inline constexpr int kMaxTreeDepth = 1000;

// Reads one tree (skipping block filler and taking file-name records
// between nodes); deeper trees than kMaxTreeDepth are refused.
std::unique_ptr<Tree> decode_tree(BlockReader& in, const FileNameHook& on_file_name = {});
void encode_tree(Bytes& out, const Tree& tree);

}  // namespace kv::icode
