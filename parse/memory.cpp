/*
 * Supplies raw blocks and expression nodes, and ends the run when either cannot be had.
 * ParserMemory adds up requested bytes per category and holds its blocks until its destructor
 * runs, while NodePool recycles nodes through a free list threaded through their left pointers.
 * The free functions join the two to the context: a null from the allocator becomes a diagnostic
 * and a thrown EndRun, so their callers need no null check. A node goes from new_expr_node to
 * free_expr_node, and check_node_pool sweeps up what is still marked in use.
 */
#include "parse/memory.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "parse/context.hpp"
#include "parse/diag.hpp"
#include "parse/icode/records.hpp"

namespace kv::parse {

ParserMemory::~ParserMemory() {
    for (void* b : blocks_) std::free(b);
}

// The counter stops at 0 and stays there, so the failure is permanent: with fail_after(2) two
// requests pass, and the third and all later ones fail.
bool ParserMemory::should_fail() {
    if (fail_after_ < 0) return false;
    if (fail_after_ == 0) return true;
    --fail_after_;
    return false;
}

bool ParserMemory::account(MemCategory cat, std::size_t size) {
    totals_[static_cast<int>(cat)] += size;
    return !should_fail();
}

// The total grows before the request can fail, so the statistics include refused bytes. A size of
// 0 still asks malloc for one byte, which leaves nullptr to mean failure alone.
void* ParserMemory::alloc(MemCategory cat, std::size_t size) {
    totals_[static_cast<int>(cat)] += size;
    if (should_fail()) return nullptr;
    void* b = std::malloc(size ? size : 1);
    if (b) blocks_.insert(b);
    return b;
}

// Adds the whole new size and not the growth: a block taken at 100 bytes and resized to 150 adds
// 250 to its category. On failure the old block stays valid and owned, and on success the old
// pointer must no longer be used.
void* ParserMemory::realloc(MemCategory cat, void* block, std::size_t size) {
    totals_[static_cast<int>(cat)] += size;
    if (should_fail()) return nullptr;
    // The old pointer is dropped from the set before realloc may free it.
    const bool known = blocks_.erase(block) != 0;
    void* b = std::realloc(block, size ? size : 1);
    if (!b) {
        // A failed realloc leaves the block allocated, so it goes back into the set for the
        // destructor to free.
        if (known) blocks_.insert(block);
        return nullptr;
    }
    blocks_.insert(b);
    return b;
}

std::string ParserMemory::statistics() const {
    std::string s = "\nallocation statistics:\n";
    long sum = 0;
    char line[64];
    for (int i = 0; i < kMemCategoryCount; ++i) {
        // Passing data() to %s relies on the names being views of whole string literals, which end
        // in NUL.
        std::snprintf(line, sizeof line, "   %s : %ld\n", kMemCategoryNames[i].data(), totals_[i]);
        s += line;
        sum += totals_[i];
    }
    std::snprintf(line, sizeof line, "   SUM  : %ld\n", sum);
    return s + line;
}

ExprNode* NodePool::take() {
    ExprNode* n = free_;
    if (!n) return nullptr;
    // The link must be read before left is cleared below, or the rest of the free list would be
    // lost.
    free_ = n->left;
    // A fresh node's fields, keeping the strings' and the list's room.
    n->op = 0;
    n->flags = 0;
    n->type = TypeDesc{};
    n->left = n->right = nullptr;
    n->line = 0;
    n->value = 0;
    n->text.clear();
    n->ref_level = n->ref_index = 0;
    n->ref_name.clear();
    n->call = 0;
    n->count = 0;
    n->dims.clear();
    n->sym = nullptr;
    n->depth = 1;
    ++in_use_;
    return n;
}

// Going from the last index down leaves block[0] at the head, so nodes are handed out in rising
// address order. The nodes sit in a heap array owned by the unique_ptr, so their addresses hold
// when blocks_ grows.
void NodePool::add_block() {
    auto block = std::make_unique<ExprNode[]>(kPoolNodes);
    // Threaded in address order in front of what is free.
    for (int i = kPoolNodes - 1; i >= 0; --i) {
        block[i].left = free_;
        free_ = &block[i];
    }
    blocks_.push_back(std::move(block));
}

// Frees this one node and not its children, which the caller must give back itself. The left
// pointer is overwritten by the free-list link, so it has to be read beforehand.
void NodePool::give_back(ExprNode* node) {
    node->text.clear();
    node->dims.clear();
    // An op of 0 is what keeps used_nodes from listing the node.
    node->op = 0;
    node->right = nullptr;
    node->left = free_;
    free_ = node;
    --in_use_;
}

std::vector<std::pair<int, ExprNode*>> NodePool::used_nodes() {
    std::vector<std::pair<int, ExprNode*>> out;
    for (auto& b : blocks_)
        for (int i = 0; i < kPoolNodes; ++i)
            if (b[i].op != 0) out.emplace_back(i, &b[i]);
    return out;
}

}  // namespace kv::parse

#include <cstring>

#include "common/env.hpp"
#include "parse/context.hpp"
#include "parse/diag.hpp"
#include "parse/icode/icode.hpp"

namespace kv::parse {

[[noreturn]] void out_of_memory(ParserContext& ctx, MemCategory cat, std::size_t size) {
    if (ctx.opt.trace_memory)
        std::printf("alloc failed for %s : %d\n", kMemCategoryNames[static_cast<int>(cat)].data(),
                    static_cast<int>(size));
    diag(ctx, kLimit, 4);
    throw EndRun{};
}

void* parser_alloc(ParserContext& ctx, MemCategory cat, std::size_t size) {
    void* b = ctx.memory.alloc(cat, size);
    if (!b) out_of_memory(ctx, cat, size);
    return b;
}

void* parser_realloc(ParserContext& ctx, MemCategory cat, void* block, std::size_t size) {
    void* b = ctx.memory.realloc(cat, block, size);
    if (!b) out_of_memory(ctx, cat, size);
    return b;
}

void* parser_alloc_block(ParserContext& ctx, MemCategory cat, std::size_t size) {
    // The three words come on top of the requested size: 100 data bytes take 112 in all, and
    // words[0] holds 100. The pointer returned lies behind the header, so it is not one that
    // realloc accepts.
    auto* words = static_cast<std::uint32_t*>(parser_alloc(ctx, cat, size + 3 * sizeof(std::uint32_t)));
    words[0] = static_cast<std::uint32_t>(size);
    words[1] = 0;
    words[2] = 0;
    return words + 3;
}

char* parser_strdup(ParserContext& ctx, std::string_view text) {
    auto* s = static_cast<char*>(parser_alloc(ctx, MemCategory::text, text.size() + 1));
    // The copy goes by length because a string_view need not end in NUL; the extra byte allocated
    // above takes the terminator.
    std::memcpy(s, text.data(), text.size());
    s[text.size()] = '\0';
    return s;
}

char* parser_get_env(ParserContext& ctx, std::string_view name) {
    auto v = get_env(name);
    return v ? parser_strdup(ctx, *v) : nullptr;
}

namespace {

// Levels of the tree, walked without recursion.
int measured_depth(const ExprNode* root) {
    std::vector<std::pair<const ExprNode*, int>> pending{{root, 1}};
    int deepest = 0;
    while (!pending.empty()) {
        auto [e, d] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, d);
        if (e->left) pending.push_back({e->left, d + 1});
        if (e->right) pending.push_back({e->right, d + 1});
    }
    return deepest;
}

}  // namespace

ExprNode* new_expr_node(ParserContext& ctx, std::uint8_t op, ExprNode* left, ExprNode* right) {
    ExprNode* n = ctx.pool.take();
    if (!n) {
        // The pool's array comes from make_unique and not from ParserMemory, so its bytes are
        // booked here by hand, 250 * 52 = 13000 a block. This also lets the test hook refuse a new
        // block.
        if (!ctx.memory.account(MemCategory::expr, kPoolBlockBytes))
            out_of_memory(ctx, MemCategory::expr, kPoolBlockBytes);
        ctx.pool.add_block();
        // This take cannot return null, as add_block has just put kPoolNodes nodes on the list.
        n = ctx.pool.take();
    }
    n->op = op;
    n->left = left;
    n->right = right;
    n->line = left ? left->line : ctx.pos.line;
    // Uses the depths stored in the children, so the cost stays constant per node: children of
    // depth 3 and 1 give 4, and a leaf gives 1.
    n->depth = 1 + std::max(left ? left->depth : 0, right ? right->depth : 0);
    // The children's figures can be stale (a child folded to a leaf keeps
    // its node), so over the limit the depth is measured before refusing.
    if (n->depth > icode::kMaxTreeDepth) {
        // The measured figure replaces the stale one, so parents built on this node start from the
        // right depth.
        n->depth = measured_depth(n);
        if (n->depth > icode::kMaxTreeDepth) expression_too_deep(ctx);
    }
    return n;
}

void expression_too_deep(ParserContext& ctx) {
    diag(ctx, kLimit, 3, {"expression nesting too deep (max=" + std::to_string(icode::kMaxTreeDepth) + ")"});
    throw EndRun{};
}

void free_expr_node(ParserContext& ctx, ExprNode* node) { ctx.pool.give_back(node); }

ExprNode* make_int_constant(ParserContext& ctx, long value) {
    ExprNode* n = new_expr_node(ctx, icode::ICON, nullptr, nullptr);
    n->value = static_cast<std::int32_t>(value);
    // The type follows from the value: 32767 becomes a 16-bit int, while 32768 becomes a 32-bit
    // long.
    if (value < -32768 || value > 32767) {
        n->type.type_word = icode::T_LONG;
        n->type.size_bits = 32;
    } else {
        n->type.type_word = icode::T_INT;
        n->type.size_bits = 16;
    }
    return n;
}

void check_node_pool(ParserContext& ctx) {
    // used_nodes returns a separate list, so giving nodes back inside the loop does not disturb
    // the walk.
    for (auto [index, node] : ctx.pool.used_nodes()) {
        // Once errors have been counted, leftover nodes are freed without a report unless
        // trace_icode is set.
        if (ctx.errors == 0 || ctx.opt.trace_icode)
            std::printf("NODE %d NOT FREE (op=%d, line=%d)\n", index, node->op, node->line);
        free_expr_node(ctx, node);
    }
    // The sweep finds nodes by a nonzero op, so a count other than 0 here means a node was taken
    // but left with op 0, or was given back more than once.
    if (ctx.pool.in_use() != 0) std::printf("INCOMPLETE NODE FREE LIST (%d)\n", ctx.pool.in_use());
}

}  // namespace kv::parse
