// Symbols: declarations of globals and functions, parameters and their
// frame offsets, the layout of locals, the merging of parameter copies, the
// release of symbols at scope ends and the module's undefined references.
#include <algorithm>
#include <cstdio>

#include "codegen/core.hpp"
#include "codegen/data_layout.hpp"
#include "codegen/debug_directives.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

// A type keeps its basic type in the low four bits and its derivations in two-bit groups above
// them, the outermost in bits 4-5. That is why a type no greater than kBasicMask is treated below
// as having no derivation.
std::uint32_t first_derivation(std::uint32_t type) { return (type >> 4) & 3u; }

// Clears only what rows 3 to 9 are known to hold; the variable bound to a row stays bound.
void forget_acc_and_registers(EmitContext& ctx) {
    for (int r = 3; r <= 9; ++r) ctx.regs[static_cast<std::size_t>(r)].contents.clear();
}

}  // namespace

bool is_function_type(std::uint32_t type) { return first_derivation(type) == D_FCN; }

bool is_32bit_type(std::uint32_t type) {
    if (type > kBasicMask) return false;
    switch (basic_type(type)) {
        case T_LONG: case T_ULONG: case T_FLOAT: case T_DOUBLE: case T_LDOUBLE: return true;
        default: return false;
    }
}

// An array or function type is not a word, although is_unsigned16 answers true for both, so the
// two tests are not interchangeable.
bool is_word_type(std::uint32_t type) {
    // Derivation bits 4-5 hold the outermost one: a pointer is one word.
    if (type > kBasicMask) return ((type >> 4) & 3) == D_PTR;
    switch (basic_type(type)) {
        case T_SCHAR: case T_CHAR: case T_SHORT: case T_INT: case T_ENUM:
        case T_UCHAR: case T_USHORT: case T_UINT: return true;
        default: return false;
    }
}

// Any derived type counts as unsigned, since addresses are compared and widened without a sign.
bool is_unsigned16(std::uint32_t type) {
    if (type > kBasicMask) return true;
    switch (basic_type(type)) {
        case T_UCHAR: case T_USHORT: case T_UINT: return true;
        default: return false;
    }
}

// Takes the result type itself, not the function's type: a pointer to a structure has a derivation
// and gives false.
bool returns_struct(std::uint32_t type) {
    return type <= kBasicMask && (basic_type(type) == T_STRUCT || basic_type(type) == T_UNION);
}

// The size is that of the element or result, not of a whole array: an array of int gives 16, as a
// plain int does. A type outside the cases gives -2, which must not be used as a size.
long type_bits(const GenSymbol& sym) {
    switch (sym.storage_class) {
        case C_STRTAG: case C_ENTAG: case C_UNTAG: case C_FIELD: return sym.size;
        default: break;
    }
    // A pointer at any level settles the answer before the basic type is looked at, so a pointer
    // to a structure gives 16 and never its tag's size.
    for (std::uint32_t t = sym.type >> 4; t != 0; t >>= 2)
        if ((t & 3u) == D_PTR) return 16;
    switch (basic_type(sym.type)) {
        case T_SCHAR: case T_CHAR: case T_SHORT: case T_INT:
        case T_UCHAR: case T_USHORT: case T_UINT: return 16;
        case T_LONG: case T_ULONG: case T_FLOAT: case T_DOUBLE: case T_LDOUBLE: return 32;
        case T_STRUCT: case T_UNION: case T_ENUM: return sym.tag ? sym.tag->size : 16;
        default: return -2;
    }
}

void forget_registers_contents(EmitContext& ctx) { forget_acc_and_registers(ctx); }

void handle_symbol(EmitContext& ctx, GenSymbol* sym, bool is_const) {
    if (ctx.opt.trace) dump_symbol(*sym);
    switch (sym->storage_class) {
        // Nothing is written for these yet: layout_locals gives them a place and writes their
        // directive once their offset is known.
        case C_AUTO: case C_REG: case C_VREG:
            return;
        case C_EXT: case C_STAT: case C_USTATIC:
            if (is_function_type(sym->type) && sym->storage_class != C_USTATIC) {
                if (!sym->section.empty()) {
                    write_tagged(ctx, "C\t.sect\t" + sym->section + "\n");
                    // Clearing text_current makes the next function without a section of its own
                    // write .text again instead of landing in this one.
                    ctx.text_current = false;
                    ctx.data_state.section = DataSection::Other;
                } else if (!ctx.text_current) {
                    write_tagged(ctx, "C\t.text\n");
                    ctx.text_current = true;
                }
            }
            sym_directive(ctx, *sym);
            if (sym->storage_class == C_EXT) write_tagged(ctx, "C\t.globl\t" + sym->name + "\n");
            if (ctx.opt.no_layout) {
                if (!is_function_type(sym->type) && sym->storage_class != C_USTATIC && !is_const)
                    declare_storage(ctx, *sym);
            } else {
                sym_def_page(ctx, *sym, is_const);
            }
            return;
        case C_EXTREF:
            if (sym->scqual & SCQ_register)
                global_register_symbol(ctx, sym);
            else if (sym->scqual & SCQ_cregister)
                return;  // an I/O port: reached by IN and OUT, not a data symbol
            else {
                // Until the externs have been scanned every name gets its .globl; afterwards only
                // those in named_externs do. The names written are kept in extref_globls.
                if (!ctx.externs_scanned || ctx.named_externs.count(sym->name)) {
                    write_tagged(ctx, "C\t.globl\t" + sym->name + "\n");
                    ctx.extref_globls.insert(sym->name);
                }
                sym_def_page(ctx, *sym, is_const);
            }
            return;
        case C_LABEL:
            if (ctx.labels) ctx.labels->mark_user_label(static_cast<int>(sym->offset));
            sym_directive(ctx, *sym);
            // The pop can destroy sym, so it has to follow the last use of it.
            if (!ctx.locals.empty() && ctx.locals.back().get() == sym) ctx.locals.pop_back();
            return;
        case C_ARG: case C_REGPARM: {
            sym->storage_class = C_ARG;
            ctx.fn.has_params = true;
            long words = (sym->size + 15) / 16;
            // The base is raised before the offset is taken, so parameters must arrive in order.
            // With param_base at 2, a 16-bit parameter makes it 3 and gets offset -3; a 32-bit one
            // after it makes it 5 and gets -5.
            ctx.fn.param_base += static_cast<int>(words);
            sym->offset = -ctx.fn.param_base;
            sym->laid_out = true;
            sym_directive(ctx, *sym);
            return;
        }
        default:
            sym_directive(ctx, *sym);
            return;
    }
}

// Places the locals of the innermost scope that have no place yet. Copies already joined to their
// parameter by merge_parameter_copies are marked laid out and keep the parameter's offset.
void layout_locals(EmitContext& ctx) {
    std::size_t first = ctx.scopes.empty() ? 0 : ctx.scopes.back().first_local;
    for (std::size_t i = first; i < ctx.locals.size(); ++i) {
        GenSymbol* s = ctx.locals[i].get();
        if (s->laid_out) continue;
        int cls = s->storage_class;
        if (cls == C_REG || cls == C_VREG || cls == kParamCopyClass) {
            // Register candidates are considered only at depth 2; at other depths they become
            // ordinary frame variables.
            if (ctx.depth != 2) {
                s->storage_class = C_AUTO;
            } else {
                assign_register_variable(ctx, s);
                // A symbol still in one of these classes after the assignment takes no frame
                // words. Otherwise it falls through to the frame allocation below.
                if (s->storage_class == C_REG || s->storage_class == kParamCopyClass) {
                    s->laid_out = true;
                    if (s->storage_class == kParamCopyClass) sym_directive(ctx, *s);
                    continue;
                }
            }
        }
        // Read again because either branch above may have changed the class.
        cls = s->storage_class;
        if (cls != C_AUTO && cls != kCoveringClass) continue;
        s->offset = ctx.fn.next_free;
        // Sizes are in bits and offsets in words, rounded up: 17 bits take two words.
        ctx.fn.next_free += static_cast<int>((s->size + 15) / 16);
        s->laid_out = true;
        sym_directive(ctx, *s);
    }
    // frame_size is a high-water mark, so a lower next_free never shrinks it.
    ctx.fn.frame_size = std::max(ctx.fn.frame_size, ctx.fn.next_free);
}

// Each call takes fresh words at next_free, and nothing here gives them back. The symbol belongs
// to the node and lives no longer than it does, unlike those in ctx.locals.
void alloc_temp(EmitContext& ctx, GenNode* node, long bits) {
    auto t = std::make_unique<GenSymbol>();
    t->storage_class = C_AUTO;
    t->size = bits;
    t->offset = ctx.fn.next_free;
    t->laid_out = true;
    t->temporary = true;
    ctx.fn.next_free += static_cast<int>((bits + 15) / 16);
    ctx.fn.frame_size = std::max(ctx.fn.frame_size, ctx.fn.next_free);
    // The raw pointer is taken before the move, which leaves t empty.
    node->symbol = t.get();
    node->owned = std::move(t);  // a temporary owned before is released
    node->offset = 0;
}

// Lets a local that only copies a parameter share the parameter's frame words. It must run before
// layout_locals, which would otherwise give the local words of its own.
void merge_parameter_copies(EmitContext&, GenNode* tree) {
    bool plain = tree->op == ASG;
    // Walk the PCOMMA chain down its left side; each right side is an ASG.
    std::vector<GenNode*> asgs;
    GenNode* n = tree;
    while (n && n->op == PCOMMA) {
        if (n->right && n->right->op == ASG) asgs.push_back(n->right);
        n = n->left;
    }
    if (n && n->op == ASG) asgs.push_back(n);
    for (GenNode* a : asgs) {
        GenNode* dst = a->left;
        GenNode* src = a->right;
        // A copy that converts the parameter is matched through its conversion.
        if (src && src->op == SCONV) src = src->left;
        if (!dst || !src || dst->op != NAME || src->op != NAME || !dst->symbol || !src->symbol)
            continue;
        GenSymbol* local = dst->symbol;
        GenSymbol* param = src->symbol;
        // A local already placed is left alone, so the first pairing found for it wins.
        if (local->laid_out || param->storage_class != C_ARG) continue;
        // A lone assignment may be an ordinary statement, so it counts as a copy only when both
        // names agree; a PCOMMA chain needs no such check.
        if (plain && local->name != param->name) continue;
        int cls = local->storage_class;
        local->offset = param->offset;
        local->laid_out = true;
        local->storage_class = (cls == C_REG || cls == kCoveringClass) ? kParamCopyClass : C_ARG;
    }
}

// Destroys the locals from index `first` on. An index past the end returns at once, without
// forgetting register contents either.
void release_locals(EmitContext& ctx, std::size_t first, bool keep_tracking) {
    if (first > ctx.locals.size()) return;
    for (std::size_t i = first; i < ctx.locals.size(); ++i) {
        GenSymbol* s = ctx.locals[i].get();
        if (ctx.opt.trace) dump_symbol(*s);
        // The rows hold raw pointers, so they must let go of the symbol before the resize frees
        // it. Rows flagged kGlobalRegister keep theirs.
        for (auto& d : ctx.regs)
            if (d.variable == s && !(d.flags & kGlobalRegister)) d.variable = nullptr;
    }
    ctx.locals.resize(first);
    if (!keep_tracking) forget_acc_and_registers(ctx);
}

// Adds a name once. undefined and undefined_written run in parallel, so every change must touch
// both at the same index.
void add_undefined(EmitContext& ctx, std::string_view name) {
    for (const auto& n : ctx.undefined)
        if (n == name) return;
    // The 1001st distinct name ends the run through the exception.
    if (ctx.undefined.size() >= 1000) {
        std::fputs("\n>>>ERROR - TOO MANY UNDEFINED REFERENCES, ABORT", stdout);
        throw FinishRun{true, 1, false};
    }
    ctx.undefined.emplace_back(name);
    ctx.undefined_written.push_back(false);
}

void remove_undefined(EmitContext& ctx, std::string_view name) {
    for (std::size_t i = 0; i < ctx.undefined.size(); ++i)
        if (ctx.undefined[i] == name) {
            // The last entry fills the gap in both vectors, so the order of names is not kept.
            ctx.undefined[i] = ctx.undefined.back();
            ctx.undefined.pop_back();
            ctx.undefined_written[i] = ctx.undefined_written.back();
            ctx.undefined_written.pop_back();
            return;
        }
}

void write_undefined_refs(EmitContext& ctx) {
    if (ctx.undefined.empty()) return;
    // A routine whose every call was dropped as unreachable stays unnamed:
    // the assembler refuses a .global it never sees used or defined. The
    // save and restore routines of interrupt functions are always named.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < ctx.undefined.size(); ++i) {
        const std::string& n = ctx.undefined[i];
        if (ctx.undefined_written[i] || n == "I$$SAVE" || n == "I$$REST") names.push_back(n);
    }
    if (names.empty()) return;
    const std::string stars(53, '*');
    write_output(ctx, stars + "\n* UNDEFINED REFERENCES                              *\n" + stars + "\n");
    for (const auto& n : names) write_output(ctx, "\t.global\t" + n + "\n");
}

bool is_symbol_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

namespace {

// Whether `name` stands in `text` as a whole symbol.
bool names_symbol(std::string_view text, std::string_view name) {
    // The search resumes one character on after a rejected hit: for _a in "_ab _a", the hit at 0
    // is refused because b follows, and the one at 4 is accepted.
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        std::size_t end = at + name.size();
        if ((at == 0 || !is_symbol_char(text[at - 1])) && (end == text.size() || !is_symbol_char(text[end])))
            return true;
    }
    return false;
}

}  // namespace

// Marks only names already in the list, so a name must be added before the text that uses it is
// passed here.
void note_undefined_written(EmitContext& ctx, std::string_view text) {
    for (std::size_t i = 0; i < ctx.undefined.size(); ++i)
        if (!ctx.undefined_written[i] && names_symbol(text, ctx.undefined[i])) ctx.undefined_written[i] = true;
}

// "_foo$3" gives "foo". Without a leading underscore the first character is dropped whatever it is
// and the rest is kept whole, so "$a$1" gives "a$1".
std::string c_name(std::string_view name) {
    if (name.empty()) return {};
    if (name[0] == '_') {
        std::string_view rest = name.substr(1);
        std::size_t dollar = rest.find('$');
        return std::string(dollar == std::string_view::npos ? rest : rest.substr(0, dollar));
    }
    return std::string(name.substr(1));
}

}  // namespace kv::codegen
