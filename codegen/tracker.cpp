// Register-content tracking: which constant, variable word or variable
// address ACC and AR3-AR7 are known to hold. A fact is one text item of the
// register's row (the label table copies, intersects and restores them as
// they are):
//   "ICON: <value>"
//   "VARDATA: <name> <symbol> <block> <size> <offset> <type> <delta>"
//   "VARADDR: <name> <symbol> <block> <offset>"
// Volatile words and values narrower than 16 bits are never remembered.
#include <cinttypes>
#include <cstdio>

#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/icode.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

// Parsed form of one VARDATA item. The symbol's address together with its block identifies the
// variable; the printed name is left out because it serves only the dump. Sizes are in bits and
// offsets in 16-bit words.
struct VarFact {
    std::uintptr_t symbol = 0;
    int block = 0;
    long size = 0;
    long offset = 0;
    unsigned type = 0;
    long delta = 0;
};

// Position 9 is just past the prefix, so the search finds the space that ends the name and the
// numbers are read from there. This relies on names without spaces. A failed scan may already have
// written some fields, so f means something only after a true result.
bool parse_var(const std::string& item, VarFact& f) {
    if (item.rfind("VARDATA: ", 0) != 0) return false;
    std::size_t sp = item.find(' ', 9);
    if (sp == std::string::npos) return false;
    unsigned long long sym = 0;
    return std::sscanf(item.c_str() + sp, " %llx %d %ld %ld %u %ld", &sym, &f.block, &f.size, &f.offset, &f.type,
                       &f.delta) == 6 &&
           (f.symbol = static_cast<std::uintptr_t>(sym), true);
}

// v is written only when the prefix matches and a number follows; any other item leaves it as it
// was.
bool parse_icon(const std::string& item, long& v) {
    return item.rfind("ICON: ", 0) == 0 && std::sscanf(item.c_str() + 6, "%ld", &v) == 1;
}

std::string icon_item(long v) { return strf("ICON: %ld", v); }

// The finished string is also the comparison key: the lookups build the wanted item here and
// compare whole strings. A change of field order or format must therefore be made in parse_var
// too. Only the low 8 bits of the type take part in the match.
std::string var_item(const GenSymbol* s, long size, long offset, unsigned type, long delta) {
    return strf("VARDATA: %s %llx %d %ld %ld %u %ld", s->name.empty() ? "?" : s->name.c_str(),
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(s)), s->block, size, offset,
                type & 0xFF, delta);
}

// A node with no size of its own counts as one full 16-bit word.
long word_size(const GenNode* n) { return n->size_bits > 0 ? n->size_bits : 16; }

// A variable word that may be remembered: full width, not volatile.
bool rememberable(const GenNode* n) {
    // The null test comes first, so callers may pass a null node. A node that carries its own text
    // is refused, because the symbol and offset alone would not describe it.
    return n && n->op == op::VARDATA && n->symbol && n->text.empty() && word_size(n) >= 16 &&
           (n->qual & Q_VOLATILE) == 0;
}

std::vector<std::string>& acc_items(EmitContext& ctx) { return ctx.regs[kAccRow].contents; }

// Unlike a VARDATA item, this records neither size nor type: an address is the same whatever is
// read through it.
std::string addr_item(const GenSymbol* s, long offset) {
    return strf("VARADDR: %s %llx %d %ld", s->name.empty() ? "?" : s->name.c_str(),
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(s)), s->block, offset);
}

bool parse_addr(const std::string& item, std::uintptr_t& symbol, int& block, long& offset) {
    if (item.rfind("VARADDR: ", 0) != 0) return false;
    std::size_t sp = item.find(' ', 9);
    if (sp == std::string::npos) return false;
    unsigned long long sym = 0;
    if (std::sscanf(item.c_str() + sp, " %llx %d %ld", &sym, &block, &offset) != 3) return false;
    symbol = static_cast<std::uintptr_t>(sym);
    return true;
}

// A register that may be handed out for a remembered value: free, not a
// register variable's, not handed out with a difference in this expression.
bool offerable(const EmitContext& ctx, int r) {
    // A use count above zero means that some operand still depends on the register, so giving it
    // to a second one could spoil the first.
    const ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
    return d.uses == 0 && !(d.flags & (kHoldsVariable | kOffsetPending));
}

// Claims the register with a single use. From here offerable refuses it until its use count is
// back at zero.
void take_register(EmitContext& ctx, int r) {
    ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
    d.uses = 1;
    d.flags |= kUsedInFunction;
}

}  // namespace

// Makes an item readable for a dump. "VARDATA: x 5f0 0 16 2 4 0" becomes "VARIABLE: x+2": symbol,
// block, size and type are dropped, and a zero offset or delta is not printed. Text that no parser
// accepts comes back unchanged.
std::string content_dump_text(const std::string& item) {
    long v = 0;
    if (parse_icon(item, v)) return strf("ICON: %ld ", v);
    VarFact f;
    if (parse_var(item, f)) {
        std::size_t sp = item.find(' ', 9);
        std::string text = "VARIABLE: " + item.substr(9, sp - 9);
        if (f.offset != 0) text += strf("+%ld", f.offset);
        if (f.delta != 0) text += strf(" val_off:%ld", f.delta);
        return text;
    }
    std::uintptr_t sym = 0;
    int block = 0;
    long offset = 0;
    if (parse_addr(item, sym, block, offset)) {
        std::size_t sp = item.find(' ', 9);
        std::string text = "ADDRESS: " + item.substr(9, sp - 9);
        if (offset != 0) text += strf("+%ld", offset);
        return text;
    }
    return item;
}

// Adds a fact at the front and keeps the others, since several can be true at once: after x is
// loaded and then stored in y, the accumulator equals both. After a load of something new the
// caller must clear the old facts first.
void track_acc_value(EmitContext& ctx, const GenNode* n) {
    if (!rememberable(n)) return;
    acc_items(ctx).insert(acc_items(ctx).begin(),
                          var_item(n->symbol, word_size(n), n->offset, n->type, 0));
}

// Adds to the row like track_acc_value, so here too the caller must already have dropped facts
// that a load made false.
void track_acc_constant(EmitContext& ctx, long value) {
    acc_items(ctx).insert(acc_items(ctx).begin(), icon_item(value));
}

bool acc_holds_value(EmitContext& ctx, GenNode* n) {
    // An owned accumulator belongs to another pending operand, so its contents are not shared even
    // if they match.
    if (!rememberable(n) || ctx.acc_owner || ctx.ext_tracking) return false;
    // Size and type are part of the text, so a word recorded as signed does not satisfy a request
    // for the same word as unsigned.
    const std::string want = var_item(n->symbol, word_size(n), n->offset, n->type, 0);
    for (const auto& item : acc_items(ctx)) {
        if (item != want) continue;
        // The node is turned into the accumulator operand in place. Its offset was a position
        // inside the variable; on a register operand it would mean an amount still to be added, so
        // it has to become zero.
        n->op = op::ACCL;
        n->op_class = operator_row(n->op).op_class;
        n->offset = 0;
        ctx.acc_owner = n;
        return true;
    }
    return false;
}

// Only answers the question. Unlike acc_holds_value it does not claim the accumulator, so a caller
// that relies on the answer must set the owner itself.
bool acc_holds_constant_value(EmitContext& ctx, long value) {
    if (ctx.acc_owner || ctx.ext_tracking) return false;
    for (const auto& item : acc_items(ctx)) {
        long v = 0;
        if (parse_icon(item, v) && v == value) return true;
    }
    return false;
}

// Keeps the facts in step after delta was added to the accumulator: "ICON: 5" with a delta of 3
// becomes "ICON: 8". Variable facts are dropped, and a delta outside the signed 16-bit range drops
// everything.
void shift_acc_contents(EmitContext& ctx, long delta) {
    auto& items = acc_items(ctx);
    if (delta < -32768 || delta > 32767) {
        items.clear();
        return;
    }
    std::vector<std::string> kept;
    for (const auto& item : items) {
        long v = 0;
        if (parse_icon(item, v)) kept.push_back(icon_item(v + delta));
        // A variable plus a difference is not offered again (no near matches).
    }
    items = std::move(kept);
}

// Returns a claimed register and the amount still to be added to it, or -1 with *difference left
// unwritten. For 105 with AR4 holding 100, the exact pass finds nothing and the second returns 4
// with a difference of 5. Within a pass the first acceptable register from AR3 upwards wins.
int ar_holding_constant(EmitContext& ctx, long value, long* difference) {
    // Exact first, then the nearest within 255 words; a register handed out
    // with a difference is marked and not offered again in this expression.
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 3; r <= 7; ++r) {
            ArDescriptor& d = ctx.regs[static_cast<std::size_t>(r)];
            if (d.uses != 0 || (d.flags & (kHoldsVariable | kOffsetPending))) continue;
            for (const auto& item : d.contents) {
                long v = 0;
                if (!parse_icon(item, v)) continue;
                long diff = value - v;
                if (pass == 0 ? diff != 0 : (diff < -255 || diff > 255)) continue;
                d.uses = 1;
                d.flags |= kUsedInFunction;
                // The caller will change this register by the difference, so its recorded constant
                // cannot serve another request until clear_offset_marks has run.
                if (diff != 0) d.flags |= kOffsetPending;
                *difference = diff;
                return r;
            }
        }
    }
    return -1;
}

// An address register's row is replaced, not extended, so the old fact goes as soon as the
// register is loaded. Numbers outside AR3 to AR7 are ignored.
void track_ar_constant(EmitContext& ctx, int reg, long value) {
    if (reg < 3 || reg > 7) return;
    auto& items = ctx.regs[static_cast<std::size_t>(reg)].contents;
    items.clear();
    items.push_back(icon_item(value));
}

// Removes only the pending mark; use counts and the other flags stay, so a register still in use
// is not offered.
void clear_offset_marks(EmitContext& ctx) {
    for (auto& d : ctx.regs) d.flags &= ~kOffsetPending;
}

// Drops variable facts that a store to dest may have made false. Constants and addresses stay,
// because writing memory changes neither. Destinations that are neither a named variable nor an
// indirect access are ignored.
void forget_stored(EmitContext& ctx, const GenNode* dest) {
    if (!dest) return;
    bool through_pointer = dest->op == op::ARIND || dest->op == op::UMULTINC;
    bool direct = dest->op == op::VARDATA && dest->symbol;
    if (!through_pointer && !direct) return;
    long stored_off = dest->offset;
    // Bits are rounded up to whole words: 16 bits give 1 word, 32 bits give 2, and a narrow field
    // still touches its whole word.
    long stored_words = (word_size(dest) + 15) / 16;
    for (int r = 3; r <= kAccRow; ++r) {
        auto& items = ctx.regs[static_cast<std::size_t>(r)].contents;
        std::vector<std::string> kept;
        for (const auto& item : items) {
            VarFact f;
            if (!parse_var(item, f)) {
                kept.push_back(item);
                continue;
            }
            // A store through a pointer may reach any variable.
            if (through_pointer) continue;
            if (f.symbol != reinterpret_cast<std::uintptr_t>(dest->symbol) || f.block != dest->symbol->block) {
                kept.push_back(item);
                continue;
            }
            long words = (f.size + 15) / 16;
            // Both ranges are half open. A 32-bit fact at offset 2 covers words 2 and 3, so a
            // store to word 3 drops it and a store to word 4 does not.
            bool overlap = f.offset == stored_off || (f.offset < stored_off && stored_off < f.offset + words) ||
                           (stored_off < f.offset && f.offset < stored_off + stored_words);
            if (!overlap) kept.push_back(item);
        }
        items = std::move(kept);
    }
}

// The row is cleared even when n cannot be remembered, since the load has replaced what the
// register held before.
void track_ar_value(EmitContext& ctx, int reg, const GenNode* n) {
    if (reg < 3 || reg > 7) return;
    ArDescriptor& d = ctx.regs[static_cast<std::size_t>(reg)];
    d.contents.clear();
    if (d.flags & kHoldsVariable) return;  // a register variable's register is not tracked
    if (rememberable(n)) d.contents.push_back(var_item(n->symbol, word_size(n), n->offset, n->type, 0));
}

// The item holds the address of s plus offset, so stores into s leave it valid; forget_stored
// keeps it for that reason.
void track_ar_address(EmitContext& ctx, int reg, const GenSymbol* s, long offset) {
    if (reg < 3 || reg > 7 || !s) return;
    ArDescriptor& d = ctx.regs[static_cast<std::size_t>(reg)];
    d.contents.clear();
    if (d.flags & kHoldsVariable) return;
    d.contents.push_back(addr_item(s, offset));
}

// Finds a free register that already holds this word and claims it, or returns -1. 32-bit types
// are refused because an address register has room for one word only.
int ar_holding_value(EmitContext& ctx, const GenNode* n) {
    if (!rememberable(n) || is_32bit_type(n->type)) return -1;
    const std::string want = var_item(n->symbol, word_size(n), n->offset, n->type, 0);
    for (int r = 3; r <= 7; ++r) {
        if (!offerable(ctx, r)) continue;
        for (const auto& item : ctx.regs[static_cast<std::size_t>(r)].contents) {
            if (item != want) continue;
            take_register(ctx, r);
            return r;
        }
    }
    return -1;
}

// On success the node itself becomes a register operand; on failure it is unchanged. If v+10 is
// wanted and AR5 holds v+4, the exact pass fails and the second gives AR5 with 6 left to add.
bool take_ar_holding_address(EmitContext& ctx, GenNode* n) {
    if (!n || n->op != op::VARADDR || !n->symbol) return false;
    const auto want_sym = reinterpret_cast<std::uintptr_t>(n->symbol);
    // Exact first, then the same variable at another offset within 255
    // words (the difference is left pending on the node).
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 3; r <= 7; ++r) {
            if (!offerable(ctx, r)) continue;
            for (const auto& item : ctx.regs[static_cast<std::size_t>(r)].contents) {
                std::uintptr_t sym = 0;
                int block = 0;
                long offset = 0;
                if (!parse_addr(item, sym, block, offset) || sym != want_sym || block != n->symbol->block) continue;
                long diff = n->offset - offset;
                if (pass == 0 ? diff != 0 : (diff < -255 || diff > 255)) continue;
                take_register(ctx, r);
                if (diff != 0) ctx.regs[static_cast<std::size_t>(r)].flags |= kOffsetPending;
                n->op = op::ARX;
                n->op_class = operator_row(n->op).op_class;
                n->ar = r;
                // The field changes its meaning here, from a position inside the variable to the
                // amount still to be added to the register.
                n->offset = diff;
                return true;
            }
        }
    }
    return false;
}

// Removes value and address facts about variables whose block is no longer among the open scopes.
// Block 0 always counts as open, and constants belong to no block, so they stay.
void drop_closed_block_records(EmitContext& ctx) {
    auto open = [&](int block) {
        if (block == 0) return true;
        // The depth is also checked against the size of the scope list, so a depth beyond it
        // cannot index past the end.
        for (int d = 1; d <= ctx.depth && d < static_cast<int>(ctx.scopes.size()); ++d)
            if ((ctx.scopes[static_cast<std::size_t>(d)].block & 0xFF) == block) return true;
        return false;
    };
    for (int r = 3; r <= kAccRow; ++r) {
        auto& items = ctx.regs[static_cast<std::size_t>(r)].contents;
        std::vector<std::string> kept;
        for (const auto& item : items) {
            VarFact f;
            std::uintptr_t sym = 0;
            int block = 0;
            long offset = 0;
            if (parse_var(item, f) && !open(f.block)) continue;
            if (parse_addr(item, sym, block, offset) && !open(block)) continue;
            kept.push_back(item);
        }
        items = std::move(kept);
    }
}

// Used when any variable may have changed. Addresses and constants are kept, since a change in
// memory does not alter them.
void forget_variable_values(EmitContext& ctx) {
    for (int r = 3; r <= kAccRow; ++r) {
        auto& items = ctx.regs[static_cast<std::size_t>(r)].contents;
        std::vector<std::string> kept;
        for (const auto& item : items)
            if (item.rfind("VARDATA: ", 0) != 0) kept.push_back(item);
        items = std::move(kept);
    }
}

}  // namespace kv::codegen
