// Icode records and tree nodes: their fields, encoders and decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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

// A field that few nodes fill (a constant's or a callee's text, an
// initializer's dimensions), held apart so that the node, of which a large
// function has hundreds of thousands, stays small. It reads like the value
// it holds, which is empty when there is none; an empty value is not kept.
template <class T>
class Rare {
public:
    Rare() = default;
    Rare(const Rare& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    Rare(Rare&&) noexcept = default;
    Rare(T v) { set(std::move(v)); }
    Rare(const char* v) requires std::is_same_v<T, std::string> { set(T(v)); }
    Rare(std::initializer_list<typename T::value_type> v) { set(T(v)); }
    ~Rare() = default;
    Rare& operator=(const Rare& o) {
        if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
        return *this;
    }
    Rare& operator=(Rare&&) noexcept = default;
    Rare& operator=(T v) {
        set(std::move(v));
        return *this;
    }
    Rare& operator=(const char* v) requires std::is_same_v<T, std::string> {
        set(T(v));
        return *this;
    }
    Rare& operator=(std::initializer_list<typename T::value_type> v) {
        set(T(v));
        return *this;
    }

    const T& get() const {
        static const T none{};
        return p_ ? *p_ : none;
    }
    operator const T&() const { return get(); }
    operator std::string_view() const requires std::is_same_v<T, std::string> { return get(); }
    // The value to change in place.
    T& edit() {
        if (!p_) p_ = std::make_unique<T>();
        return *p_;
    }

    bool empty() const { return !p_ || p_->empty(); }
    std::size_t size() const { return p_ ? p_->size() : 0; }
    auto begin() const { return get().begin(); }
    auto end() const { return get().end(); }
    const auto& operator[](std::size_t i) const { return get()[i]; }
    const auto& back() const { return get().back(); }
    void clear() { p_.reset(); }
    void push_back(typename T::value_type v) { edit().push_back(v); }

    const char* c_str() const requires std::is_same_v<T, std::string> { return get().c_str(); }
    std::string substr(std::size_t pos, std::size_t n = std::string::npos) const
        requires std::is_same_v<T, std::string> {
        return get().substr(pos, n);
    }
    template <class... A>
    std::size_t find(A&&... a) const requires std::is_same_v<T, std::string> {
        return get().find(std::forward<A>(a)...);
    }
    template <class A>
    Rare& operator+=(A&& a) requires std::is_same_v<T, std::string> {
        edit() += std::forward<A>(a);
        return *this;
    }

    friend bool operator==(const Rare& a, const Rare& b) { return a.get() == b.get(); }
    friend bool operator==(const Rare& a, const T& b) { return a.get() == b; }
    friend bool operator==(const Rare& a, const char* b) requires std::is_same_v<T, std::string> {
        return a.get() == b;
    }
    friend T operator+(const Rare& a, const T& b) { return a.get() + b; }
    friend T operator+(const T& a, const Rare& b) { return a + b.get(); }

private:
    void set(T v) {
        if (v.empty()) p_.reset();
        else p_ = std::make_unique<T>(std::move(v));
    }
    std::unique_ptr<T> p_;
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
    Rare<std::string> text;       // SCON bytes with their NUL; FCON, XCALL, UXCALL, ICALL text
    Rare<std::vector<std::uint32_t>> dims;  // ENDINIT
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
