/*
 * Supplies fresh automatics and the nodes that name them, tied together by symbol numbers. A
 * symbol's id is its place in ctx.symbols plus one, so a NAME node carries just the number and the
 * lookup indexes straight back. The letter, dollar and number form given to a new temporary is the
 * one the letter test later recognises.
 */
#include "optimize/temps.hpp"

#include <string>
#include <vector>

#include "optimize/fold.hpp"

namespace kv::refine {

using namespace icode;

TreePtr copy_tree(const Tree& root) {
    auto out = std::make_unique<Tree>();
    // Each pair is a source node and its allocated, still unfilled copy; the explicit stack keeps
    // deep trees off the call stack.
    std::vector<std::pair<const Tree*, Tree*>> stack{{&root, out.get()}};
    while (!stack.empty()) {
        auto [from, to] = stack.back();
        stack.pop_back();
        to->node = from->node;
        if (from->left) {
            to->left = std::make_unique<Tree>();
            stack.push_back({from->left.get(), to->left.get()});
        }
        if (from->right) {
            to->right = std::make_unique<Tree>();
            stack.push_back({from->right.get(), to->right.get()});
        }
    }
    return out;
}

Symbol& new_temp(Context& ctx, char letter, std::uint32_t type, std::uint32_t size) {
    // Must precede the size choice, which then measures int.
    if (basic_type(type) == T_ENUM && type < 16) type = T_INT;
    if ((type >> 4 & 3) == D_PTR) {
        size = 16;
    } else if (type < 16 && type_bits(static_cast<std::uint16_t>(type)) > 0) {
        size = static_cast<std::uint32_t>(type_bits(static_cast<std::uint16_t>(type)));
    }
    if (size < 1) size = 16;
    ctx.symbols.emplace_back();
    Symbol& s = ctx.symbols.back();
    // Taken after the append, so the first id is 1 and 0 can mean no symbol.
    s.id = static_cast<std::uint32_t>(ctx.symbols.size());
    s.rec.name = std::string(1, letter) + "$" + std::to_string(++ctx.fn.temp_count);
    s.rec.storage_class = C_AUTO;
    s.rec.stype = type;
    s.rec.size = size;
    // A size of 64 gets alignment 16, not 64.
    s.rec.align = size <= 32 ? size : 16;
    s.level = 2;
    ctx.fn.locals.push_back(&s);
    return s;
}

TreePtr make_name(const Symbol& s, std::uint16_t type) {
    auto t = std::make_unique<Tree>();
    t->node.op = NAME;
    t->node.type = type;
    t->node.qual = node_qualifier(s.rec.stype, s.rec.squal);
    t->node.value = s.id;
    return t;
}

Symbol* symbol_of(Context& ctx, const Node& n) {
    if (n.value == 0 || n.value > ctx.symbols.size()) return nullptr;
    return &ctx.symbols[n.value - 1];
}

char temp_letter(const Symbol& s) {
    const std::string& n = s.rec.name;
    if (n.size() < 3 || n[1] != '$') return 0;
    // B$12 gives B, while B$1x gives 0.
    for (std::size_t i = 2; i < n.size(); ++i)
        if (n[i] < '0' || n[i] > '9') return 0;
    return n[0];
}

}  // namespace kv::refine
