#include "optimize/layout.hpp"

#include <algorithm>
#include <unordered_map>

namespace kv::refine {

void predecessor_order_layout(FlowGraph& g) {
    if (!g.entry) return;
    std::vector<Block*> chain;
    for (Block* b = g.entry; b; b = b->next) chain.push_back(b);
    // 0: not on the chain; 1: on it, not visited; 2: visited.
    std::unordered_map<const Block*, int> state;
    for (Block* b : chain) state[b] = 1;
    // The work list: blocks with successors pushed at the front first, then
    // those without, so these come first; each group in reverse chain order.
    std::vector<Block*> work;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if ((*it)->succs.empty()) work.push_back(*it);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (!(*it)->succs.empty()) work.push_back(*it);
    // Each block's predecessors on the chain by ascending number.
    std::unordered_map<const Block*, std::vector<Block*>> preds;
    for (Block* b : chain) {
        std::vector<Block*>& p = preds[b];
        for (Block* q : b->preds)
            if (state.count(q) && state[q] == 1) p.push_back(q);
        std::stable_sort(p.begin(), p.end(), [](const Block* x, const Block* y) { return x->dfn < y->dfn; });
    }
    std::vector<Block*> order{g.entry};  // in the order finished
    state[g.entry] = 2;
    for (Block* start : work) {
        if (state[start] != 1) continue;
        state[start] = 2;
        std::vector<std::pair<Block*, std::size_t>> stack{{start, 0}};
        while (!stack.empty()) {
            auto& [b, i] = stack.back();
            const std::vector<Block*>& p = preds[b];
            while (i < p.size() && state[p[i]] != 1) ++i;
            if (i < p.size()) {
                Block* q = p[i++];
                state[q] = 2;
                stack.push_back({q, 0});
                continue;
            }
            order.push_back(b);
            stack.pop_back();
        }
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i]->dfn = static_cast<int>(i) + 1;
        order[i]->next = i + 1 < order.size() ? order[i + 1] : nullptr;
    }
    g.entry = order.front();
}

}  // namespace kv::refine
