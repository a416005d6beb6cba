// Parser allocation with per-category statistics, and the pool of
// expression nodes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "parse/types.hpp"

namespace kv::parse {

struct ParserSymbol;

enum class MemCategory : int {
    ibuf, text, tok, expr, str, incl, mdef, mtok, mtxt, sym, dim, cases, count_
};
inline constexpr int kMemCategoryCount = static_cast<int>(MemCategory::count_);

// Names as the statistics print them.
inline constexpr std::array<std::string_view, kMemCategoryCount> kMemCategoryNames = {
    "ibuf", "text", "tok ", "expr", "str ", "incl", "mdef", "mtok", "mtxt", "sym ", "dim ", "case"};

// Blocks owned until the end of the run; byte counts per category.
class ParserMemory {
public:
    ParserMemory() = default;
    ParserMemory(const ParserMemory&) = delete;
    ParserMemory& operator=(const ParserMemory&) = delete;
    ~ParserMemory();

    // nullptr when the allocation failed.
    void* alloc(MemCategory cat, std::size_t size);
    void* realloc(MemCategory cat, void* block, std::size_t size);
    // Counts bytes held elsewhere (the icode block buffer).
    void count(MemCategory cat, std::size_t size) { totals_[static_cast<int>(cat)] += size; }
    // Counts bytes that a container of the caller holds; false when the
    // allocation is to fail.
    bool account(MemCategory cat, std::size_t size);

    long total(MemCategory cat) const { return totals_[static_cast<int>(cat)]; }
    // "\nallocation statistics:\n", each category, then the sum.
    std::string statistics() const;

    // Test hook: the allocation after `count` more successful ones fails;
    // negative turns it off.
    void fail_after(long count) { fail_after_ = count; }

private:
    bool should_fail();

    std::array<long, kMemCategoryCount> totals_{};
    std::unordered_set<void*> blocks_;
    long fail_after_ = -1;
};

// An expression node as the pool hands it out; the expression module owns
// the meaning of most fields.
struct ExprNode {
    std::uint8_t op = 0;  // icode opcode; 0 marks a free node
    std::uint8_t flags = 0;
    TypeDesc type;
    ExprNode* left = nullptr;  // also the free-list link
    ExprNode* right = nullptr;
    int line = 0;
    std::int32_t value = 0;  // ICON value, label number, sizes and counts
    std::string text;        // SCON bytes with NUL, FCON spelling, called name
    // Operands that only reach the icode file.
    std::uint16_t ref_level = 0;  // NAME: the symbol; structure nodes: the tag
    std::uint16_t ref_index = 0;
    std::string ref_name;         // for the trace
    std::uint8_t call = 0;        // CALL, STCALL
    std::uint32_t count = 0;      // SWITCH cases
    std::vector<std::uint32_t> dims;  // ENDINIT
    ParserSymbol* sym = nullptr;      // NAME: the symbol named
    int depth = 1;                    // levels of the tree below and with it, as built
};

inline constexpr int kPoolNodes = 250;
// The bytes one pool block requests (250 nodes of 52 bytes).
inline constexpr std::size_t kPoolBlockBytes = kPoolNodes * 52;

class NodePool {
public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    // A node from the free list, or nullptr when a new block is needed
    // first (add_block).
    ExprNode* take();
    void add_block();
    void give_back(ExprNode* node);

    int in_use() const { return in_use_; }
    int blocks() const { return static_cast<int>(blocks_.size()); }

    // Every node still in use: (index within its block, node).
    std::vector<std::pair<int, ExprNode*>> used_nodes();

private:
    std::vector<std::unique_ptr<ExprNode[]>> blocks_;
    ExprNode* free_ = nullptr;
    int in_use_ = 0;
};

}  // namespace kv::parse

namespace kv::parse {

struct ParserContext;

// Message 4 (with --m first the category and size), then the end of the run.
[[noreturn]] void out_of_memory(ParserContext& ctx, MemCategory cat, std::size_t size);

// Allocation that ends the run when memory runs out (message 4).
void* parser_alloc(ParserContext& ctx, MemCategory cat, std::size_t size);
void* parser_realloc(ParserContext& ctx, MemCategory cat, void* block, std::size_t size);
// `size` data bytes behind a header of three words (size, 0, 0).
void* parser_alloc_block(ParserContext& ctx, MemCategory cat, std::size_t size);
char* parser_strdup(ParserContext& ctx, std::string_view text);
// An environment value (the Q4700_ name first) copied as text, or nullptr.
char* parser_get_env(ParserContext& ctx, std::string_view name);

// A node from the pool: operator and children set, flags 0, the line of
// the left child or else the current line. A tree deeper than the icode
// readers take ends the run with a message (so no walk of it goes deeper).
ExprNode* new_expr_node(ParserContext& ctx, std::uint8_t op, ExprNode* left, ExprNode* right);
void free_expr_node(ParserContext& ctx, ExprNode* node);
// Message 3 for an expression nested deeper than the icode readers take,
// then the end of the run.
[[noreturn]] void expression_too_deep(ParserContext& ctx);
// An ICON of type int, or long (32 bits) outside -32768..32767.
ExprNode* make_int_constant(ParserContext& ctx, long value);
// At the end of a function: reports and frees the nodes still in use.
void check_node_pool(ParserContext& ctx);

}  // namespace kv::parse
