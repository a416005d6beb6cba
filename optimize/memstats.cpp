/*
 * Estimates storage by arithmetic instead of tracking allocations: objects are counted and
 * multiplied by their sizeof, and each object stands for one allocation call. The counting
 * function fills a MemoryStats, which the printing function then only formats, so counting has to
 * come first. Current figures are overwritten on each count, while the maxima carry over as long
 * as the caller passes the same struct.
 */
#include "optimize/memstats.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kv::refine {

void count_function_storage(const Context& ctx, const FlowGraph& g, MemoryStats& st) {
    long nodes = 0, stmts = 0, blocks = 0;
    for (const auto& bp : g.layout) {
        ++blocks;
        for (const Stmt& s : bp->stmts) {
            ++stmts;
            // An explicit stack keeps deep trees from using up the call stack. Null children are
            // pushed too and dropped when popped, so a statement without a tree adds a statement
            // but no nodes.
            std::vector<const Tree*> stack{s.tree.get()};
            while (!stack.empty()) {
                const Tree* t = stack.back();
                stack.pop_back();
                if (!t) continue;
                ++nodes;
                stack.push_back(t->left.get());
                stack.push_back(t->right.get());
            }
        }
    }
    long tree = static_cast<long>(sizeof(Tree)), stmt = static_cast<long>(sizeof(Stmt));
    long block = static_cast<long>(sizeof(Block)), symbol = static_cast<long>(sizeof(Symbol));
    // One block holding only x = 1 has three nodes (assignment, name, constant), giving 3 + 1 + 1
    // = 5 calls.
    st.local_bytes = nodes * tree + stmts * stmt + blocks * block;
    st.local_calls = nodes + stmts + blocks;
    // A kind that does not occur must not raise the maximum, hence the test on each count.
    if (nodes) st.largest_local = std::max(st.largest_local, tree);
    if (stmts) st.largest_local = std::max(st.largest_local, stmt);
    if (blocks) st.largest_local = std::max(st.largest_local, block);
    st.max_local_bytes = std::max(st.max_local_bytes, st.local_bytes);
    st.max_local_calls = std::max(st.max_local_calls, st.local_calls);
    long symbols = static_cast<long>(ctx.symbols.size());
    // Assigned, not added: the count covers the whole symbol table, so adding would count earlier
    // symbols again.
    st.global_bytes = symbols * symbol;
    st.global_calls = symbols;
    if (symbols) st.largest_global = std::max(st.largest_global, symbol);
}

void print_memory_stats(Context& ctx, const MemoryStats& st) {
    if (!ctx.odb) return;
    std::string name = ctx.fn.symbol ? ctx.fn.symbol->rec.name : std::string();
    std::FILE* f = ctx.odb;
    // Drops the name's first character, so _main prints as main(); the empty test keeps the
    // pointer from stepping past the terminator.
    std::fprintf(f, "\n ==== CURRENT FREE LIST STORAGE CAPACITY ====\t\t%s()\n", name.empty() ? "" : name.c_str() + 1);
    for (const char* list : {"NODE", "LIST", "EDGE", "SYMLIST", "SUBRANGE"})
        std::fprintf(f, "   free_%s_list:\t%6d objects, %8ld bytes\n", list, 0, 0L);
    std::fprintf(f, " ==== TOTAL:\t\t%6d objects, %8ld bytes\n\n", 0, 0L);
    std::fprintf(f, "\n ==== MEMORY USAGE STATISTICS ====\n");
    std::fprintf(f, "%10ld BYTES FOR LARGEST REQUEST/GLOBAL ZONE\n", st.largest_global);
    std::fprintf(f, "%10ld BYTES FOR LARGEST REQUEST/LOCAL ZONE\n", st.largest_local);
    std::fprintf(f, "%10ld BYTES ALLOCATED IN THE GLOBAL ZONE\n", st.global_bytes);
    std::fprintf(f, "%10ld BYTES ALLOCATED IN THE LOCAL ZONE\n", st.local_bytes);
    std::fprintf(f, "%10ld MAX BYTES ALLOCATED IN THE LOCAL ZONE\n", st.max_local_bytes);
    std::fprintf(f, "%10ld BYTES LOST TO FRAGMENTATION (LOCAL)\n", st.lost);
    std::fprintf(f, "%10ld MAX BYTES LOST TO FRAGMENTATION\n", st.max_lost);
    std::fprintf(f, "%10ld CALLS FOR GLOBAL ALLOCATION\n", st.global_calls);
    std::fprintf(f, "%10ld CALLS FOR LOCAL ALLOCATION\n", st.local_calls);
    std::fprintf(f, "%10ld MAX CALLS FOR LOCAL ALLOCATION\n", st.max_local_calls);
}

}  // namespace kv::refine
