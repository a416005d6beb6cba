#include "optimize/reader.hpp"

#include <cstdio>

#include "optimize/callscan.hpp"
#include "optimize/fold.hpp"
#include "optimize/ipconst.hpp"
#include "optimize/integrate.hpp"
#include "optimize/writer.hpp"
#include "optimize/ops.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// Stops at the first zero byte, so a dump of a whole block shows only its leading nonzero bytes;
// an empty vector or a leading zero gives just the newline.
std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char buf[16];
    for (std::uint8_t b : bytes) {
        if (b == 0) break;
        std::snprintf(buf, sizeof buf, "  0x%x", b);
        s += buf;
    }
    return s + "\n";
}

[[noreturn]] void invalid() { throw Stop(kInvalidIcode, true); }

// An id is the symbol's position in ctx.symbols plus one. So 0 can stand for no symbol, and
// ctx.symbols[id - 1] leads back to it.
std::uint32_t symbol_id(const Context&, const Symbol* s) { return s->id; }

// Finds the symbol that currently owns a level and index. A miss means the tree refers to a symbol
// that was not read, so the run stops instead of returning null; callers use the result unchecked.
Symbol* sym_find(Context& ctx, int level, int index) {
    auto it = ctx.by_key.find(sym_key(level, index));
    if (it != ctx.by_key.end()) return it->second;
    std::string msg = "\n\n!!! Error in 'sym_find', level=" + std::to_string(level) +
                      ", index=" + std::to_string(index) + ", lex=" + std::to_string(ctx.level) +
                      " !!!\n";
    if (ctx.last_global) msg += "!!! Last global symbol was '" + ctx.last_global->rec.name + "'.\n";
    throw Stop(msg, true);
}

// Widens char and short to int, their unsigned forms to unsigned int, and both double types to
// float. T_SCHAR is not in the list and stays as it is.
int rep_type(int basic) {
    switch (basic) {
        case T_CHAR: case T_SHORT: return T_INT;
        case T_UCHAR: case T_USHORT: return T_UINT;
        case T_DOUBLE: case T_LDOUBLE: return T_FLOAT;
        default: return basic;
    }
}

// Unlike rep_type this also takes T_SCHAR and T_ENUM; long, float and pointer arguments fall to
// the default and get no ACONV.
bool plain_integral(std::uint16_t type) {
    switch (type) {
        case T_CHAR: case T_SCHAR: case T_SHORT: case T_INT: case T_ENUM:
        case T_UCHAR: case T_USHORT: case T_UINT:
            return true;
        default:
            return false;
    }
}

// Every argument of a one-word integral type gets an ACONV of its own type.
void wrap_int_args(std::unique_ptr<Tree>& list) {
    if (!list) return;
    // The slots are the owning pointers inside the COMMA nodes. Those nodes are not replaced, so
    // the addresses stay valid while each argument is wrapped; for a single argument the slot is
    // the list itself.
    std::vector<std::unique_ptr<Tree>*> slots;
    std::vector<Tree*> commas;
    if (list->node.op == COMMA) commas.push_back(list.get());
    else slots.push_back(&list);
    while (!commas.empty()) {
        Tree* c = commas.back();
        commas.pop_back();
        for (std::unique_ptr<Tree>* slot : {&c->left, &c->right}) {
            if (!*slot) continue;
            if ((*slot)->node.op == COMMA) commas.push_back(slot->get());
            else slots.push_back(slot);
        }
    }
    for (std::unique_ptr<Tree>* slot : slots) {
        // The type is read first because the node is moved into its wrapper in the same
        // expression. An argument already under ACONV is left alone, so wrapping twice cannot
        // happen.
        std::uint16_t type = (*slot)->node.type;
        if ((*slot)->node.op != ACONV && plain_integral(type))
            *slot = make_node(ACONV, type, std::move(*slot));
    }
}

// Checks and completes the nodes of a freshly read tree.
TreePtr finish_tree(Context& ctx, TreePtr root) {
    // The stack holds the owning pointers, not the nodes, so that a node can be replaced where it
    // hangs, the root included.
    std::vector<TreePtr*> stack{&root};
    while (!stack.empty()) {
        TreePtr* slot = stack.back();
        stack.pop_back();
        Tree* t = slot->get();
        if (!t) continue;
        Node& n = t->node;
        if (n.op == RECIP || opcode_name(n.op) == "BADNODE") invalid();
        if (n.op == NAME || n.op == STASG || n.op == STARG || n.op == STCALL || n.op == USTCALL) {
            // The level and index pair is resolved now, because a later block at the same level
            // may reuse it for another symbol. From here on n.value is the symbol id. A NAME has
            // to resolve; the struct and call operators may carry kNoRef instead.
            if (n.op == NAME || n.index != kNoRef) {
                Symbol* s = sym_find(ctx, n.level, n.index);
                n.value = symbol_id(ctx, s);
            }
        }
        if (is_call_op(n.op)) ctx.fn.leaf = false;
        if (n.op == FCON) n.text = normalize_float_text(n.text);
        // The argument list hangs on the right of CALL and STCALL but on the left of XCALL. It is
        // wrapped before the children are pushed, so the new ACONV nodes are visited too.
        if (n.op == CALL || n.op == STCALL) wrap_int_args(t->right);
        if (n.op == XCALL) wrap_int_args(t->left);
        if (n.op == PCONV && (n.type == 0x12 || n.type == 0x1C)) {
            // pointer to char kept as is: the code generator knows the form
        }
        // next_label rises to the highest number referred to, not to one above it: from 5, a
        // reference to label 9 makes it 9. It is capped at 0xFFFF.
        if (n.op == LABELREF && n.value >= static_cast<std::uint32_t>(ctx.fn.next_label))
            ctx.fn.next_label = static_cast<int>(std::min<std::uint32_t>(n.value, 0xFFFF));
        if (n.op == ENDLOOP && t->left && t->right) {
            // The counter counts down; the loop goes on while it is not -1.
            TreePtr x = std::move(t->left);
            TreePtr label = std::move(t->right);
            // Taken before x is moved away, since the arguments of make_node may be evaluated in
            // either order.
            std::uint16_t xt = x->node.type;
            TreePtr dec = make_node(MINUSASG, xt, std::move(x), make_icon(xt, 1));
            TreePtr test = make_node(EQ, T_INT, std::move(dec), make_icon(xt, -1));
            *slot = make_node(CBRANCH, T_INT, std::move(test), std::move(label));
            t = slot->get();
            // Only the label and the counter are still unvisited; they now sit at the right of the
            // CBRANCH and at the bottom of its test. The nodes built here need no check.
            stack.push_back(&t->right);
            stack.push_back(&t->left->left->left);
            continue;
        }
        if (n.op == LOOP && t->right && t->right->node.op == LABELREF) {
            // The number is saved first because freeing the tree also frees the LABELREF that
            // holds it. The new LABELDEF has no children to visit.
            std::uint32_t number = t->right->node.value;
            free_tree(std::move(*slot));
            *slot = make_node(LABELDEF, 0);
            (*slot)->node.value = number;
            continue;
        }
        stack.push_back(&t->right);
        stack.push_back(&t->left);
    }
    return root;
}

// Decodes, completes and simplifies one tree, in that order, so simplify already sees symbol ids
// and rewritten loops. A file name met inside the tree is passed on only at file level and only
// when it differs from the current one.
TreePtr read_tree(Context& ctx) {
    TreePtr t;
    try {
        t = decode_tree(*ctx.in, [&ctx](const std::string& name) {
            if (ctx.level == 0 && name != ctx.source_name) {
                ctx.source_name = name;
                write_file_name(ctx, name);
            }
        });
    } catch (const FormatError&) {
        invalid();
    }
    return simplify(finish_tree(ctx, std::move(t)));
}

// Registers a symbol under its scope and decides whether its record is written now. Autos and
// labels are not written here: autos collect in ctx.fn.locals.
void enter_symbol(Context& ctx, Symbol& s) {
    int read_level = ctx.level;
    // The key uses the level and index as read, before either is changed below, because the
    // input's trees use those. A second block at the same depth counts from 0 again, so its
    // symbols replace the first block's entries.
    if (s.rec.storage_class != C_LABEL) ctx.by_key[sym_key(read_level, s.index)] = &s;
    if (s.rec.storage_class == C_VREG || s.rec.storage_class == C_REG) s.rec.storage_class = C_AUTO;
    // Nested blocks are flattened: whatever was declared at level 3 or deeper counts as level 2,
    // the function body.
    s.level = read_level > 1 ? 2 : read_level;
    std::uint8_t cls = s.rec.storage_class;
    bool keep = true;  // level 3 deletes parameters that have one value everywhere
    if (read_level == 1 && ctx.pass == 2 && cls != C_LABEL && cls != C_TPDEF) keep = renumber_parameter(ctx, s);
    if (cls != C_AUTO && cls != C_LABEL && !ctx.fn.suppressed && keep) {
        // Written symbols of the body get one running number across its blocks, since their
        // separate per-block counts would collide once the levels are flattened.
        if (s.level == 2) s.index = ctx.body_index++;
        write_symbol(ctx, s, s.rec.initialized);
    }
    if (read_level >= 1) {
        if (cls == C_AUTO) ctx.fn.locals.push_back(&s);
    } else {
        // start_function takes this as the function being defined, so the function's symbol must
        // be the last file-level one before its begin record.
        ctx.last_global = &s;
    }
}

void read_symbol(Context& ctx, bool initialized) {
    SymbolRecord r;
    std::vector<PragmaRecord> pragmas;
    try {
        r = decode_symbol(*ctx.in, initialized);
        for (int i = 0; i < r.pragma_count; ++i) {
            std::uint8_t k = ctx.in->next_start();
            if (ctx.in->truncated()) invalid();
            if (k != kPragma)
                throw Stop("\n>> Pragma record expected in a symbol record, Aborting\n", true);
            pragmas.push_back(decode_pragma(*ctx.in));
        }
    } catch (const FormatError&) {
        invalid();
    }
    ctx.symbols.emplace_back();
    // by_key, last_global and the locals list keep pointers to this element, so ctx.symbols must
    // not move its elements when it grows.
    Symbol& s = ctx.symbols.back();
    s.id = static_cast<std::uint32_t>(ctx.symbols.size());
    // The type before widening. A char variable has T_INT in rec.stype afterwards, and only
    // read_stype still tells the register allocator that it was a char.
    s.read_stype = r.stype;
    // For a bit field only signedness survives: a basic type below 12 becomes int, the others
    // unsigned int. The derivation bits above are kept.
    if (r.storage_class == C_FIELD) r.stype = (r.stype & ~kBasicMask) | ((r.stype & 15) < 12 ? T_INT : T_UINT);
    if ((r.stype & 15) != T_INT) r.stype = (r.stype & ~kBasicMask) | static_cast<std::uint32_t>(rep_type(static_cast<int>(r.stype & 15)));
    r.scqual &= 0xFFF;
    if (r.storage_class == C_VARARG) {
        r.storage_class = C_ARG;
        s.read_as_vararg = true;
    }
    s.rec = std::move(r);
    s.pragmas = std::move(pragmas);
    // Pragmas of a function tell what it does.
    if ((s.rec.stype >> 4 & 3) == D_FCN && ctx.opt.library_level != 0 && !s.pragmas.empty()) {
        FunctionRecord& f = ctx.functions.find_or_make(
            !s.rec.name.empty() && s.rec.name[0] == '_' ? s.rec.name.substr(1) : s.rec.name);
        for (const PragmaRecord& p : s.pragmas) {
            switch (p.id) {
                case PRAGMA_FUNC_NEVER_RETURNS: f.flags |= FUN_never_returns; break;
                case PRAGMA_FUNC_CANNOT_INLINE: f.flags |= FUN_cannot_inline; break;
                case PRAGMA_FUNC_NO_GLOBAL_ASG: f.flags |= FUN_no_global_asg; break;
                case PRAGMA_FUNC_NO_IND_ASG: f.flags |= FUN_no_ind_asg; break;
                case PRAGMA_FUNC_IS_PURE: f.flags |= FUN_is_pure_fun; break;
                case PRAGMA_FUNC_IS_SYSTEM: f.flags |= FUN_is_SYSTEM; break;
                case PRAGMA_FUNC_EXT_CALLED: f.flags |= FUN_is_pragma_EXT; break;
                default: break;
            }
        }
    }
    // Labels take no index; every other symbol the next of its level.
    if (s.rec.storage_class == C_LABEL) {
        s.index = 0;
    } else {
        // counts.back() belongs to the innermost open level; its first symbol gets index 0.
        s.index = ctx.counts.back()++;
    }
    enter_symbol(ctx, s);
    if (!initialized) return;
    // Initializer trees up to ENDINIT, written as read unless withheld.
    bool write = s.written;
    for (int trees = 0;; ++trees) {
        TreePtr t = read_tree(ctx);
        if (t->node.op == ENDINIT) {
            // ENDINIT carries the final size and dimensions, which replace those read with the
            // symbol, for instance when the initializer fixes an array's length.
            s.rec.size = t->node.value;
            s.rec.dims = t->node.dims;
            if (write) {
                Bytes b;
                encode_node(b, t->node);
                put_record(ctx, b);
            }
            break;
        }
        if (write) write_tree(ctx, *t);
        if (ctx.pass == 1) scan_initializer(ctx, s, *t, trees == 0);
        free_tree(std::move(t));
    }
}

// Within a function counts holds one entry more than ctx.level, so that back() is the current
// level's counter; whoever lowers the level must pop as well.
void open_level(Context& ctx) {
    ++ctx.level;
    ctx.counts.push_back(0);
}

void push_stmt(Context& ctx, TreePtr tree, std::uint16_t line, std::uint16_t rline) {
    Stmt s;
    s.tree = std::move(tree);
    s.line = line;
    s.rline = rline;
    ctx.fn.stmts.push_back(std::move(s));
}

// Sets up ctx.fn for the function whose symbol was read last and opens level 1, the parameters.
// The body is opened later, by the kEA record.
void start_function(Context& ctx) {
    Function& fn = ctx.fn;
    fn = Function{};
    ctx.level = 1;
    ctx.counts.resize(1);
    ctx.counts.push_back(0);
    Symbol* s = ctx.last_global;
    if (!s) throw Stop("\n>> Function without its symbol record, Aborting\n", true);
    fn.symbol = s;
    // A symbol so far known as a mere reference turns into a definition, because its body follows.
    if (s->rec.storage_class == C_EXTREF) s->rec.storage_class = C_EXT;
    if (s->rec.storage_class == C_USTATIC) s->rec.storage_class = C_STAT;
    std::uint16_t q = s->rec.scqual;
    // Below level 3 a static inline function is held back until it is known
    // to be needed.
    bool held = (q & SCQ_inline) && (q & SCQ_static_inline) && ctx.opt.level < 3;
    FunctionRecord& rec = ctx.functions.find_or_make(
        !s->rec.name.empty() && s->rec.name[0] == '_' ? s->rec.name.substr(1) : s->rec.name);
    rec.has_symbol = true;
    rec.flags |= FUN_is_defined;
    std::uint32_t t = s->rec.stype;
    // Removes the outermost derivation, which says "function", by moving the derivation bits down
    // two places: function returning pointer to int leaves pointer to int.
    rec.result_type = static_cast<std::uint16_t>((t & kBasicMask) | ((t >> 2) & ~kBasicMask));
    if (q & SCQ_interrupt) rec.flags |= FUN_is_interrupt;
    if (rec.file_name.empty()) rec.file_name = ctx.source_name;
    std::string display = s->rec.name.empty() ? s->rec.name : s->rec.name.substr(1);
    if (held) rec.flags |= FUN_is_suppressed;
    if (!ctx.opt.quiet && !held && ctx.pass != 1)
        std::printf("   \"%s\"   ==> %s\n", ctx.source_name.c_str(), display.c_str());
    if (ctx.odb) ctx.debug((held ? "" : "\f") + std::string("<> FUNCTION \"") + display +
                           "\" **********\n");
    begin_function_output(ctx, held);
}

}  // namespace

// On a mismatch the file is opened a second time by name to show its start beside the expected
// header. If that open fails, the first line of the dump is simply empty.
void check_header(Context& ctx) {
    if (!ctx.in->check_header()) {
        // The block's start and the header it should have been.
        std::FILE* f = std::fopen(ctx.in_name.c_str(), "rb");
        std::vector<std::uint8_t> head(kBlockSize);
        std::size_t got = f ? std::fread(head.data(), 1, head.size(), f) : 0;
        if (f) std::fclose(f);
        head.resize(got);
        std::vector<std::uint8_t> want(kHeader.begin(), kHeader.end());
        throw Stop(std::string(kInvalidIcode) + hex_bytes(head) + hex_bytes(want), false);
    }
}

// Returns at the end of a function or of the stream. The expected order is kBF (level 1,
// parameters), kEA (level 2, body), kBB and kEB pairs (level 3 and deeper), then kEF (back to 0).
bool read_function(Context& ctx) {
    BlockReader& in = *ctx.in;
    for (;;) {
        std::uint8_t kind = in.next_start();
        if (in.truncated()) invalid();
        // next_start has already consumed the kind byte, hence the minus one; kBF keeps this as
        // ctx.bf_offset.
        std::size_t record_start = in.offset() - 1;
        ++ctx.records;
        try {
            switch (kind) {
                case kLiveRegs:
                    decode_live_regs(in);
                    break;
                case kSymbol:
                case kInitSymbol:
                    read_symbol(ctx, kind == kInitSymbol);
                    break;
                case kAttribute:
                    in.u8();
                    break;
                case kPragma:
                    write_pragma(ctx, decode_pragma(in));
                    break;
                case kFileName: {
                    std::string name = decode_file_name(in);
                    // Inside a function a change of file name is ignored.
                    if (ctx.level == 0 && name != ctx.source_name) {
                        write_stamp(ctx);
                        ctx.source_name = name;
                        write_file_name(ctx, name);
                    }
                    break;
                }
                case kEndOfStream:
                    ctx.fn.symbol = nullptr;
                    return false;
                case kControl: {
                    ControlRecord c = decode_control(in);
                    switch (c.sub) {
                        case kBF:
                            // Functions do not nest.
                            if (ctx.level != 0) invalid();
                            ctx.bf_offset = record_start;
                            // This sets the level and resets ctx.fn, so it has to come before the
                            // calls that write the function's beginning.
                            start_function(ctx);
                            begin_parameters(ctx);
                            write_control(ctx, kBF, c.line);
                            break;
                        case kEF:
                            if (ctx.level == 0 || !ctx.fn.symbol) invalid();
                            ctx.fn.ef_line = c.line;
                            ctx.level = 0;
                            // Drops the counters of every level still open, so the next file-level
                            // symbol continues the global numbering.
                            ctx.counts.resize(1);
                            return true;
                        case kBB:
                            if (ctx.level < 2) invalid();
                            open_level(ctx);
                            break;
                        case kEB:
                            // At level 2 an end-of-block record is ignored: the body itself is
                            // closed by kEF, not here.
                            if (ctx.level > 2) {
                                --ctx.level;
                                ctx.counts.pop_back();
                            }
                            break;
                        case kEA:
                            if (ctx.level != 1) invalid();
                            ctx.body_index = 0;
                            ctx.fn.el_line = c.line;
                            write_control(ctx, kEA, c.line);
                            open_level(ctx);
                            break;
                        case kEL:
                            ctx.fn.el_line = c.line;
                            break;
                        default:
                            std::printf(">>>PACKET ERROR : %d", c.sub);
                            break;
                    }
                    break;
                }
                case kLabel:
                case kCaseLabel: {
                    LabelRecord l = decode_label(in, kind);
                    if (ctx.level == 0) invalid();
                    if (l.number >= ctx.fn.next_label) ctx.fn.next_label = l.number;
                    auto t = make_node(LABELDEF, 0);
                    t->node.value = l.number;
                    // A label record has no line of its own, so it takes the relative line of the
                    // statement before it, or 0 when it comes first.
                    std::uint16_t rline = ctx.fn.stmts.empty() ? 0 : ctx.fn.stmts.back().rline;
                    push_stmt(ctx, std::move(t), 0, rline);
                    break;
                }
                case kStatement: {
                    StatementHead h = decode_statement_head(in);
                    TreePtr t = read_tree(ctx);
                    if (ctx.level == 0) throw Stop(kInvalidIcode, true);
                    push_stmt(ctx, std::move(t), h.line, h.relative);
                    break;
                }
                case kAsmText:
                case kComment: {
                    std::uint16_t line = 0, rline = 0;
                    std::string text;
                    if (kind == kAsmText) {
                        LineTextRecord r = decode_asm_text(in);
                        line = r.line;
                        rline = r.relative;
                        text = std::move(r.text);
                    } else {
                        text = decode_text(in);
                        // Comments that start with '*' are dropped, at file level and in functions
                        // alike.
                        if (!text.empty() && text[0] == '*') break;
                    }
                    if (ctx.level == 0) {
                        write_text_record(ctx, kind, text, line, rline);
                    } else {
                        // Inside a function the text must keep its place between the statements,
                        // so it travels as an ASM node; the kind field tells assembler text from a
                        // comment when it is written.
                        Stmt s;
                        s.tree = make_node(ASM, 0);
                        s.kind = kind;
                        s.text = std::move(text);
                        s.line = line;
                        s.rline = rline;
                        ctx.fn.stmts.push_back(std::move(s));
                    }
                    break;
                }
                default: {
                    char buf[96];
                    std::snprintf(buf, sizeof buf, "\n\n>>>COMPILER ERROR--BAD IFILE RECORD: #<%ld> = 0x%x\n",
                                  ctx.records, kind);
                    std::string msg = buf;
                    if (ctx.last_global)
                        msg += ">>>Last global symbol seen = '" + ctx.last_global->rec.name + "'\n";
                    throw Stop(msg, true);
                }
            }
        } catch (const FormatError&) {
            invalid();
        }
    }
}

}  // namespace kv::refine
