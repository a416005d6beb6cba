/*
 * Measures, classifies, edits and compares types held as packed words: the low four bits give the
 * basic type, and each two bits above them one derivation, outermost first. The qualifier word has
 * the same layout, while dims and protos hold one entry per array and function level, so an edit
 * of the levels must keep all four in step. Sizes come from one 64-bit calculation, which
 * dereference also triggers on each shorter type. The comparison functions return 0 or a message
 * number and let error types pass, so one mistake is not reported again.
 */
#include "parse/type_ops.hpp"

#include "parse/context.hpp"
#include "parse/symbols.hpp"

namespace kv::parse {

TypeDesc StandardTypes::int_type() { return basic(T_INT); }
TypeDesc StandardTypes::void_type() { return basic(T_VOID); }
TypeDesc StandardTypes::error_type() {
    TypeDesc d;
    d.type_word = kErrorType;
    d.size_bits = 16;
    return d;
}
// No tag is set here, so a struct or union code gives size 0 and an enum 16 bits.
TypeDesc StandardTypes::basic(std::uint32_t code) {
    TypeDesc d;
    d.type_word = code;
    d.size_bits = kBasicTypes[code & 0xF].size;
    return d;
}

namespace {

// Calculates in 64 bits so that callers can detect a size beyond 32 bits. A function is measured
// as its return type. The recursion through dereference and recompute_size ends because each step
// drops a level.
std::uint64_t size64(const TypeDesc& in) {
    if (is_error(in)) return 16;
    TypeDesc d = in;
    if (top_derivation(d.type_word) == D_FUNCTION) dereference(d);
    std::uint32_t top = top_derivation(d.type_word);
    if (top == D_POINTER) return 16;
    if (top == D_ARRAY) {
        std::uint64_t n = 1;
        while (top_derivation(d.type_word) == D_ARRAY) {
            // An unknown dimension counts as 0 and makes the whole array size 0, which the callers
            // read as incomplete.
            n *= d.ndims > 0 ? d.dims[0] : 0;
            // Holding the count at 2^32 keeps further multiplications from wrapping round to a
            // small value, yet any nonzero element size still gives a total above 32 bits.
            if (n > 0xFFFFFFFFull) n = 0x100000000ull;
            dereference(d);
        }
        std::uint64_t elem = size64(d);
        std::uint32_t a = type_align(d);
        // Elements are padded to their alignment: 40 bits aligned to 16 become (40 + 15) / 16 * 16
        // = 48. Alignment 0, as for void, must skip the division.
        if (a) elem = (elem + a - 1) / a * a;
        return n * elem;
    }
    std::uint32_t b = basic_of(d.type_word);
    // The size is read from the tag each time, so a struct completed later is measured correctly
    // through types built earlier.
    if (b >= T_STRUCT && b <= T_ENUM) return d.tag ? static_cast<std::uint32_t>(d.tag->type.size_bits) : (b == T_ENUM ? 16 : 0);
    return kBasicTypes[b].size;
}

}  // namespace

// An overflow stores 0, the same as an incomplete type; only the return value tells them apart.
bool recompute_size(TypeDesc& d) {
    std::uint64_t s = size64(d);
    if (s > 0xFFFFFFFFull) {
        d.size_bits = 0;
        return false;
    }
    d.size_bits = static_cast<std::uint32_t>(s);
    return true;
}

// Peels a copy level by level, so an array behind a pointer is found too. For 16-bit int, 65,535
// elements make 1,048,560 bits and pass; 65,536 make 1,048,576 and do not.
bool has_oversized_array(const TypeDesc& in) {
    TypeDesc d = in;
    while (!is_error(d) && d.levels > 0) {
        if (top_derivation(d.type_word) == D_ARRAY && size64(d) > kMaxObjectBits) return true;
        dereference(d);
    }
    return false;
}

std::uint32_t type_size(const TypeDesc& d) {
    std::uint64_t s = size64(d);
    return s > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(s);
}

std::uint32_t type_align(const TypeDesc& d) {
    if (is_error(d)) return 0;
    // A pointer at any level decides the alignment before the basic type is looked at; otherwise
    // an array of void pointers would get 0 from void.
    for (int k = 0; k < d.levels; ++k)
        if (derivation(d.type_word, k) == D_POINTER) return 16;
    std::uint32_t b = basic_of(d.type_word);
    if (b == T_VOID) return 0;
    if (b >= T_STRUCT && b <= T_ENUM) return d.tag ? d.tag->align : 16;
    return 16;
}

// Arrays, functions and the error type give 0, so an operand has to go through decay first if it
// is to count as a pointer.
unsigned type_class(const TypeDesc& in) {
    if (is_error(in)) return 0;
    std::uint32_t top = top_derivation(in.type_word);
    if (top == D_POINTER) {
        TypeDesc p = in;
        dereference(p);
        unsigned c = TC_SCALAR | TC_POINTER;
        // A function pointer gets none of the TC_PTR bits, which keeps it out of the void pointer
        // rule in assign_check.
        if (top_derivation(p.type_word) == D_FUNCTION) return c;
        // A void pointer also carries the incomplete bit, so two void pointers satisfy the void
        // pointer test in assign_check as well.
        if (p.type_word == T_VOID) return c | TC_PTR_VOID | TC_PTR_INCOMPLETE;
        if (type_size(p) == 0) return c | TC_PTR_INCOMPLETE;
        return c | TC_PTR_OBJECT;
    }
    if (top != D_NO_LEVEL) return 0;
    switch (in.type_word) {
        case T_VOID: return TC_VOID;
        case T_STRUCT: case T_UNION: return TC_STRUCT;
        case T_FLOAT: case T_DOUBLE: case T_LDOUBLE: return TC_ARITH | TC_SCALAR;
        default: return TC_INTEGRAL | TC_ARITH | TC_SCALAR;
    }
}

// Moves the levels up two bits and puts the pointer at level 0: array of int, 0x34, becomes 0xD4.
// The level is added even when the result is false, so 13 levels can occur.
bool add_pointer(TypeDesc& d) {
    if (is_error(d)) return true;
    bool ok = d.levels < kMaxDerivations;
    d.type_word = (d.type_word & 0xF) | ((d.type_word & ~0xFu) << 2) | (D_POINTER << 4);
    d.qual_word = (d.qual_word & 0xF) | ((d.qual_word & ~0xFu) << 2);
    if (d.levels < 255) ++d.levels;
    recompute_size(d);
    return ok;
}

// Removes level 0 and, for a function or array, its protos or dims entry, so the next entry
// belongs to the next such level. 0xD4 goes back to 0x34. Basic types and the error type stay as
// they are.
void dereference(TypeDesc& d) {
    if (is_error(d) || d.levels == 0) return;
    std::uint32_t top = top_derivation(d.type_word);
    if (top == D_FUNCTION && d.protos) d.protos = d.protos->next_proto;
    if (top == D_ARRAY && d.ndims > 0) {
        for (int i = 1; i < d.ndims; ++i) d.dims[static_cast<std::size_t>(i - 1)] = d.dims[static_cast<std::size_t>(i)];
        --d.ndims;
        d.dims[d.ndims] = 0;
    }
    --d.levels;
    d.type_word = (d.type_word & 0xF) | ((d.type_word >> 6) << 4);
    d.qual_word = (d.qual_word & 0xF) | ((d.qual_word >> 6) << 4);
    recompute_size(d);
}

void decay(TypeDesc& d) {
    if (is_function(d)) {
        add_pointer(d);
    } else if (is_array(d)) {
        // The array level turns into a pointer in place, so the level count stays and only its
        // dimension goes: int[3][4] becomes a pointer to int[4].
        d.type_word = (d.type_word & ~0x30u) | (D_POINTER << 4);
        if (d.ndims > 0) {
            for (int i = 1; i < d.ndims; ++i) d.dims[static_cast<std::size_t>(i - 1)] = d.dims[static_cast<std::size_t>(i)];
            --d.ndims;
            d.dims[d.ndims] = 0;
        }
        recompute_size(d);
    }
}

// Qualifies the outermost level that is neither array nor function, because a qualified array
// means qualified elements. For an array of pointers, 0x74, that is level 1, shift 6; with no such
// level, shift 0 reaches the basic type. The bits are set even when 0 is returned.
int qualify(TypeDesc& d, unsigned q) {
    if (is_error(d)) return 1;
    bool passed_function = false;
    int shift = 0;
    for (int k = 0; k < d.levels; ++k) {
        std::uint32_t c = derivation(d.type_word, k);
        if (c == D_ARRAY) continue;
        if (c == D_FUNCTION) {
            passed_function = true;
            continue;
        }
        shift = 4 + 2 * k;
        break;
    }
    std::uint32_t bits = (q & 3u) << shift;
    int ok = (d.qual_word & bits) || passed_function ? 0 : 1;
    d.qual_word |= bits;
    return ok;
}

// Works from the innermost level outwards, so nested arrays pass the element's qualifiers on:
// const int[2][3] turns 0x01 into 0x51. The result is only returned; d is unchanged.
std::uint32_t array_quals(const TypeDesc& d) {
    std::uint32_t q = d.qual_word;
    std::uint32_t inner = q & 3;
    for (int k = d.levels - 1; k >= 0; --k) {
        int sh = 4 + 2 * k;
        if (derivation(d.type_word, k) == D_ARRAY) q = (q & ~(3u << sh)) | (inner << sh);
        inner = (q >> sh) & 3;
    }
    return q;
}

namespace {

// Looks into struct and union members held directly, not through pointers. The depth limit ends
// circular tag chains, with the answer false.
bool const_member(const ParserSymbol* tag, int depth) {
    if (!tag || depth > 32) return false;
    for (const ParserSymbol* m = tag->members; m; m = m->next) {
        if (top_quals(m->type) & 1) return true;
        std::uint32_t b = m->type.type_word;
        if ((b == T_STRUCT || b == T_UNION) && m->type.tag != tag && const_member(m->type.tag, depth + 1)) return true;
    }
    return false;
}

const ParserSymbol* first_of_alias(const ParserSymbol* t) {
    return t->alias && t->alias->first ? t->alias->first : t;
}

}  // namespace

bool is_const_object(const TypeDesc& d) {
    if (top_quals(d) & 1) return true;
    if (d.type_word == T_STRUCT || d.type_word == T_UNION) return const_member(d.tag, 0);
    return false;
}

// Without program_mode only the identical symbol matches. With it, a copy matches a tag of size 0,
// a placeholder matches any tag, and others match when their alias groups share the same first
// symbol. The size tests come before the tag concerned is replaced by its first alias.
bool same_tag(const Options& o, const ParserSymbol* a, const ParserSymbol* b) {
    if (a == b) return true;
    if (!o.program_mode || !a || !b) return false;
    if ((a->flags & SF_COPY) && b->type.size_bits == 0) return true;
    b = first_of_alias(b);
    if ((b->flags & SF_COPY) && a->type.size_bits == 0) return true;
    a = first_of_alias(a);
    if ((a->flags & SF_PLACEHOLDER) || (b->flags & SF_PLACEHOLDER)) return true;
    return a == b;
}

namespace {

std::uint32_t normalise_basic(std::uint32_t t) {
    std::uint32_t b = basic_of(t);
    if (b == T_SCHAR) b = T_CHAR;
    else if (b >= T_UCHAR && b <= T_ULONG) b -= 10;
    return (t & ~0xFu) | b;
}

bool differs_from_promotion(const Options& o, const ParserSymbol* p) {
    const TypeDesc& t = p->type;
    if (t.type_word >= 16) return false;
    return arg_promote(o, t.type_word, t.size_bits) != t.type_word;
}

int count_params(const ParserSymbol* p) {
    int n = 0;
    for (; p; p = p->next) ++n;
    return n;
}

}  // namespace

// Compares the whole type words first, then tags, then dimensions and parameter lists level by
// level, and qualifiers last, so the first difference in that order picks the message.
int compatible(const Options& o, const TypeDesc& a_in, const TypeDesc& b_in, int mode) {
    TypeDesc a = a_in, b = b_in;
    if (a.type_word == T_ENUM) a = StandardTypes::int_type();
    if (b.type_word == T_ENUM) b = StandardTypes::int_type();
    if (is_error(a) || is_error(b)) return 0;
    std::uint32_t ta = a.type_word, tb = b.type_word;
    if (o.relaxed_pointers && top_derivation(ta) == D_POINTER && top_derivation(tb) == D_POINTER) {
        ta = normalise_basic(ta);
        tb = normalise_basic(tb);
    }
    // Past this test both types have the same levels, which lets the loop below follow a alone.
    if (ta != tb) return 88;
    std::uint32_t bt = basic_of(ta);
    if (bt == T_STRUCT || bt == T_UNION || (bt == T_ENUM && ta >= 16))
        if (!same_tag(o, a.tag, b.tag)) return 88;
    int da = 0, db = 0;
    const ParserSymbol* pa = a.protos;
    const ParserSymbol* pb = b.protos;
    for (int k = 0; k < a.levels && k < kMaxDerivations + 1; ++k) {
        std::uint32_t c = derivation(ta, k);
        if (c == D_ARRAY) {
            std::uint32_t x = da < a.ndims ? a.dims[static_cast<std::size_t>(da)] : 0;
            std::uint32_t y = db < b.ndims ? b.dims[static_cast<std::size_t>(db)] : 0;
            // A dimension of 0 is unknown and agrees with any other.
            if (x && y && x != y) return 89;
            ++da;
            ++db;
        } else if (c == D_FUNCTION) {
            const ParserSymbol* la = pa ? pa->members : nullptr;
            const ParserSymbol* lb = pb ? pb->members : nullptr;
            bool ea = pa && (pa->flags & SF_ELLIPSIS);
            bool eb = pb && (pb->flags & SF_ELLIPSIS);
            if (la && lb) {
                // Types can share one parameter list, as composite arranges, and then need no
                // comparison.
                if (la != lb) {
                    if (ea != eb) return 90;
                    if (count_params(la) != count_params(lb)) return 90;
                    for (; la && lb; la = la->next, lb = lb->next)
                        if (compatible(o, la->type, lb->type, 0)) return 90;
                }
            } else if ((la || lb) && !o.relaxed_prototypes) {
                const ParserSymbol* l = la ? la : lb;
                if (la ? ea : eb) return 90;
                for (; l; l = l->next)
                    if (differs_from_promotion(o, l)) return 90;
            }
            if (pa) pa = pa->next_proto;
            if (pb) pb = pb->next_proto;
        }
    }
    return quals_agree(o, a, b, mode);
}

int quals_agree(const Options& o, const TypeDesc& a, const TypeDesc& b, int mode) {
    if (is_error(a) || is_error(b)) return 0;
    // Only a redeclaration compares the qualifiers of the type as a whole:
    // the operands of an assignment or an operator are values, whose own
    // qualifiers are gone.
    if (mode == 0 && top_quals(a) != top_quals(b)) return 91;
    if (a.type_word < 16) return 0;
    bool first_pointer = true;
    bool skip_first = mode == 2;
    // Changed only after the test of the whole type above, which mode 2 therefore passes by.
    if (mode == 2) mode = 0;
    for (int k = 0; k < a.levels; ++k) {
        std::uint32_t c = derivation(a.type_word, k);
        // Picks the qualifiers of what level k leads to: the next level, or the basic type's low
        // bits after the last one.
        int sh = (k + 1 < a.levels) ? 4 + 2 * (k + 1) : 0;
        unsigned qa = (a.qual_word >> sh) & 3, qb = (b.qual_word >> sh) & 3;
        if (k == 0 && skip_first) {
            first_pointer = false;
            continue;
        }
        if (c == D_POINTER) {
            if (o.relaxed_pointers) continue;
            if (mode == 1 && first_pointer) {
                // The target may add but not drop: char * to const char * gives 0 & ~1 = 0, the
                // reverse 1 & ~0 = 1 and message 91.
                if ((qa & ~qb) != 0) return 91;
            } else if (qa != qb) {
                return 91;
            }
            first_pointer = false;
            // Deeper levels must match exactly, so char ** to const char ** gives 91.
            mode = 0;
        } else if (qa != qb) {
            return 91;
        }
    }
    return 0;
}

namespace {

// The qualifiers of what a pointer type points to; an array pointed to
// carries those of its elements.
unsigned pointee_quals(const TypeDesc& t) {
    // For a pointer to const int[3], level 1 is an array and the levels end there, so the low bits
    // are read.
    int j = 1;
    while (j < t.levels && derivation(t.type_word, j) == D_ARRAY) ++j;
    return j < t.levels ? (t.qual_word >> (4 + 2 * j)) & 3 : t.qual_word & 3;
}

}  // namespace

// Tries arithmetic operands, then null and void pointers, then other pointers, whose mismatch
// gives 124, and last structs. What fits none of these, such as a nonzero integer given to a
// pointer, ends in 111.
int assign_check(const Options& o, const TypeDesc& node, bool null_pointer, const TypeDesc& target) {
    if (is_error(node) || is_error(target)) return 0;
    unsigned l = type_class(node), r = type_class(target);
    if ((l & TC_ARITH) && (r & TC_ARITH)) return 0;
    if (r & TC_POINTER) {
        bool to_void = ((l & (TC_PTR_OBJECT | TC_PTR_INCOMPLETE)) && (r & TC_PTR_VOID)) ||
                       ((r & (TC_PTR_OBJECT | TC_PTR_INCOMPLETE)) && (l & TC_PTR_VOID));
        if (null_pointer && quals_agree(o, node, target, 1) == 0) return 0;
        // To or from a void pointer only the pointed-to qualifiers count,
        // whatever the other side points to (a pointer to an array too).
        if (to_void && (o.relaxed_pointers || (pointee_quals(node) & ~pointee_quals(target)) == 0))
            return 0;
    }
    if ((l & TC_POINTER) && (r & TC_POINTER)) return compatible(o, node, target, 1) ? 124 : 0;
    if (!(l & TC_STRUCT) || !(r & TC_STRUCT)) return 111;
    if (node.type_word != target.type_word || !same_tag(o, node.tag, target.tag)) return 111;
    return 0;
}

// Merges what from knows into the other type, which should already have been found compatible.
// Parameter lists are changed in the symbols themselves, so other types that point to them see the
// merge.
void composite(const Options& o, const TypeDesc& from, TypeDesc& into) {
    if (from.tag && into.tag && from.tag != into.tag &&
        ((into.tag->type.size_bits == 0 && from.tag->type.size_bits != 0) || (into.tag->flags & SF_COPY)))
        into.tag = from.tag;
    int d = 0;
    ParserSymbol* pi = into.protos;
    const ParserSymbol* pf = from.protos;
    for (int k = 0; k < into.levels; ++k) {
        std::uint32_t c = derivation(into.type_word, k);
        if (c == D_ARRAY) {
            if (d < into.ndims && d < from.ndims && into.dims[static_cast<std::size_t>(d)] == 0)
                into.dims[static_cast<std::size_t>(d)] = from.dims[static_cast<std::size_t>(d)];
            ++d;
        } else if (c == D_FUNCTION) {
            if (pi && pf) {
                if (!pi->members) {
                    pi->members = pf->members;
                    // The ellipsis flag sits on the prototype, not in the list, so it has to come
                    // along.
                    pi->flags |= pf->flags & SF_ELLIPSIS;
                } else if (pf->members && pi->members != pf->members) {
                    ParserSymbol* a = pi->members;
                    const ParserSymbol* b = pf->members;
                    for (; a && b; a = a->next, b = b->next) composite(o, b->type, a->type);
                }
            }
            if (pi) pi = pi->next_proto;
            if (pf) pf = pf->next_proto;
        }
    }
    // int[] that has just received dimension 5 goes from size 0 to 80 bits here.
    if (into.size_bits == 0) recompute_size(into);
    if (into.size_bits == 0) into.size_bits = from.size_bits;
}

std::uint32_t int_promote(const Options& o, std::uint32_t code, std::uint32_t bits) {
    if (code >= 16) return code;
    switch (code) {
        case T_SCHAR: case T_CHAR: case T_SHORT: case T_INT: case T_ENUM: return T_INT;
        case T_UCHAR: case T_USHORT: case T_UNSIGNED:
            // A full 16-bit unsigned value may not fit int. A narrower one, say 5 bits wide, does,
            // and becomes int unless kr_mode keeps it unsigned.
            if (bits == 16) return T_UNSIGNED;
            return o.kr_mode ? T_UNSIGNED : T_INT;
        default: return code;
    }
}

std::uint32_t arg_promote(const Options& o, std::uint32_t code, std::uint32_t bits) {
    if (code == T_FLOAT) code = T_DOUBLE;
    return int_promote(o, code, bits);
}

// The tests run from the highest type down and the first hit wins, so their order is the ranking.
Arith usual_arithmetic(const Options& o, std::uint32_t a, std::uint32_t abits, std::uint32_t b, std::uint32_t bbits) {
    a = int_promote(o, a, abits);
    b = int_promote(o, b, bbits);
    auto either = [&](std::uint32_t c) { return a == c || b == c; };
    if (either(T_LDOUBLE)) return {T_LDOUBLE, 32};
    if (either(T_DOUBLE)) return {T_DOUBLE, 32};
    if (either(T_FLOAT)) return {T_FLOAT, 32};
    if (either(T_ULONG)) return {T_ULONG, 32};
    // Must precede the plain long test, which would hide the kr_mode result. A 32-bit long holds
    // every 16-bit unsigned value, hence long otherwise.
    if ((a == T_LONG && b == T_UNSIGNED) || (a == T_UNSIGNED && b == T_LONG)) return {o.kr_mode ? T_ULONG : T_LONG, 32};
    if (either(T_LONG)) return {T_LONG, 32};
    if (either(T_UNSIGNED)) return {T_UNSIGNED, 16};
    return {T_INT, 16};
}

// Adds at the inner end, where add_pointer adds at the outer: for int *a[3] the array gives 0x34,
// then the pointer 1 << 6 gives 0x74. The size, dims and protos are not touched, so the caller has
// to bring them up to date.
int add_derivation(TypeDesc& d, std::uint32_t code, unsigned quals) {
    if (is_error(d)) return 0;
    if (d.levels >= kMaxDerivations) {
        d = StandardTypes::error_type();
        return 12;
    }
    if (d.levels > 0) {
        std::uint32_t outside = derivation(d.type_word, d.levels - 1);
        // Refuses a function returning an array or a function, and an array of functions; a
        // function is allowed first or directly under a pointer.
        if ((code == D_ARRAY && outside == D_FUNCTION) || (code == D_FUNCTION && outside != D_POINTER)) {
            d = StandardTypes::error_type();
            return 77;
        }
    }
    int sh = 4 + 2 * d.levels;
    d.type_word |= code << sh;
    d.qual_word |= (quals & 3u) << sh;
    ++d.levels;
    return 0;
}

}  // namespace kv::parse
