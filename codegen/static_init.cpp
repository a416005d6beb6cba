// Static initialisation output. A const object becomes labelled data in
// ".const"; any other object gets records in ".cinit" (a word count, the
// destination address, the data) that the start-up code or the loader copies
// into its ".bss" place. The element trees are walked against the object's
// type: arrays element by element, structures member by member (the members
// follow their tag in the symbol table), unions by their first member; gaps
// become zero fields and space, and a gap of 100 words or more in ".cinit"
// data ends the record and opens a new one at the next element.
#include "codegen/static_init.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "codegen/core.hpp"
#include "codegen/data_layout.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/opcode_table.hpp"
#include "parse/icode/records.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

constexpr long kUnsizedCount = 0x7FFFFFFF;
constexpr long kRecordGapWords = 100;
// No object reaches past the 64K words of data memory: the walk ends there.
constexpr long kMaxObjectBits = 65536L * 16;
// Structures and arrays nest no deeper in any C program; a structure that
// contains itself (never written by the parser) stops here.
constexpr std::size_t kMaxNesting = 1000;

std::uint32_t first_derivation(std::uint32_t type) { return (type >> 4) & 3u; }
std::uint32_t strip_derivation(std::uint32_t word) { return (word & kBasicMask) | ((word >> 6) << 4); }

// The type of one thing to initialize: the variable, a member or an element.
struct View {
    std::uint32_t type = 0;
    const std::vector<std::uint32_t>* dims = nullptr;
    std::size_t dim_at = 0;       // dims[dim_at] is the outermost array level left
    const GenSymbol* tag = nullptr;
    int storage_class = 0;        // C_FIELD for a bit-field
    long field_bits = 0;
};

View view_of(const GenSymbol& s) {
    View v;
    v.type = s.type;
    v.dims = &s.dims;
    v.tag = s.tag;
    v.storage_class = s.storage_class;
    v.field_bits = s.size;
    return v;
}

bool is_aggregate_type(std::uint32_t type) {
    return type <= kBasicMask && (basic_type(type) == T_STRUCT || basic_type(type) == T_UNION);
}

// The symbols that follow a tag in its table: its members up to the end of
// the structure, and the size that end gives.
struct Members {
    std::vector<const GenSymbol*> list;
    long end_bits = 0;
};

Members members_of(const EmitContext& ctx, const GenSymbol* tag) {
    Members m;
    if (!tag) return m;
    m.end_bits = tag->size;
    const std::vector<std::unique_ptr<GenSymbol>>* table = nullptr;
    if (tag->index < ctx.globals.size() && ctx.globals[tag->index].get() == tag)
        table = &ctx.globals;
    else if (tag->index < ctx.locals.size() && ctx.locals[tag->index].get() == tag)
        table = &ctx.locals;
    if (!table) return m;
    for (std::size_t i = tag->index + 1; i < table->size(); ++i) {
        const GenSymbol* s = (*table)[i].get();
        if (s->storage_class == C_EOS) {
            if (s->size > 0) m.end_bits = s->size;
            break;
        }
        if (s->storage_class != C_MOS && s->storage_class != C_MOU && s->storage_class != C_FIELD) break;
        m.list.push_back(s);
    }
    return m;
}

struct Element {
    long bit = 0;         // from the object's start
    long bits = 0;
    bool member = false;  // inside a structure or union
    bool ok = true;       // false: no size could be given ("illegal init size")
};

// Walks the scalar elements of an object in initialization order.
class ElementWalk {
public:
    ElementWalk(EmitContext& ctx, const GenSymbol& sym) : ctx_(ctx) { descend(view_of(sym), 0, false); }

    // The next scalar element, or false when none is left.
    bool next(Element& e) {
        if (pending_) {
            pending_ = false;
            e = scalar_;
            return true;
        }
        while (!stack_.empty()) {
            Level& top = stack_.back();
            if (top.index >= top.count) {
                stack_.pop_back();
                continue;
            }
            long i = top.index++;
            if (top.base > kMaxObjectBits || (top.is_array && top.base + i * top.stride > kMaxObjectBits)) {
                stack_.clear();
                return false;
            }
            if (top.is_array) {
                View v = top.element;
                if (descend(v, top.base + i * top.stride, top.member)) {
                    pending_ = false;
                    e = scalar_;
                    return true;
                }
            } else {
                const GenSymbol* m = top.members.list[static_cast<std::size_t>(i)];
                if (descend(view_of(*m), top.base + m->offset, true)) {
                    pending_ = false;
                    e = scalar_;
                    return true;
                }
            }
        }
        return false;
    }

    // Passes over n elements; an array of scalars is passed in one step.
    void skip(long n) {
        Element e;
        while (n > 0) {
            if (pending_) {
                pending_ = false;
                --n;
                continue;
            }
            if (stack_.empty()) return;
            Level& top = stack_.back();
            if (top.is_array && top.scalar_elements && top.index < top.count) {
                long left = top.count - top.index;
                long step = n < left ? n : left;
                top.index += step;
                n -= step;
                continue;
            }
            if (!next(e)) return;
            --n;
        }
    }

private:
    struct Level {
        bool is_array = false;
        bool member = false;
        bool scalar_elements = false;
        long count = 0, index = 0, base = 0, stride = 0;
        View element;
        Members members;
    };

    // Size in bits of one object of type v (arrays included).
    long size_bits(const View& v) {
        if (first_derivation(v.type) == D_ARY) {
            View e = v;
            long n = 1;
            while (first_derivation(e.type) == D_ARY) {
                long d = (e.dims && e.dim_at < e.dims->size()) ? static_cast<long>((*e.dims)[e.dim_at]) : 0;
                n = n * d;
                if (n > kUnsizedCount) n = kUnsizedCount;
                e.type = strip_derivation(e.type);
                ++e.dim_at;
            }
            long each = size_bits(e);
            if (n > kMaxObjectBits || each > kMaxObjectBits) return kMaxObjectBits + 1;
            return n * each;
        }
        if (is_aggregate_type(v.type)) return v.tag ? std::min(v.tag->size, kMaxObjectBits + 1) : 0;
        return element_bits(v);
    }

    long element_bits(const View& v) {
        if (v.type > kBasicMask) return 16;  // a pointer (arrays are walked)
        if (v.storage_class == C_FIELD) return v.field_bits;
        switch (basic_type(v.type)) {
            case T_SCHAR: case T_CHAR: case T_SHORT: case T_INT:
            case T_UCHAR: case T_USHORT: case T_UINT: return 16;
            case T_LONG: case T_ULONG: case T_FLOAT: case T_DOUBLE: case T_LDOUBLE: return 32;
            case T_ENUM: return v.tag ? v.tag->size : 16;
            default: return -1;
        }
    }

    // Pushes the levels of v at bit `base`; true when v is itself a scalar
    // (then held in scalar_).
    bool descend(View v, long base, bool member) {
        if (stack_.size() >= kMaxNesting) invalid_icode(ctx_);
        if (first_derivation(v.type) == D_ARY) {
            Level l;
            l.is_array = true;
            l.member = member;
            l.base = base;
            long n = 1;
            bool unsized = false;
            while (first_derivation(v.type) == D_ARY) {
                long d = (v.dims && v.dim_at < v.dims->size()) ? static_cast<long>((*v.dims)[v.dim_at]) : 0;
                if (d == 0) unsized = true;
                n = n * d;
                if (n > kUnsizedCount) n = kUnsizedCount;
                v.type = strip_derivation(v.type);
                ++v.dim_at;
            }
            l.count = unsized ? kUnsizedCount : n;
            l.element = v;
            l.stride = size_bits(v);
            l.scalar_elements = !is_aggregate_type(v.type);
            if (l.stride <= 0 && !l.scalar_elements) l.count = 0;  // no members to walk
            stack_.push_back(std::move(l));
            return false;
        }
        if (is_aggregate_type(v.type)) {
            Level l;
            l.member = true;
            l.base = base;
            l.members = members_of(ctx_, v.tag);
            l.count = static_cast<long>(l.members.list.size());
            if (basic_type(v.type) == T_UNION && l.count > 1) l.count = 1;
            stack_.push_back(std::move(l));
            return false;
        }
        scalar_.bit = base;
        scalar_.member = member;
        scalar_.bits = element_bits(v);
        scalar_.ok = scalar_.bits > 0;
        pending_ = true;
        return true;
    }

    EmitContext& ctx_;
    std::vector<Level> stack_;
    Element scalar_;
    bool pending_ = false;
};

// A tree reduced to one value.
struct Leaf {
    int op = 0;           // SCON, ICON, FCON, op::VARADDR, SKIP; 0: nothing to write
    long value = 0;       // ICON value, SKIP count
    long offset = 0;      // op::VARADDR, SCON word offset
    std::string text;     // SCON bytes, FCON text
    std::string name;     // op::VARADDR symbol
};

// Integer constant arithmetic that the parser may leave in an initializer.
bool fold_constant(const Tree* t, long& out) {
    switch (t->node.op) {
        case ICON:
            out = static_cast<std::int32_t>(t->node.value);
            return true;
        case UMINUS: {
            long a;
            if (!t->left || !fold_constant(t->left.get(), a)) return false;
            out = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
            return true;
        }
        case SCONV: case PCONV:
            return t->left && fold_constant(t->left.get(), out);
        default:
            return false;
    }
}

Leaf init_walk(EmitContext& ctx, const Tree* t) {
    long delta = 0;
    for (;;) {
        Leaf leaf;
        switch (t->node.op) {
            case NAME: {
                GenSymbol* s = resolve_symbol(ctx, t->node.level, t->node.index);
                if (!s) invalid_icode(ctx);
                leaf.op = op::VARADDR;
                leaf.name = s->name;
                leaf.offset = delta;
                return leaf;
            }
            case SCON:
                leaf.op = SCON;
                leaf.text = t->node.text;
                leaf.offset = delta;
                return leaf;
            case ICON:
                leaf.op = ICON;
                leaf.value = static_cast<std::int32_t>(static_cast<std::uint32_t>(
                    static_cast<std::int32_t>(t->node.value) + delta));
                return leaf;
            case FCON:
                leaf.op = FCON;
                leaf.text = normalize_float_text(t->node.text);
                return leaf;
            case SKIP:
                leaf.op = SKIP;
                leaf.value = static_cast<long>(t->node.value);
                return leaf;
            case UMINUS: {
                long v;
                if (fold_constant(t, v)) {
                    leaf.op = ICON;
                    leaf.value = v + delta;
                    return leaf;
                }
                break;
            }
            case UMULT: case UAND: case SCONV: case PCONV:
                if (!t->left) break;
                t = t->left.get();
                continue;
            case STDOT: case STREF: {
                // The member (a NAME on the right) adds its word offset.
                if (!t->left || !t->right || t->right->node.op != NAME) break;
                GenSymbol* m = resolve_symbol(ctx, t->right->node.level, t->right->node.index);
                if (!m) invalid_icode(ctx);
                delta += (m->offset + static_cast<std::int32_t>(t->node.value) * 16L) / 16;
                t = t->left.get();
                continue;
            }
            case PLUS: case MINUS: {
                long c;
                if (t->right && t->left && fold_constant(t->right.get(), c)) {
                    delta += t->node.op == PLUS ? c : -c;
                    t = t->left.get();
                    continue;
                }
                if (t->node.op == PLUS && t->left && t->right && fold_constant(t->left.get(), c)) {
                    delta += c;
                    t = t->right.get();
                    continue;
                }
                break;
            }
            default:
                break;
        }
        compiler_error(ctx, "unexpected op " + std::string(opcode_name(t->node.op)) + " in init_walk");
        return Leaf{};
    }
}

struct InitWriter {
    EmitContext& ctx;
    GenSymbol& sym;
    bool is_const = false;
    bool single = false;  // the object is one value, not an array or structure
    long start = 0;  // bits: the current record's start
    long end = 0;    // bits: the end of the data written

    // Pads from the end of the data to `at`; false when a new record is
    // needed first.
    bool fill_gap(long at) {
        if (at <= end) return true;
        if (end / 16 == at / 16) {
            write_tagged(ctx, strf("C\t.field\t0,%ld\n", at - end));
            end = at;
            return true;
        }
        long from = (end + 15) / 16;
        long words = at / 16 - from;
        if (words == 0) {
            write_tagged(ctx, "C\t.even\n");
        } else if (words >= kRecordGapWords && !is_const) {
            return false;
        } else {
            write_tagged(ctx, strf("C\t.space\t%ld\n", words * 16));
        }
        if (at % 16 != 0) write_tagged(ctx, strf("C\t.field\t0,%ld\n", at % 16));
        end = at;
        return true;
    }

    // The page-blocking forms (.blong, .bfloat skip a word rather than
    // cross a page) only for a const object that is a single value: inside
    // an array or structure a skipped word would move every later element
    // away from the place its index gives it.
    // Without the layout there is no place computed for the label to
    // follow, so nothing may skip a word under it: .long and .float (the
    // accesses then load DP for each word anyway).
    bool blocked_form() const { return is_const && single && !ctx.opt.no_layout; }

    void write_value(const Leaf& leaf, const Element& e) {
        switch (leaf.op) {
            case SCON: {
                int n = string_pool_index(ctx, leaf.text);
                std::string line = strf("C\t.word\tSL%d", n);
                if (leaf.offset != 0) line += strf("+%ld", leaf.offset);
                write_tagged(ctx, line + "\n");
                break;
            }
            case ICON:
                if (e.bits == 16) {
                    write_tagged(ctx, strf("C\t.word\t%ld\n", leaf.value));
                } else if (e.bits == 32) {
                    write_tagged(ctx, strf("C\t%s\t%ld\n", blocked_form() ? ".blong" : ".long", leaf.value));
                } else {
                    unsigned long mask = e.bits >= 32 ? 0xFFFFFFFFul : ((1ul << e.bits) - 1);
                    write_tagged(ctx, strf("C\t.field\t%ld,%d\n",
                                           static_cast<long>(static_cast<unsigned long>(leaf.value) & mask),
                                           static_cast<int>(e.bits)));
                }
                break;
            case FCON:
                write_tagged(ctx, strf("C\t%s\t%s\n", blocked_form() ? ".bfloat" : ".float", leaf.text.c_str()));
                break;
            case op::VARADDR:
                write_tagged(ctx, strf("C\t.word\t%s+%d\n", leaf.name.c_str(), static_cast<int>(leaf.offset)));
                break;
            default:
                break;
        }
    }
};

}  // namespace

void resume_function_section(EmitContext& ctx) {
    if (!ctx.fn.symbol || ctx.depth == 0) return;
    if (!ctx.fn.symbol->section.empty()) {
        write_tagged(ctx, "C\t.sect\t" + ctx.fn.symbol->section + "\n");
        ctx.text_current = false;
        ctx.data_state.section = DataSection::Other;
    } else {
        write_tagged(ctx, "C\t.text\n");
        ctx.text_current = true;
        ctx.data_state.section = DataSection::Text;
    }
}

bool write_initializer(EmitContext& ctx, GenSymbol& sym) {
    DataState& d = ctx.data_state;
    InitWriter w{ctx, sym};
    w.is_const = is_const_object(sym.type, sym.qual);
    if (ctx.text_current) d.section = DataSection::Text;
    if (w.is_const) {
        if (d.section != DataSection::Const) write_tagged(ctx, "\nC\t.sect\t\".const\"\n");
        if (!d.sblock_written && !ctx.opt.no_layout) {
            write_tagged(ctx, "C\t.sblock\t\".const\"\n");
            d.sblock_written = true;
        }
        d.section = DataSection::Const;
    } else {
        if (d.section != DataSection::Cinit) write_tagged(ctx, "\nC\t.sect\t\".cinit\"\n");
        d.section = DataSection::Cinit;
    }
    ctx.text_current = false;

    bool single = first_derivation(sym.type) != D_ARY && !is_aggregate_type(sym.type);
    w.single = single;
    int record = 0;
    if (w.is_const) {
        // A 32-bit value the layout moved off a page's last word: the word
        // is filled here, before the label, or .blong would skip it after
        // the label and the label would name the empty word.
        auto placed = d.placed.find(sym.name);
        if (single && !ctx.opt.no_layout && placed != d.placed.end() && placed->second.pad)
            write_tagged(ctx, "C\t.space\t16\n");
        write_tagged(ctx, "C" + sym.name + ":\n");
    } else if (single) {
        write_tagged(ctx, strf("C\t.word\t%ld,%s\n", (sym.size + 15) / 16, sym.name.c_str()));
    } else {
        record = ++d.is_count;
        write_tagged(ctx, strf("C\t.word\tIS%d,%s\n", record, sym.name.c_str()));
    }

    ElementWalk walk(ctx, sym);
    long index = 0;
    std::unique_ptr<Tree> endinit;
    try {
        for (;;) {
            std::unique_ptr<Tree> t = decode_tree(*ctx.in);
            if (t->node.op == ENDINIT) {
                endinit = std::move(t);
                break;
            }
            if (t->node.op == SKIP) {
                walk.skip(static_cast<long>(t->node.value));
                index += static_cast<long>(t->node.value);
                continue;
            }
            Element e;
            bool have = walk.next(e);
            if (have && !e.ok) {
                compiler_error(ctx, "illegal init size");
                have = false;
            }
            if (!have) {
                // More values than the object holds: read past them.
                ++index;
                continue;
            }
            while (!w.fill_gap(e.bit)) {
                write_tagged(ctx, strf("CIS%d\t.set\t%ld\n", record, (w.end - w.start + 15) / 16));
                record = ++d.is_count;
                write_tagged(ctx, strf("C\t.word\tIS%d,%s+%ld\n", record, sym.name.c_str(), e.bit / 16));
                w.start = w.end = e.bit / 16 * 16;
            }
            Leaf leaf = init_walk(ctx, t.get());
            if (ctx.opt.trace)
                std::printf("INITING %s[%ld] @ %ld : %d\n", sym.name.c_str(), index, e.bit, static_cast<int>(e.bits));
            w.write_value(leaf, e);
            if (leaf.op != 0) w.end = e.bit + e.bits;
            ++index;
        }
    } catch (const FormatError&) {
        invalid_icode(ctx);
    }
    if (!w.is_const && !single) write_tagged(ctx, strf("CIS%d\t.set\t%ld\n", record, (w.end - w.start + 15) / 16));
    sym.size = static_cast<long>(endinit->node.value);
    sym.dims = endinit->node.dims;
    if (w.is_const && w.end < sym.size) write_tagged(ctx, strf("C\t.space\t%ld\n", sym.size - w.end));
    resume_function_section(ctx);
    return w.is_const;
}

int string_pool_index(EmitContext& ctx, const std::string& bytes) {
    auto& pool = ctx.data_state.strings;
    for (std::size_t i = 0; i < pool.size(); ++i)
        if (pool[i] == bytes) return static_cast<int>(i);
    pool.push_back(bytes);
    return static_cast<int>(pool.size() - 1);
}

std::string string_bytes_text(const std::string& bytes) {
    std::string out = "\t.byte\t";
    int c = 0;
    std::size_t i = 0;
    auto printable = [](unsigned char b) { return b >= 32 && b <= 126 && b != '"'; };
    while (i < bytes.size()) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (!printable(b)) {
            out += std::to_string(b);
            c += 2;
            ++i;
        } else {
            bool run = c + 2 < 60;
            out += '"';
            out += static_cast<char>(b);
            c += 3;
            ++i;
            while (run && i < bytes.size() && printable(static_cast<unsigned char>(bytes[i])) && c < 60) {
                out += bytes[i++];
                c += 1;
            }
            out += '"';
        }
        if (i >= bytes.size()) break;
        c += 1;
        if (c < 60) {
            out += ',';
        } else {
            out += "\n\t.byte\t";
            c = 0;
        }
    }
    return out + "\n";
}

void write_string_pool(EmitContext& ctx) {
    const auto& pool = ctx.data_state.strings;
    if (pool.empty()) return;
    const std::string stars(54, '*');
    write_output(ctx, stars + "\n* DEFINE STRING CONSTANTS                            *\n" + stars + "\n");
    write_output(ctx, "\t.sect\t\".const\"\n");
    for (std::size_t i = 0; i < pool.size(); ++i)
        write_output(ctx, strf("SL%d:", static_cast<int>(i)) + string_bytes_text(pool[i]));
}

std::string normalize_float_text(std::string_view text) {
    std::size_t i = 0;
    std::string sign;
    if (i < text.size() && text[i] == '+') ++i;
    else if (i < text.size() && text[i] == '-') {
        sign = "-";
        ++i;
    }
    std::string digits;
    long point = -1;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            if (point < 0) point = static_cast<long>(digits.size());
        } else if (text[i] >= '0' && text[i] <= '9') {
            digits += text[i];
        }
    }
    if (point < 0) point = static_cast<long>(digits.size());
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return "0.";
    long exponent = point - static_cast<long>(first) - 1;
    if (i < text.size()) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        long e = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (e < 100000) e = e * 10 + (text[i] - '0');
        exponent += negative ? -e : e;
    }
    std::string rest = digits.substr(first + 1);
    while (!rest.empty() && rest.back() == '0') rest.pop_back();
    std::string out = sign + digits[first] + "." + rest;
    if (exponent != 0) out += strf("e%ld", exponent);
    // Below the smallest normal single the target holds 0 (the assembler
    // refuses such a constant as an underflow).
    if (exponent < -30 && single_value(std::strtod(out.c_str(), nullptr)) == 0.0) return "0.";
    return out;
}

double single_value(double v) {
    // The assembler rounds to 24 bits (half up) at the value's own exponent
    // and has no denormals: what rounds below 2^-126 is 0.
    double least = std::ldexp(1.0, -126);
    if (std::fabs(v) < least - std::ldexp(1.0, -151)) return 0.0;
    if (std::fabs(v) < least) return std::copysign(least, v);
    return v;
}

}  // namespace kv::codegen
