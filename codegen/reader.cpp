// The icode reader of kvemit: one record a call for the driver, symbol
// records turned into GenSymbols, statement trees into GenNodes. The file's
// layout is read through the shared icode library; anything it refuses, and
// references to symbols that do not exist, make the file invalid.
#include <cstdio>

#include "codegen/core.hpp"
#include "codegen/static_init.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/opcode_table.hpp"
#include "parse/icode/records.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

// Texts of the icode (names, assembly and comment text, file names, section
// names) are kept whole: the output has no fixed line length.

// The byte where the next record starts, without taking it (block filler
// moves on to the next block first).
std::uint8_t peek_kind(EmitContext& ctx) {
    const auto& data = ctx.icode_bytes;
    // Only a copy of the reader's offset moves, so the record is still there for next_start() to
    // take. Filler in the middle of block 2 sends the copy to the first byte of block 3, and that
    // byte may be filler again.
    std::size_t pos = ctx.in->offset();
    while (pos < data.size() && data[pos] == kBlockFiller) pos = (pos / kBlockSize + 1) * kBlockSize;
    // Running off the end counts as the end of the stream, so callers can compare the kind without
    // a bounds check.
    return pos < data.size() ? data[pos] : kEndOfStream;
}

// Reached both from file name records and from decode_tree's callback, as a name can turn up
// inside a tree. The source name is updated each time, but the directive is written only when the
// name differs from the last one written.
void file_name(EmitContext& ctx, const std::string& name) {
    std::string quoted = "\"" + name + "\"";
    ctx.source_name = quoted;
    if (ctx.opt.debug_directives && quoted != ctx.last_file_line) {
        write_tagged(ctx, "C\t.file\t" + quoted + "\n");
        ctx.last_file_line = quoted;
    }
}

// Folds basic types that are treated alike: a union becomes a struct, and float and long double
// become double. Only the bits under kBasicMask change, so a pointer to float comes out as a
// pointer to double.
std::uint32_t normalise_type(std::uint16_t written) {
    // Zero-extended: a sixth derivation level (bits 14-15) stays a derivation
    // and never spills into bits 16-31.
    std::uint32_t t = written;
    std::uint32_t b = basic_type(t);
    if (b == T_UNION) t = (t & ~kBasicMask) | T_STRUCT;
    if (b == T_FLOAT || b == T_LDOUBLE) t = (t & ~kBasicMask) | T_DOUBLE;
    return t;
}

// Copies one decoded node without its children, which g_getexpr links afterwards. The operator
// decides what value, size_bits, offset and symbol mean, so read them only after looking at op.
GenNode* make_node(EmitContext& ctx, const Node& n) {
    GenNode* g = new_node(ctx, n.op, nullptr, nullptr, normalise_type(n.type));
    switch (n.op) {
        case LABELREF: case ICON: case SKIP:
            g->value = static_cast<std::int32_t>(n.value);
            // Only types without a derivation are narrowed; a pointer constant keeps its 32-bit
            // value. In T_INT 40000 becomes -25536, while a basic type that isn't listed below
            // leaves it at 40000.
            if (n.op == ICON && g->type <= kBasicMask) {
                // A constant of a signed 16-bit type as that type holds it
                // (65523 is -13): its sums and differences are compared as
                // sign-extended values.
                switch (basic_type(g->type)) {
                    case T_SCHAR: case T_CHAR: case T_SHORT: case T_INT: case T_ENUM:
                        g->value = static_cast<std::int16_t>(static_cast<std::uint16_t>(g->value & 0xFFFF));
                        break;
                    default:
                        break;
                }
            }
            break;
        case NAME:
            g->qual = n.qual;
            g->symbol = resolve_symbol(ctx, n.level, n.index);
            // A NAME must have a symbol. resolve_symbol gives null for kNoRef, and invalid_icode
            // throws, so the size below is never taken from a null symbol.
            if (!g->symbol) invalid_icode(ctx);
            g->size_bits = type_bits(*g->symbol);
            break;
        case SCON:
            g->value = static_cast<long>(n.text.size());
            g->text = n.text;
            break;
        case FCON: case XCALL: case UXCALL:
            g->text = n.text;
            break;
        case UMULT:
            g->qual = n.qual;
            g->size_bits = static_cast<long>(n.value);
            break;
        case SWITCH:
            // For a SWITCH this field carries the node's count, not a size in bits.
            g->size_bits = n.count;
            g->value = static_cast<long>(n.value);
            break;
        case STDOT: case STREF:
            g->qual = n.qual;
            break;
        case CALL:
            // The call number is read as a signed byte, so 0xFF becomes -1. STCALL below keeps its
            // number without this narrowing.
            g->offset = static_cast<std::int8_t>(n.call);
            break;
        case STASG: case STARG: case USTCALL: case STCALL:
            // Unlike NAME, these operators may come without a symbol; size_bits then stays as
            // new_node left it.
            g->symbol = resolve_symbol(ctx, n.level, n.index);
            if (g->symbol) g->size_bits = type_bits(*g->symbol);
            if (n.op == STCALL) g->offset = n.call;
            break;
        case ARASG:
            g->size_bits = static_cast<long>(n.value);
            break;
        default:
            break;
    }
    return g;
}

// One tree of the file as GenNodes, built without recursion.
GenNode* g_getexpr(EmitContext& ctx) {
    std::unique_ptr<Tree> tree =
        decode_tree(*ctx.in, [&](const std::string& name) { file_name(ctx, name); });
    // A decoded node still to be converted, with the place where its GenNode will hang. The
    // pointers lead into the decoded tree, which has to outlive the work list.
    struct Item {
        const Tree* t;
        GenNode* parent;
        bool right;
    };
    GenNode* root = nullptr;
    std::vector<Item> todo{{tree.get(), nullptr, false}};
    bool icall = false;
    while (!todo.empty()) {
        Item it = todo.back();
        todo.pop_back();
        if (it.t->node.op == ICALL) icall = true;
        GenNode* g = make_node(ctx, it.t->node);
        g->parent = it.parent;
        if (!it.parent)
            root = g;
        else if (it.right)
            it.parent->right = g;
        else
            it.parent->left = g;
        // The right child is pushed first so that the left one is popped first. Nodes are thus
        // created parent, left, right: for a + b the sum, then a, then b.
        if (it.t->right) todo.push_back({it.t->right.get(), g, true});
        if (it.t->left) todo.push_back({it.t->left.get(), g, false});
    }
    // Reported only once the whole tree has been converted, so one tree gives one report however
    // many ICALLs it holds.
    if (icall) compiler_error(ctx, "unexpected ICALL in g_getexpr", true);
    return root;
}

// Decodes and drops initializer trees up to and including the ENDINIT one, leaving the reader at
// the record after them. File names met on the way still take effect.
void skip_initializer(EmitContext& ctx) {
    for (;;) {
        std::unique_ptr<Tree> t = decode_tree(*ctx.in, [&](const std::string& n) { file_name(ctx, n); });
        if (t->node.op == ENDINIT) return;
    }
}

void read_symbol(EmitContext& ctx, bool initialized, bool skip) {
    SymbolRecord r = decode_symbol(*ctx.in, initialized);
    auto sym = std::make_unique<GenSymbol>();
    fill_symbol(*sym, r);
    sym->block = ctx.block_number & 0xFF;
    if (!skip) {
        // Static variables inside a function get a running number, so that two named count become
        // count$$1 and count$$2. Names that start with an underscore and contain a dollar sign are
        // left alone.
        if (sym->storage_class == C_STAT && !is_function_type(sym->type) && ctx.depth > 0) {
            std::size_t dollar = sym->name.find('$');
            if (!(sym->name.size() > 0 && sym->name[0] == '_' && dollar != std::string::npos))
                sym->name += strf("$$%d", ++ctx.static_counter);
        }
        // Without the optimizer a static inline function is compiled as an
        // ordinary static one, so it is never lost.
        if ((sym->scqual & (SCQ_inline | SCQ_static_inline)) == (SCQ_inline | SCQ_static_inline) &&
            ctx.optimizer_run)
            sym->storage_class = C_EXTREF;
        else if (sym->storage_class == C_VARARG)
            sym->storage_class = C_ARG;
        if (r.tag_level != kNoRef) {
            // A tag's record names itself as its tag: the entry it is about to take.
            bool self = r.tag_level == 0 ? ctx.depth == 0 && r.tag_index == ctx.globals.size()
                                         : r.tag_level == ctx.depth && r.tag_level < ctx.scopes.size() &&
                                               ctx.scopes[r.tag_level].first_local + r.tag_index == ctx.locals.size();
            // A self reference can't go through resolve_symbol, because the symbol isn't in its
            // table yet: with 12 globals read, index 12 would be refused as out of range.
            sym->tag = self ? sym.get() : resolve_symbol(ctx, r.tag_level, r.tag_index);
        }
        if (sym->storage_class == C_FIELD) {
            std::uint32_t b = basic_type(sym->type);
            // A field keeps only its signedness: basic types from T_UCHAR upwards become T_UINT,
            // lower ones T_INT. This depends on the order in which the basic types are numbered.
            sym->type = (sym->type & ~kBasicMask) | (b >= T_UCHAR ? T_UINT : T_INT);
        }
    }
    for (int i = 0; i < r.pragma_count; ++i) {
        if (ctx.in->next_start() != kPragma || ctx.in->truncated()) invalid_icode(ctx);
        PragmaRecord p = decode_pragma(*ctx.in);
        if ((p.id == PRAGMA_DATA_SECTION || p.id == PRAGMA_CODE_SECTION) && !p.args.empty())
            sym->section = p.args[0];
    }
    if (initialized && skip) skip_initializer(ctx);
    if (skip) return;
    auto& table = ctx.depth > 0 ? ctx.locals : ctx.globals;
    sym->index = table.size();
    // The table takes ownership below, but the object itself stays where it is, so this pointer
    // remains good when the table grows.
    GenSymbol* raw = sym.get();
    table.push_back(std::move(sym));
    ctx.last_symbol = raw;
    bool label = raw->storage_class == C_LABEL;
    // The initializer's trees come next in the stream and must be consumed before another record
    // is read. handle_symbol needs the result, so it runs second.
    bool is_const = initialized && write_initializer(ctx, *raw);
    handle_symbol(ctx, raw, is_const);
    if (label) ctx.last_symbol = nullptr;
}

}  // namespace

// Never returns: callers go on as if the condition they tested could no longer hold.
void invalid_icode(EmitContext&) {
    std::fputs("\n>> Invalid icode file, Aborting\n", stdout);
    throw FinishRun{true, 1, false};
}

// Copies the leading comment records to the output and stops before the first record of another
// kind. It has to run before symbols are read, since read_symbol consults optimizer_run for static
// inline functions.
void read_stamps(EmitContext& ctx) {
    try {
        while (peek_kind(ctx) == kComment) {
            ctx.in->next_start();
            std::string text = decode_text(*ctx.in);
            if (text.find("kvrefine") != std::string::npos || text.find("KVREFINE") != std::string::npos)
                ctx.optimizer_run = true;
            write_output(ctx, text + "\n");
        }
    } catch (const FormatError&) {
        invalid_icode(ctx);
    }
}

void read_packet(EmitContext& ctx, bool skip_body) {
    try {
        for (;;) {
            ++ctx.record_count;
            std::uint8_t kind = ctx.in->next_start();
            if (ctx.in->truncated()) invalid_icode(ctx);
            Record& rec = ctx.rec;
            // Cleared for each record, so a tree from an earlier statement can't be taken for part
            // of this one.
            rec.tree = nullptr;
            switch (kind) {
                case kLiveRegs: {
                    LiveRegsRecord r = decode_live_regs(*ctx.in);
                    ctx.live_before[0] = r.low;
                    ctx.live_before[1] = r.high;
                    continue;
                }
                case kSymbol: case kInitSymbol:
                    read_symbol(ctx, kind == kInitSymbol, skip_body);
                    continue;
                case kAsmText: {
                    LineTextRecord r = decode_asm_text(*ctx.in);
                    rec.kind = kAsmText;
                    rec.number = r.line;
                    rec.relative = r.relative;
                    rec.text = r.text + "\n";
                    return;
                }
                case kControl: {
                    ControlRecord r = decode_control(*ctx.in);
                    if (r.sub < kBF || r.sub > kEL) invalid_icode(ctx);
                    rec.kind = r.sub;
                    rec.number = r.line;
                    return;
                }
                case kLabel: case icode::kCaseLabel: {
                    // (icode:: : the label table has a flag of the same name)
                    LabelRecord r = decode_label(*ctx.in, kind);
                    // Both kinds reach the driver as kLabel; this flag alone tells a case label
                    // apart. It is only set here, not cleared.
                    if (kind == icode::kCaseLabel) ctx.case_label_in_hand = true;
                    rec.kind = kLabel;
                    rec.number = r.number;
                    return;
                }
                case kStatement: {
                    StatementHead h = decode_statement_head(*ctx.in);
                    rec.kind = kStatement;
                    rec.number = h.line;
                    rec.relative = h.relative;
                    if (skip_body) {
                        decode_tree(*ctx.in, [&](const std::string& n) { file_name(ctx, n); });
                    } else {
                        ctx.current_line = h.line;
                        rec.tree = g_getexpr(ctx);
                    }
                    // A live register record directly after a statement belongs to that statement
                    // and is taken now. Left in the stream, it would be read as live_before on the
                    // next call.
                    if (peek_kind(ctx) == kLiveRegs) {
                        ctx.in->next_start();
                        LiveRegsRecord r = decode_live_regs(*ctx.in);
                        ctx.live_after[0] = r.low;
                        ctx.live_after[1] = r.high;
                    } else {
                        // Without a record all bits are set, so every register counts as live
                        // after the statement.
                        ctx.live_after[0] = ctx.live_after[1] = ~0u;
                    }
                    return;
                }
                case kComment:
                    rec.kind = kComment;
                    rec.text = decode_text(*ctx.in) + "\n";
                    return;
                case kAttribute:
                    // A leaf attribute is passed over; any other value is handed to the driver as
                    // a record of kind 0 with empty text.
                    if (ctx.in->u8() != kLeafAttribute) {
                        rec.kind = 0;
                        rec.number = ctx.record_count;
                        rec.text.clear();
                        return;
                    }
                    continue;
                case kPragma:
                    decode_pragma(*ctx.in);
                    continue;
                case kFileName:
                    file_name(ctx, decode_file_name(*ctx.in));
                    continue;
                case kEndOfStream:
                    rec.kind = 255;
                    rec.number = ctx.record_count;
                    return;
                default:
                    invalid_icode(ctx);
            }
        }
    } catch (const FormatError&) {
        invalid_icode(ctx);
    }
}

// Level 0 indexes the globals; other levels count from the first local of their scope, so index 3
// in a scope starting at 10 is locals[13]. Null means only that no symbol was referenced, as a bad
// reference ends the run.
GenSymbol* resolve_symbol(EmitContext& ctx, std::uint16_t level, std::uint16_t index) {
    if (level == kNoRef) return nullptr;
    if (level == 0) {
        if (index >= ctx.globals.size()) invalid_icode(ctx);
        return ctx.globals[index].get();
    }
    if (level > ctx.depth || level >= ctx.scopes.size()) invalid_icode(ctx);
    std::size_t at = ctx.scopes[level].first_local + index;
    if (at >= ctx.locals.size()) invalid_icode(ctx);
    return ctx.locals[at].get();
}

// The type is copied as written, without normalise_type, so a symbol can still be a union or float
// where the nodes naming it say struct or double.
void fill_symbol(GenSymbol& sym, const SymbolRecord& r) {
    sym.name = r.name;
    sym.size = r.size;
    sym.offset = static_cast<std::int32_t>(r.offset);
    sym.storage_class = r.storage_class;
    sym.scqual = r.scqual;
    sym.type = r.stype;
    sym.qual = r.squal;
    sym.dims = r.dims;
}

}  // namespace kv::codegen
