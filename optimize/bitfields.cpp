#include "optimize/bitfields.hpp"

#include <algorithm>
#include <vector>

#include "optimize/fold.hpp"
#include "optimize/temps.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// A field lives in one 16-bit word; the word is read and written as an
// unsigned value through a pointer to it.
constexpr int kUnit = 16;
constexpr std::uint16_t kUnitType = T_UINT;
constexpr std::uint16_t kUnitPointer = 0x10 | T_UINT;
constexpr std::uint32_t kUnitOnes = 0xFFFF;

// Contexts of an expression.
constexpr int kValue = 0;
constexpr int kTest = 1;
constexpr int kStatement = 2;

// Expansion looks this deep into a tree; a field access further down is
// left to the code generator as it is.
constexpr int kMaxDepth = 200;

std::uint32_t field_mask(int width, int shift) {
    if (width > 31) return 0xFFFFFFFFu << shift;
    return ((1u << width) - 1) << shift;
}

const Symbol* member_symbol(const Context& ctx, const Tree* m) {
    if (!m || m->node.op != NAME || m->node.value == 0 || m->node.value > ctx.symbols.size())
        return nullptr;
    return &ctx.symbols[m->node.value - 1];
}

// The member symbol of a bit-field access (s.f or p->f), or null.
const Symbol* field_of(const Context& ctx, const Tree* t) {
    if (!t || (t->node.op != STDOT && t->node.op != STREF) || !t->left) return nullptr;
    const Symbol* s = member_symbol(ctx, t->right.get());
    return s && s->rec.storage_class == C_FIELD ? s : nullptr;
}

bool is_assignment(std::uint8_t op) {
    switch (op) {
        case ASG: case PLUSASG: case MINUSASG: case MULTASG: case DIVASG: case MODASG:
        case ANDBASG: case ORBASG: case XORBASG: case SLLASG: case SRLASG:
        case PLUSPLUS: case MINMIN:
            return true;
        default:
            return false;
    }
}

std::uint8_t mirrored(std::uint8_t op) {
    switch (op) {
        case LT: return GT;
        case GT: return LT;
        case LE: return GE;
        case GE: return LE;
        case ULT: return UGT;
        case UGT: return ULT;
        case ULE: return UGE;
        case UGE: return ULE;
        default: return op;  // EQ, NEQ
    }
}

bool plain_integral(std::uint16_t type) { return type < 16 && is_integral_type(type); }

// The type f op= e is computed in, for a field f of `width` bits and store
// type `type` and a one-word value e of type `rt` (the parser has converted
// e to the operands' common type). Only a division or a remainder depends
// on it: a field narrower than a word promotes to int, unsigned or not, so
// it divides unsigned only by an unsigned value; a whole word keeps its
// type, and either operand unsigned makes the division unsigned.
std::uint16_t operation_type(std::uint8_t bop, int width, std::uint16_t type, std::uint16_t rt) {
    if (bop != DIV && bop != MOD) return type;
    std::uint16_t promoted = width < kUnit ? static_cast<std::uint16_t>(T_INT) : type;
    bool is_unsigned = is_unsigned_type(promoted) || is_unsigned_type(rt);
    return static_cast<std::uint16_t>(is_unsigned ? T_UINT : T_INT);
}

// A copy of a tree, made without recursion.
TreePtr duplicate(const Tree* root) {
    TreePtr out;
    std::vector<std::pair<const Tree*, TreePtr*>> stack{{root, &out}};
    while (!stack.empty()) {
        auto [t, slot] = stack.back();
        stack.pop_back();
        if (!t) continue;
        *slot = std::make_unique<Tree>();
        (*slot)->node = t->node;
        stack.push_back({t->left.get(), &(*slot)->left});
        stack.push_back({t->right.get(), &(*slot)->right});
    }
    return out;
}

struct Expander {
    Context& ctx;
    bool changed = false;
    int depth = 0;

    // The word that holds the field and the field's place in it.
    struct Word {
        TreePtr word;
        int width = 0;
        int shift = 0;
        std::uint16_t type = T_INT;
    };

    // Whether `access` can be turned into a word access: a chain of member
    // selections down to a structure variable, an indirection or a pointer,
    // the field inside one word.
    bool expandable(const Tree* access) const {
        const Symbol* f = field_of(ctx, access);
        if (!f) return false;
        std::uint32_t offset = 0;
        const Tree* cur = access;
        while (cur && (cur->node.op == STDOT || cur->node.op == STREF)) {
            const Symbol* m = member_symbol(ctx, cur->right.get());
            if (!m || !cur->left || m->rec.offset > 0x7FFF0u) return false;
            offset += m->rec.offset;
            if (offset > 0x7FFF0u) return false;
            if (cur->node.op == STREF) {
                cur = nullptr;
                break;
            }
            cur = cur->left.get();
        }
        if (cur) {
            // The structure itself: its address is taken.
            if (cur->node.op != NAME && cur->node.op != UMULT) return false;
            if ((cur->node.type & 0xC000) != 0) return false;
        }
        int width = std::min<int>(static_cast<int>(std::min<std::uint32_t>(f->rec.size, 64)),
                                  type_bits(access->node.type));
        int shift = static_cast<int>(offset % kUnit);
        return width >= 1 && shift + width <= kUnit;
    }

    // The word access of a field access that `expandable` accepted.
    Word word_access(TreePtr access) {
        const Symbol* f = field_of(ctx, access.get());
        Word w;
        w.type = static_cast<std::uint16_t>(f->rec.stype & 0xFFFF);
        if (!plain_integral(w.type)) w.type = T_INT;
        w.width = std::min<int>(static_cast<int>(f->rec.size), type_bits(access->node.type));
        std::uint32_t offset = 0;
        std::uint8_t qual = 0;
        TreePtr* slot = &access;
        TreePtr base;
        for (;;) {
            Tree* cur = slot->get();
            offset += member_symbol(ctx, cur->right.get())->rec.offset;
            qual |= cur->node.qual;
            if (cur->node.op == STREF) {
                base = std::move(cur->left);
                break;
            }
            slot = &cur->left;
            Tree* next = slot->get();
            if (next->node.op != STDOT && next->node.op != STREF) {
                qual |= next->node.qual;
                std::uint16_t t = next->node.type;
                std::uint16_t pointer = static_cast<std::uint16_t>(((t >> 4) << 6) | 0x10 | (t & 15));
                base = make_node(UAND, pointer, std::move(*slot));
                break;
            }
        }
        free_tree(std::move(access));
        base = expand(std::move(base), kValue);
        std::uint32_t aligned = offset / kUnit * kUnit;
        w.shift = static_cast<int>(offset - aligned);
        TreePtr address = make_node(PLUS, kUnitPointer, make_node(PCONV, kUnitPointer, std::move(base)),
                                    make_icon(T_INT, aligned / 16));
        w.word = make_node(UMULT, kUnitType, std::move(address));
        w.word->node.value = kUnit;
        w.word->node.qual = qual;
        changed = true;
        return w;
    }

    // The field's value (context value) or a word that is zero exactly when
    // the field is (context test).
    TreePtr read_field(TreePtr access, int context) {
        Word w = word_access(std::move(access));
        TreePtr t = make_node(ANDB, kUnitType, std::move(w.word),
                              make_icon(kUnitType, field_mask(w.width, w.shift)));
        if (context == kTest) return t;
        if (is_unsigned_type(w.type)) {
            if (w.shift > 0) t = make_node(SRL, kUnitType, std::move(t), make_icon(T_INT, w.shift));
            return w.type == kUnitType ? std::move(t) : make_node(SCONV, w.type, std::move(t));
        }
        // A signed field: its top bit moved to the word's top, then an
        // arithmetic shift brings it down with its sign.
        int up = kUnit - w.width - w.shift;
        if (up > 0) t = make_node(SLL, kUnitType, std::move(t), make_icon(T_INT, up));
        t = make_node(SCONV, T_INT, std::move(t));
        if (kUnit - w.width > 0) t = make_node(SRL, T_INT, std::move(t), make_icon(T_INT, kUnit - w.width));
        return w.type == T_INT ? std::move(t) : make_node(SCONV, w.type, std::move(t));
    }

    // `value`'s low `width` bits placed at `shift` in a word.
    static TreePtr placed(TreePtr value, int width, int shift) {
        if (value->node.type != kUnitType) value = make_node(SCONV, kUnitType, std::move(value));
        if (width < kUnit) value = make_node(ANDB, kUnitType, std::move(value), make_icon(kUnitType, field_mask(width, 0)));
        if (shift > 0) value = make_node(SLL, kUnitType, std::move(value), make_icon(T_INT, shift));
        return value;
    }

    // A store into a field whose value is not used.
    TreePtr store_statement(TreePtr asg) {
        const Symbol* f = field_of(ctx, asg->left.get());
        std::uint8_t op = asg->node.op;
        std::uint16_t type = asg->node.type;
        Tree* target = asg->left.get();
        int width = std::min<int>(static_cast<int>(f->rec.size), type_bits(target->node.type));
        bool pure_target = is_pure_value(*target);
        if (op == PLUSPLUS || op == MINMIN) {
            if (!asg->right) return asg;
            op = op == PLUSPLUS ? PLUSASG : MINUSASG;
        }
        if (!asg->right || !plain_integral(asg->right->node.type) || !plain_integral(type) ||
            !plain_integral(target->node.type))
            return keep_target(std::move(asg));
        // A one-bit field stepped by a value flips by its low bit.
        if (width == 1 && (op == PLUSASG || op == MINUSASG)) op = XORBASG;
        // A plain store of f op e back into the compound form.
        if (op == ASG && pure_target) {
            Tree* r = asg->right.get();
            if ((r->node.op == ANDB || r->node.op == ORB || r->node.op == XORB) && r->left && r->right) {
                bool left_is_target = same_tree(r->left.get(), target);
                bool right_is_target = !left_is_target && same_tree(r->right.get(), target);
                if (left_is_target || right_is_target) {
                    std::uint8_t rop = r->node.op;
                    TreePtr other = std::move(left_is_target ? r->right : r->left);
                    asg->right = std::move(other);
                    op = rop == ANDB ? ANDBASG : rop == ORB ? ORBASG : XORBASG;
                }
            }
        }
        asg->right = expand(std::move(asg->right), kValue);
        Tree* r = asg->right.get();
        if (r->node.op == ICON) {
            std::int64_t c = icon_value(r->node);
            if (op == ASG || op == ANDBASG || op == ORBASG || op == XORBASG) {
                std::uint32_t m = field_mask(width, 0);
                std::uint32_t cm = static_cast<std::uint32_t>(c) & m;
                r->node.value = wrap_to_type(cm, r->node.type);
                if (op == ASG && cm == 0) op = ANDBASG;
                else if (op == ASG && cm == m) op = ORBASG;
            } else if (c > 0 && (c & (c - 1)) == 0 &&
                       (op == MULTASG ||
                        (op == DIVASG && is_unsigned_type(type) && is_unsigned_type(target->node.type)))) {
                int k = 0;
                while ((std::int64_t{1} << k) < c) ++k;
                r->node.value = static_cast<std::uint32_t>(k);
                r->node.type = T_INT;
                op = op == MULTASG ? SLLASG : SRLASG;
            }
        }
        // The node states the operator its right side now goes with, also
        // where the store is kept as it is below.
        asg->node.op = op;
        // The value goes into the word after the word is read: only a value
        // without effects may be moved past that read.
        if (!is_pure_value(*asg->right)) return keep_target(std::move(asg));
        if (op != ASG && op != ANDBASG && op != ORBASG && op != XORBASG) {
            // f op= e is f = f op e; the field is read twice.
            if (!pure_target) return keep_target(std::move(asg));
            std::uint16_t rt = asg->right->node.type;
            bool shift = op == SLLASG || op == SRLASG;
            if (!shift && rt != type && !(type_bits(rt) == 16 && type_bits(type) == 16)) return keep_target(std::move(asg));
            static constexpr std::uint8_t base_ops[][2] = {
                {PLUSASG, PLUS}, {MINUSASG, MINUS}, {MULTASG, MULT}, {DIVASG, DIV},
                {MODASG, MOD}, {SLLASG, SLL}, {SRLASG, SRL}};
            std::uint8_t bop = 0;
            for (const auto& row : base_ops)
                if (row[0] == op) bop = row[1];
            if (bop == 0) return keep_target(std::move(asg));
            TreePtr value = std::move(asg->right);
            std::uint16_t optype = operation_type(bop, width, type, value->node.type);
            if (!shift && value->node.type != optype) value = make_node(SCONV, optype, std::move(value));
            TreePtr read = duplicate(asg->left.get());
            if (read->node.type != optype) read = make_node(SCONV, optype, std::move(read));
            asg->right = make_node(bop, optype, std::move(read), std::move(value));
            if (optype != type) asg->right = make_node(SCONV, type, std::move(asg->right));
            asg->right = expand(std::move(asg->right), kValue);
            op = ASG;
        }
        // Merging a value into the word reads the word through a second
        // copy of the target: only a target without effects is copied.
        if (op == ASG && width < kUnit && !pure_target) return keep_target(std::move(asg));
        int shift_width = width;
        TreePtr value = std::move(asg->right);
        TreePtr access = std::move(asg->left);
        free_tree(std::move(asg));
        Word w = word_access(std::move(access));
        shift_width = w.width;
        if (op == ASG) {
            if (w.width == kUnit && w.shift == 0) {
                if (value->node.type != kUnitType) value = make_node(SCONV, kUnitType, std::move(value));
                return make_node(ASG, kUnitType, std::move(w.word), std::move(value));
            }
            TreePtr old = make_node(ANDB, kUnitType, duplicate(w.word.get()),
                                    make_icon(kUnitType, kUnitOnes & ~field_mask(w.width, w.shift)));
            TreePtr merged = make_node(ORB, kUnitType, std::move(old), placed(std::move(value), shift_width, w.shift));
            return make_node(ASG, kUnitType, std::move(w.word), std::move(merged));
        }
        TreePtr v = placed(std::move(value), shift_width, w.shift);
        if (op == ANDBASG)
            v = make_node(ORB, kUnitType, std::move(v), make_icon(kUnitType, kUnitOnes & ~field_mask(w.width, w.shift)));
        return make_node(op, kUnitType, std::move(w.word), std::move(v));
    }

    // A store into a field left as it is: only its value is expanded.
    TreePtr keep_target(TreePtr asg) {
        if (asg->right) asg->right = expand(std::move(asg->right), kValue);
        return asg;
    }

    TreePtr store(TreePtr asg, int context) {
        if (!field_of(ctx, asg->left.get())) {
            if (asg->right) asg->right = expand(std::move(asg->right), kValue);
            if (asg->left) asg->left = expand(std::move(asg->left), kValue);
            return asg;
        }
        if (!expandable(asg->left.get())) return keep_target(std::move(asg));
        if (context != kStatement) return store_value(std::move(asg));
        return store_statement(std::move(asg));
    }

    // A 'B' temporary of the store's type, set to `value`.
    TreePtr saved(TreePtr value, std::uint16_t type, TreePtr& name) {
        Symbol& b = new_temp(ctx, 'B', type, static_cast<std::uint32_t>(type_bits(type)));
        name = make_name(b, type);
        if (value->node.type != type) value = make_node(SCONV, type, std::move(value));
        return make_node(ASG, type, make_name(b, type), std::move(value));
    }

    // `value`, of the store's type, as a field of `width` bits of a signed
    // or unsigned type holds it once stored.
    static TreePtr as_field_holds(TreePtr value, int width, bool is_signed, std::uint16_t type) {
        int bits = type_bits(type);
        if (width >= bits) return value;
        if (!is_signed) return make_node(ANDB, type, std::move(value), make_icon(type, field_mask(width, 0)));
        // The field's top bit moved to the top of an int and back with its sign.
        if (value->node.type != T_INT) value = make_node(SCONV, T_INT, std::move(value));
        TreePtr up = make_node(SLL, T_INT, std::move(value), make_icon(T_INT, 16 - width));
        TreePtr down = make_node(SRL, T_INT, std::move(up), make_icon(T_INT, 16 - width));
        return type == T_INT ? std::move(down) : make_node(SCONV, type, std::move(down));
    }

    // A store into a field whose value is used. f++ and f-- keep the old
    // value in a 'B' temporary: (B = f, f op= 1), B. Any other store
    // computes its new value once (into a 'B' temporary unless it is a
    // constant or an automatic variable), stores it as a statement would,
    // and gives the value as the field now holds it.
    TreePtr store_value(TreePtr asg) {
        const Symbol* f = field_of(ctx, asg->left.get());
        std::uint8_t op = asg->node.op;
        std::uint16_t type = asg->node.type;
        Tree* target = asg->left.get();
        if (!asg->right || !plain_integral(asg->right->node.type) || !plain_integral(type) ||
            target->node.type != type || type_bits(type) != kUnit || !is_pure_value(*target))
            return keep_target(std::move(asg));
        std::uint16_t declared = static_cast<std::uint16_t>(f->rec.stype & 0xFFFF);
        bool is_signed = plain_integral(declared) ? !is_unsigned_type(declared) : !is_unsigned_type(type);
        int width = std::min<int>(static_cast<int>(f->rec.size), type_bits(type));
        if (op == PLUSPLUS || op == MINMIN) {
            TreePtr b;
            TreePtr first = saved(read_field(duplicate(target), kValue), type, b);
            asg->node.op = op == PLUSPLUS ? PLUSASG : MINUSASG;
            TreePtr step = store_statement(std::move(asg));
            TreePtr pair = make_node(COMMAOP, type, std::move(first), std::move(step));
            return make_node(COMMAOP, type, std::move(pair), std::move(b));
        }
        TreePtr value = std::move(asg->right);
        if (op != ASG) {
            std::uint8_t bop = 0;
            static constexpr std::uint8_t base_ops[][2] = {
                {PLUSASG, PLUS}, {MINUSASG, MINUS}, {MULTASG, MULT}, {DIVASG, DIV}, {MODASG, MOD},
                {SLLASG, SLL}, {SRLASG, SRL}, {ANDBASG, ANDB}, {ORBASG, ORB}, {XORBASG, XORB}};
            for (const auto& row : base_ops)
                if (row[0] == op) bop = row[1];
            bool shift = op == SLLASG || op == SRLASG;
            std::uint16_t rt = value->node.type;
            if (bop == 0 || (!shift && rt != type && !(type_bits(rt) == 16 && type_bits(type) == 16))) {
                asg->right = std::move(value);
                return keep_target(std::move(asg));
            }
            std::uint16_t optype = operation_type(bop, width, type, rt);
            if (!shift && rt != optype) value = make_node(SCONV, optype, std::move(value));
            TreePtr read = duplicate(target);
            if (read->node.type != optype) read = make_node(SCONV, optype, std::move(read));
            value = make_node(bop, optype, std::move(read), std::move(value));
        }
        value = simplify(expand(std::move(value), kValue));
        if (value->node.type != type) value = simplify(make_node(SCONV, type, std::move(value)));
        bool automatic = false;
        if (value->node.op == NAME && !(value->node.qual & Q_VOLATILE)) {
            Symbol* v = symbol_of(ctx, value->node);
            automatic = v && v->rec.storage_class == C_AUTO;
        }
        asg->node.op = ASG;
        if (value->node.op == ICON) {
            std::int64_t c = icon_value(value->node);
            std::uint32_t held = static_cast<std::uint32_t>(c) & field_mask(width, 0);
            std::int64_t now = held;
            if (is_signed && width < 32 && (held >> (width - 1)) & 1) now -= std::int64_t{1} << width;
            asg->right = std::move(value);
            TreePtr stored = store_statement(std::move(asg));
            return make_node(COMMAOP, type, std::move(stored), make_icon(type, now));
        }
        TreePtr first;
        TreePtr name;
        if (automatic) {
            name = std::move(value);
        } else {
            first = saved(std::move(value), type, name);
        }
        asg->right = duplicate(name.get());
        TreePtr stored = store_statement(std::move(asg));
        TreePtr result = make_node(COMMAOP, type, std::move(stored), as_field_holds(std::move(name), width, is_signed, type));
        if (first) {
            std::uint16_t rt = result->node.type;
            result = make_node(COMMAOP, rt, std::move(first), std::move(result));
        }
        return result;
    }

    TreePtr compare(TreePtr rel) {
        bool lf = field_of(ctx, rel->left.get()) && expandable(rel->left.get());
        bool rf = field_of(ctx, rel->right.get()) && expandable(rel->right.get());
        if (!lf && rf) {
            std::swap(rel->left, rel->right);
            rel->node.op = mirrored(rel->node.op);
            lf = true;
            rf = false;
        }
        if (lf && rel->right && rel->right->node.op == ICON) {
            std::uint8_t op = rel->node.op;
            const Symbol* f = field_of(ctx, rel->left.get());
            bool is_signed = !is_unsigned_type(static_cast<std::uint16_t>(f->rec.stype & 0xFFFF));
            std::int64_t c = icon_value(rel->right->node);
            int width = std::min<int>(static_cast<int>(f->rec.size), type_bits(rel->left->node.type));
            std::int64_t limit = std::int64_t{1} << (is_signed ? width - 1 : width);
            if (c == 0 && (op == EQ || op == NEQ)) {
                rel->left = read_field(std::move(rel->left), kTest);
                rel->right->node.type = kUnitType;
                return rel;
            }
            if (c == 0 && is_signed && (op == LT || op == GE)) {
                // The sign of a signed field is its top bit.
                Word w = word_access(std::move(rel->left));
                std::uint32_t top = 1u << (w.shift + w.width - 1);
                rel->left = make_node(ANDB, kUnitType, std::move(w.word), make_icon(kUnitType, top));
                rel->right->node.type = kUnitType;
                rel->node.op = op == LT ? NEQ : EQ;
                return rel;
            }
            if ((op == EQ || op == NEQ) && c > 0 && c < limit) {
                // A value the field holds: the masked word against the
                // value in the field's place, without extracting the field.
                Word w = word_access(std::move(rel->left));
                std::uint32_t mask = field_mask(w.width, w.shift);
                rel->left = make_node(ANDB, kUnitType, std::move(w.word), make_icon(kUnitType, mask));
                free_tree(std::move(rel->right));
                rel->right = make_icon(kUnitType, static_cast<std::int64_t>(static_cast<std::uint32_t>(c) << w.shift));
                return rel;
            }
        }
        if (lf && rel->right && rel->right->node.op == ICON) {
            // An order against a value the field holds: the masked word (a
            // signed field's top bit at the top of an int) against the value
            // in the same place, without extracting the field.
            std::uint8_t op = rel->node.op;
            const Symbol* f = field_of(ctx, rel->left.get());
            bool is_signed = !is_unsigned_type(static_cast<std::uint16_t>(f->rec.stype & 0xFFFF));
            std::int64_t c = icon_value(rel->right->node);
            int width = std::min<int>(static_cast<int>(f->rec.size), type_bits(rel->left->node.type));
            std::int64_t limit = std::int64_t{1} << (is_signed ? width - 1 : width);
            bool signed_order = op == LT || op == LE || op == GT || op == GE;
            bool unsigned_order = op == ULT || op == ULE || op == UGT || op == UGE;
            if (c >= 0 && c < limit && width < kUnit && (unsigned_order || signed_order) &&
                !(is_signed && unsigned_order)) {
                Word w = word_access(std::move(rel->left));
                TreePtr m = make_node(ANDB, kUnitType, std::move(w.word), make_icon(kUnitType, field_mask(w.width, w.shift)));
                free_tree(std::move(rel->right));
                if (is_signed) {
                    int up = kUnit - w.width - w.shift;
                    if (up > 0) m = make_node(SLL, kUnitType, std::move(m), make_icon(T_INT, up));
                    rel->left = make_node(SCONV, T_INT, std::move(m));
                    rel->right = make_icon(T_INT, c << (kUnit - w.width));
                    return rel;
                }
                static constexpr std::uint8_t to_unsigned[][2] = {{LT, ULT}, {LE, ULE}, {GT, UGT}, {GE, UGE}};
                for (const auto& row : to_unsigned)
                    if (op == row[0]) rel->node.op = row[1];
                rel->left = std::move(m);
                rel->right = make_icon(kUnitType, c << w.shift);
                return rel;
            }
        }
        if (rel->left) rel->left = lf ? read_field(std::move(rel->left), kValue) : expand(std::move(rel->left), kValue);
        if (rel->right) rel->right = expand(std::move(rel->right), kValue);
        return rel;
    }

    TreePtr expand(TreePtr t, int context) {
        if (!t || depth > kMaxDepth) return t;
        struct Enter {
            int& d;
            explicit Enter(int& x) : d(x) { ++d; }
            ~Enter() { --d; }
        } enter(depth);
        std::uint8_t op = t->node.op;
        if (is_assignment(op)) return store(std::move(t), context);
        switch (op) {
            case QUEST:
                t->left = expand(std::move(t->left), kTest);
                t->right = expand(std::move(t->right), kValue);
                return t;
            case ANDAND:
            case OROR:
                t->left = expand(std::move(t->left), kTest);
                t->right = expand(std::move(t->right), kTest);
                return t;
            case COMMAOP:
                t->left = expand(std::move(t->left), kStatement);
                t->right = expand(std::move(t->right), context);
                return t;
            case STDOT:
            case STREF:
                if (expandable(t.get())) return read_field(std::move(t), context == kTest ? kTest : kValue);
                if (!field_of(ctx, t.get())) t->left = expand(std::move(t->left), kValue);
                return t;
            case EQ: case NEQ: case LT: case LE: case GT: case GE:
            case ULT: case ULE: case UGT: case UGE:
                return compare(std::move(t));
            case CBRANCH:
            case IF:
                t->left = expand(std::move(t->left), kTest);
                return t;
            default:
                t->right = expand(std::move(t->right), kValue);
                t->left = expand(std::move(t->left), kValue);
                return t;
        }
    }
};

// True when some node of the tree selects a bit-field member.
bool refers_to_field(const Context& ctx, const Tree* root) {
    std::vector<const Tree*> stack{root};
    while (!stack.empty()) {
        const Tree* t = stack.back();
        stack.pop_back();
        if (!t) continue;
        if (field_of(ctx, t)) return true;
        stack.push_back(t->left.get());
        stack.push_back(t->right.get());
    }
    return false;
}

}  // namespace

std::vector<TreePtr> split_commas(TreePtr t) {
    std::vector<TreePtr> parts;
    for (int n = 0; n < 4096 && t; ++n) {
        std::uint8_t op = t->node.op;
        if (op == COMMAOP && t->left && t->right) {
            TreePtr first = std::move(t->left);
            TreePtr rest = std::move(t->right);
            free_tree(std::move(t));
            parts.push_back(std::move(first));
            t = std::move(rest);
            continue;
        }
        Tree* l = t->left.get();
        if (l && l->node.op == COMMAOP && l->left && l->right && op != PCOMMA && !is_assignment(op)) {
            TreePtr comma = std::move(t->left);
            parts.push_back(std::move(comma->left));
            t->left = std::move(comma->right);
            free_tree(std::move(comma));
            continue;
        }
        break;
    }
    if (t) parts.push_back(std::move(t));
    return parts;
}

TreePtr expand_bitfield_tree(Context& ctx, TreePtr t, int context, bool& changed) {
    Expander e{ctx};
    t = e.expand(std::move(t), context);
    changed = e.changed;
    return t;
}

void expand_bitfields(Context& ctx, FlowGraph& g) {
    if (ctx.opt.level < 1) return;
    bool any = false;
    for (Block* b = g.entry; b && !any; b = b->next)
        for (const Stmt& s : b->stmts)
            if (s.tree && refers_to_field(ctx, s.tree.get())) {
                any = true;
                break;
            }
    if (!any) return;
    ctx.debug("\n\n\t\t\t---------- ENTERING 'expand_bitfields' -----\n");
    for (Block* b = g.entry; b; b = b->next) {
        std::vector<Stmt> out;
        for (Stmt& s : b->stmts) {
            if (s.tree) {
                bool changed = false;
                s.tree = expand_bitfield_tree(ctx, std::move(s.tree), kStatement, changed);
                if (changed) s.tree = simplify(std::move(s.tree));
            }
            if (!s.tree) {
                out.push_back(std::move(s));
                continue;
            }
            for (TreePtr& part : split_commas(std::move(s.tree))) {
                Stmt n;
                n.tree = std::move(part);
                n.line = s.line;
                n.rline = s.rline;
                out.push_back(std::move(n));
            }
            Stmt& last = out.back();
            last.text = std::move(s.text);
            last.kind = s.kind;
        }
        b->stmts = std::move(out);
    }
}

}  // namespace kv::refine
