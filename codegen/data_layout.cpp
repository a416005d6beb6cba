// Data placement and data pages. The prescan reads the whole icode file once
// before any code is made: it collects the module's globals (and block
// statics), numbers their first uses, lays them out in ".bss" (in order of
// appearance when they fit one 128-word page, else sorted by size and first
// use) and declares them; initialized const objects take their places in
// ".const" at once. During generation `ldpk_for` writes an LDPK only when an
// access leaves the page DP is known to select.
#include "codegen/data_layout.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "codegen/core.hpp"
#include "codegen/static_init.hpp"
#include "parse/icode/opcode_table.hpp"
#include "parse/icode/records.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

// The size of a data page in words. LDPK selects one such page, and every page test here divides a
// word offset by this number.
constexpr long kPageWords = 128;
// Stands for a symbol no statement has named yet. Being larger than the numbers handed out from 0,
// it sorts last, and std::min in collapse_and_define drops it for a real number.
constexpr unsigned kNoReference = 0xFFFF;
constexpr std::size_t kNameCapacity = 512;

// Symbol sizes are in bits and round up to 16-bit words: 1 or 16 bits take 1 word, 17 to 32 take
// 2, and a size of 0 takes none.
long words_of(const GenSymbol& sym) { return (static_cast<long>(sym.size) + 15) / 16; }

// Finds the section by name or appends an empty one. The index is the section's position in the
// list, and it is what same_page later compares to tell whether two symbols share a section.
SectionPlacement& section_entry(DataState& d, const std::string& name) {
    for (auto& s : d.sections)
        if (s.name == name) return s;
    SectionPlacement s;
    s.name = name;
    s.index = static_cast<int>(d.sections.size());
    d.sections.push_back(std::move(s));
    return d.sections.back();
}

// Initialized const data is written into ".const" whatever its DATA_SECTION
// name, so that is where the layout places it too.
const std::string& section_name_for(const GenSymbol& sym, bool is_const) {
    // Static, because the function returns a reference: a plain local string would be gone when
    // the caller reads it.
    static const std::string bss = ".bss", cnst = ".const";
    if (is_const) return cnst;
    if (!sym.section.empty()) return sym.section;
    return bss;
}

// The prescan's own symbol tables (file scope and the open scopes), so that
// the references of its trees resolve as in the main pass.
struct Prescan {
    // Shared ownership matters here. `list` keeps a block static alive after its scope is cut from
    // `locals`, since storage is declared only when the whole file has been read.
    std::vector<std::shared_ptr<GenSymbol>> globals;
    std::vector<std::shared_ptr<GenSymbol>> locals;
    std::vector<std::size_t> opening{0};  // locals count at each depth's opening
    int depth = 0;
    int block = 0;
    int static_counter = 0;
    unsigned next_reference = 0;
    std::vector<std::shared_ptr<GenSymbol>> list;  // the globals list
    std::vector<bool> owned;                       // met inside a function
    // Words of the defining symbols in `list`. sym_scan chooses the layout order by this sum,
    // which leaves out alignment holes.
    long total_words = 0;
    bool names_only = false;  // -l: only the external names are looked for
};

// Wider than is_defining_class, as it takes in mere references too. collapse_and_define needs
// those to pass the first-use number of a reference on to the definition of the same name.
bool collected_class(int c) {
    switch (c) {
        case C_EXT: case C_STAT: case C_EXTREF: case C_USTATIC: case C_UEXT: case C_EXTLOADLABEL:
        case C_TASKENTRY: case 24: case C_EXTREGSYM: case 26: case C_EXTDEF:
            return true;
        default:
            return false;
    }
}

// Level 0 indexes the globals; a deeper level counts from where its scope begins in `locals`. With
// `opening` at {0, 0, 3}, level 2 index 1 is locals[4]. The no-symbol level must be tested first,
// and a level or index out of range makes the file invalid.
GenSymbol* prescan_resolve(EmitContext& ctx, Prescan& p, std::uint16_t level, std::uint16_t index) {
    if (level == kNoRef) return nullptr;
    if (level == 0) {
        if (index >= p.globals.size()) invalid_icode(ctx);
        return p.globals[index].get();
    }
    if (level > p.depth || level >= p.opening.size()) invalid_icode(ctx);
    std::size_t at = p.opening[level] + index;
    if (at >= p.locals.size()) invalid_icode(ctx);
    return p.locals[at].get();
}

// Notes the external names a tree names.
void note_externs(EmitContext& ctx, Prescan& p, const Tree* tree) {
    // An explicit stack replaces recursion, so a very deep tree cannot exhaust the call stack.
    std::vector<const Tree*> todo{tree};
    while (!todo.empty()) {
        const Tree* t = todo.back();
        todo.pop_back();
        if (t->node.op == NAME) {
            GenSymbol* s = prescan_resolve(ctx, p, t->node.level, t->node.index);
            if (s && s->storage_class == C_EXTREF) ctx.named_externs.insert(s->name);
        }
        if (t->right) todo.push_back(t->right.get());
        if (t->left) todo.push_back(t->left.get());
    }
}

// Asm text may name an external too: every word of it that could be a name
// counts.
void note_asm_names(EmitContext& ctx, const std::string& text) {
    // The set of characters is deliberately wide. From "CALL _foo,*" both CALL and _foo are noted;
    // a surplus word does no harm, because the set only decides which declared externals get a
    // ".globl".
    auto name_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '$' || c == '.';
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (!name_char(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && name_char(text[j])) ++j;
        ctx.named_externs.insert(text.substr(i, j - i));
        i = j;
    }
}

// Numbers the data symbols a statement names, in first-use order.
void scan_tree(EmitContext& ctx, Prescan& p, const Tree* tree) {
    std::vector<const Tree*> todo{tree};
    while (!todo.empty()) {
        const Tree* t = todo.back();
        todo.pop_back();
        if (t->node.op == NAME) {
            GenSymbol* s = prescan_resolve(ctx, p, t->node.level, t->node.index);
            // Only the first use sets the number. Symbols that are never laid out may use up
            // numbers as well, which is harmless, since only the order of the numbers counts.
            if (s && collected_class(s->storage_class) && s->reference == kNoReference)
                s->reference = p.next_reference++;
            if (s && s->storage_class == C_EXTREF) ctx.named_externs.insert(s->name);
        }
        // The right side is pushed first so that the left is popped first. The numbers therefore
        // follow the tree from left to right: in a = b + c, with none named before, a gets 0, b
        // gets 1 and c gets 2.
        if (t->right) todo.push_back(t->right.get());
        if (t->left) todo.push_back(t->left.get());
    }
}

// Functions take no data space and stay out. References are listed but add nothing to the total,
// because their storage is not reserved by this module.
void collect_global(EmitContext& ctx, Prescan& p, const std::shared_ptr<GenSymbol>& sym) {
    if (is_function_type(sym->type)) return;
    p.list.push_back(sym);
    p.owned.push_back(p.depth > 0);
    if (is_defining_class(sym->storage_class)) p.total_words += words_of(*sym);
    if (ctx.opt.trace) dump_symbol(*sym);
}

void release_scope(Prescan& p, std::size_t first) {
    // The test keeps resize from growing the table with null entries when `first` lies past the
    // end.
    if (first < p.locals.size()) p.locals.resize(first);
}

void scan_symbol(EmitContext& ctx, Prescan& p, BlockReader& in, bool initialized) {
    SymbolRecord r = decode_symbol(in, initialized);
    auto sym = std::make_shared<GenSymbol>();
    fill_symbol(*sym, r);
    sym->name.resize(std::min(sym->name.size(), kNameCapacity));
    sym->block = p.block & 0xFF;
    for (int i = 0; i < r.pragma_count; ++i) {
        if (in.next_start() != kPragma || in.truncated()) invalid_icode(ctx);
        PragmaRecord pr = decode_pragma(in);
        if ((pr.id == PRAGMA_DATA_SECTION || pr.id == PRAGMA_CODE_SECTION) && !pr.args.empty())
            sym->section = pr.args[0].substr(0, 1024);
    }
    if (initialized) {
        for (;;) {
            std::unique_ptr<Tree> t = decode_tree(in);
            if (t->node.op == ENDINIT) {
                // The closing node carries the final size and dimensions, which replace those of
                // the symbol record. This has to happen before words_of is used for the totals or
                // the placement.
                sym->size = t->node.value;
                sym->dims = t->node.dims;
                break;
            }
            note_externs(ctx, p, t.get());
        }
    }
    // Statics of the same name in different blocks need distinct assembler names: two statics _n
    // become _n$$1 and _n$$2. A name that starts with an underscore and already contains a dollar
    // sign is kept. The placement is looked up by name later, so the main pass must arrive at the
    // same names.
    if (sym->storage_class == C_STAT && !is_function_type(sym->type) && p.depth > 0) {
        std::size_t dollar = sym->name.find('$');
        if (!(!sym->name.empty() && sym->name[0] == '_' && dollar != std::string::npos))
            sym->name += strf("$$%d", ++p.static_counter);
    }
    // After an optimizer run, a symbol with both inline bits counts as an external reference. The
    // class is changed before `c` is read below, so the symbol is not noted as defined here.
    if ((sym->scqual & (SCQ_inline | SCQ_static_inline)) == (SCQ_inline | SCQ_static_inline) &&
        ctx.optimizer_run)
        sym->storage_class = C_EXTREF;
    else if (sym->storage_class == C_VARARG)
        sym->storage_class = C_ARG;
    // Labels leave the table at once in the main pass too.
    if (sym->storage_class != C_LABEL) (p.depth > 0 ? p.locals : p.globals).push_back(sym);
    int c = sym->storage_class;
    if (c == C_EXT || c == C_STAT || c == C_EXTDEF) ctx.named_externs.insert(sym->name);  // defined here
    // The symbol is already in its table, which later trees need to resolve their references; only
    // the layout work is left out.
    if (p.names_only) return;

    bool defining_init = c == C_EXT || c == C_STAT || c == 24 || c == C_EXTREGSYM || c == C_EXTDEF;
    // Such an object gets its place in ".const" now and returns before it can join the list;
    // otherwise it would be declared in ".bss" as well.
    if (initialized && defining_init && !is_function_type(sym->type) && is_const_object(sym->type, sym->qual)) {
        set_page(ctx, *sym, true);
        return;
    }
    if (collected_class(c)) collect_global(ctx, p, sym);
}

// Follows the scope records so that `depth` and `opening` agree with the levels used in the trees.
// `opening` holds depth + 1 entries after each opening or closing.
void control(Prescan& p, std::uint8_t sub) {
    switch (sub) {
        case kBF:
            p.depth = 1;
            p.block = 1;
            // Fills slots 0 and 1 together. Level 1 starts at the present end of `locals`; slot 0
            // is not used for lookups, as level 0 goes to the globals.
            p.opening.assign(2, p.locals.size());
            break;
        case kEF:
            // Drops everything from level 1 upwards, so inner scopes still open at the function's
            // end go too.
            if (p.opening.size() > 1) release_scope(p, p.opening[1]);
            p.depth = 0;
            p.block = 0;
            p.opening.resize(1);
            break;
        case kBB: case kEA:
            ++p.depth;
            // The block number only rises within a function and is not lowered at a block's end,
            // so two sibling blocks at the same depth get different numbers.
            ++p.block;
            p.opening.resize(static_cast<std::size_t>(p.depth) + 1);
            p.opening[static_cast<std::size_t>(p.depth)] = p.locals.size();
            break;
        case kEB:
            // An end without an open block is ignored, which keeps the depth from going negative.
            if (p.depth > 0 && static_cast<std::size_t>(p.depth) < p.opening.size()) {
                release_scope(p, p.opening[static_cast<std::size_t>(p.depth)]);
                --p.depth;
                p.opening.resize(static_cast<std::size_t>(p.depth) + 1);
            }
            break;
        default:
            break;
    }
}

// Reads the whole file; answers whether it ended at the end of the stream.
bool prescan_records(EmitContext& ctx, Prescan& p) {
    // A reader of its own over the bytes in memory, so the main pass's reader keeps its position.
    BlockReader in(ctx.icode_bytes);
    if (!in.check_header()) invalid_icode(ctx);
    try {
        for (;;) {
            std::uint8_t kind = in.next_start();
            if (in.truncated()) invalid_icode(ctx);
            switch (kind) {
                // Live registers, labels, comments and file names are of no use here, but decoding
                // them is what moves the reader on to the next record.
                case kLiveRegs: decode_live_regs(in); break;
                case kSymbol: case kInitSymbol: scan_symbol(ctx, p, in, kind == kInitSymbol); break;
                case kAsmText: note_asm_names(ctx, decode_asm_text(in).text); break;
                case kControl: {
                    ControlRecord r = decode_control(in);
                    if (r.sub < kBF || r.sub > kEL) invalid_icode(ctx);
                    control(p, r.sub);
                    break;
                }
                case kLabel: case icode::kCaseLabel: decode_label(in, kind); break;
                case kStatement: {
                    decode_statement_head(in);
                    std::unique_ptr<Tree> t = decode_tree(in);
                    scan_tree(ctx, p, t.get());
                    break;
                }
                case kComment: decode_text(in); break;
                case kAttribute:
                    // Any attribute but the leaf one stops the scan with false. sym_scan makes
                    // that a fatal error, or, when only names are wanted, leaves `externs_scanned`
                    // false.
                    if (in.u8() != kLeafAttribute) return false;
                    break;
                case kPragma: decode_pragma(in); break;
                case kFileName: decode_file_name(in); break;
                case kEndOfStream: return true;
                default: invalid_icode(ctx);  // as the main pass's reader refuses it
            }
        }
    } catch (const FormatError&) {
        invalid_icode(ctx);
    }
}

void trace_index(EmitContext& ctx, const char* title, std::size_t n) {
    if (!ctx.opt.trace) return;
    std::fputs(title, stdout);
    std::printf("global_index = %u\n", static_cast<unsigned>(n));
}

// Used when the defining symbols total at most one page: they are declared in order of appearance,
// and references are passed over.
void simple_order(EmitContext& ctx, Prescan& p) {
    trace_index(ctx, "---- IN simple_order\n", p.list.size());
    for (auto& s : p.list)
        if (is_defining_class(s->storage_class)) declare_storage(ctx, *s);
}

void collapse_and_define(EmitContext& ctx, Prescan& p) {
    trace_index(ctx, "---- IN sym_collapse_globals\n", p.list.size());
    auto& list = p.list;
    // Moves the definitions to the front. Both groups keep their order of appearance, which later
    // settles ties in the sort.
    std::stable_partition(list.begin(), list.end(),
                          [](const std::shared_ptr<GenSymbol>& s) { return is_defining_class(s->storage_class); });
    if (ctx.opt.trace) {
        std::fputs("---- class order\n", stdout);
        for (auto& s : list) dump_symbol(*s);
    }
    std::size_t undef = 0;
    while (undef < list.size() && is_defining_class(list[undef]->storage_class)) ++undef;
    if (ctx.opt.trace) std::printf("undef_index = %u\n", static_cast<unsigned>(undef));
    // An external declaration and its definition can be two symbols, with uses counted on either.
    // The definition takes the lower number: if it has 7 and the reference has 3, it sorts as 3.
    for (std::size_t i = 0; i < undef; ++i)
        for (std::size_t j = undef; j < list.size(); ++j)
            if (list[j]->name == list[i]->name)
                list[i]->reference = std::min(list[i]->reference, list[j]->reference);

    trace_index(ctx, "---- IN sym_def_globals\n", list.size());
    // Sorts the definitions only, small objects first and then by first use. One-word objects with
    // references 5 and 2 and a 40-word array with reference 0 come out as 2, 5, array. Objects
    // never named share one number and stay in order of appearance.
    std::stable_sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(undef),
                     [](const std::shared_ptr<GenSymbol>& a, const std::shared_ptr<GenSymbol>& b) {
                         long wa = words_of(*a), wb = words_of(*b);
                         if (wa != wb) return wa < wb;
                         return a->reference < b->reference;
                     });
    if (ctx.opt.trace) std::fputs("---- Declaring variables\n", stdout);
    for (std::size_t i = 0; i < undef; ++i) declare_storage(ctx, *list[i]);
    if (ctx.opt.trace) {
        std::fputs("---- Undefined variables\n", stdout);
        for (std::size_t j = undef; j < list.size(); ++j) dump_symbol(*list[j]);
    }
}

}  // namespace

bool is_32bit_object(const GenSymbol& sym) { return is_32bit_type(sym.type); }

// The classes whose storage this module reserves. Only these are declared, counted in the total
// and compared by page; for any other class the final place is not known here.
bool is_defining_class(int c) {
    return c == C_STAT || c == C_EXT || c == C_EXTDEF || c == C_EXTREGSYM || c == 24;
}

// Array derivations are peeled off together with their qualifier bits, so the element decides. For
// a pointer its own qualifier counts, not that of its target: const int t[4] and char *const p are
// const objects, const char *p is not.
bool is_const_object(std::uint32_t type, std::uint32_t qual) {
    while (((type >> 4) & 3u) == D_ARY) {
        type = (type & kBasicMask) | ((type >> 6) << 4);
        qual = (qual & 0xFu) | ((qual >> 6) << 4);
    }
    if (((type >> 4) & 3u) == D_PTR) return ((qual >> 4) & Q_CONST) != 0;
    return (qual & Q_CONST) != 0;
}

void sym_scan(EmitContext& ctx) {
    if (ctx.opt.no_layout) {
        // No layout, but the external names are still wanted.
        Prescan p;
        p.names_only = true;
        ctx.externs_scanned = prescan_records(ctx, p);  // the main pass judges the rest
        return;
    }
    if (ctx.opt.trace) std::fputs("\n================= SYMBOL PRESCAN START ==================\n", stdout);
    Prescan p;
    // The error is fatal, so no layout is made from a half-read file.
    if (!prescan_records(ctx, p)) compiler_error(ctx, "error in sym_scan", true);
    ctx.externs_scanned = true;
    // Exactly 128 words still keep the order of appearance; 129 bring in the sort. Objects in
    // named sections count towards the sum as well.
    if (p.total_words > kPageWords)
        collapse_and_define(ctx, p);
    else
        simple_order(ctx, p);
    if (ctx.opt.trace) std::fputs("\n================= SYMBOL PRESCAN DONE ==================\n", stdout);
}

// Gives the symbol the next free words of its section and records them under its name. The answer
// tells the caller whether the symbol is the section's first and whether a hole was left before
// it. Each call advances the section, so a symbol must be placed only once, in the order in which
// it is declared.
PagePlace set_page(EmitContext& ctx, const GenSymbol& sym, bool is_const) {
    PagePlace place;
    if (is_function_type(sym.type)) {
        std::printf("Internal error: set_page called for function %s\n", sym.name.c_str());
        return place;
    }
    DataState& d = ctx.data_state;
    SectionPlacement& s = section_entry(d, section_name_for(sym, is_const));
    place.first = !s.first_placed;
    s.first_placed = true;
    // Holes are never reused: the layout must be the one the assembler makes.
    if ((s.next + 1) % kPageWords == 0 && is_32bit_object(sym)) {
        if (s.name == ".bss") d.bss_holes.push_back(s.next);
        // With `next` at 127, a two-word value would have its halves on two pages. Word 127 is
        // skipped and the value takes 128 and 129, so one LDPK serves both halves.
        ++s.next;
        place.pad = true;
    }
    // The same place is kept twice: sym_def_page searches the section's members, while same_page
    // looks the name up in `placed`.
    s.members.push_back({sym.name, s.next});
    d.placed[sym.name] = {s.index, s.next, place.pad};
    s.next += words_of(sym);
    return place;
}

void declare_storage(EmitContext& ctx, const GenSymbol& sym) {
    if (ctx.opt.trace) dump_symbol(sym);
    bool layout = !ctx.opt.no_layout;
    PagePlace place;
    // The place is needed before any line is written, because the hole and the first position
    // decide the form of the directive. Without layout it keeps its default values.
    if (layout) place = set_page(ctx, sym, false);
    unsigned long words = static_cast<unsigned long>(words_of(sym));
    if (!sym.section.empty()) {
        // In a named section the hole is reserved by a directive of its own, which keeps the
        // assembler's count equal to the layout's. The running number keeps the filler labels
        // distinct.
        if (place.pad) write_tagged(ctx, strf("CCHOLE$%d\t.usect\t%s,1\n", ctx.data_state.filler_count++, sym.section.c_str()));
        write_tagged(ctx, strf("C%s\t.usect\t%s,%lu%s\n", sym.name.c_str(), sym.section.c_str(), words,
                               place.first ? ",1" : ""));
    } else {
        // The trailing 1 is the assembler's blocking flag, which keeps the object within a page.
        // It makes the assembler leave the same hole before a 32-bit object, so ".bss" needs no
        // filler line: a long _x gives ".bss _x,2,1".
        bool blocked = layout && (is_32bit_object(sym) || place.first);
        write_tagged(ctx, strf("C\t.bss\t%s,%lu%s\n", sym.name.c_str(), words, blocked ? ",1" : ""));
    }
}

// For a symbol of the main pass that the prescan has placed: a reference class becomes the
// defining one, so that same_page accepts the symbol even before its definition is read.
void sym_def_page(EmitContext& ctx, GenSymbol& sym, bool is_const) {
    if (ctx.opt.no_layout || is_function_type(sym.type)) return;
    DataState& d = ctx.data_state;
    const std::string& want = section_name_for(sym, is_const);
    const SectionPlacement* entry = nullptr;
    for (const auto& s : d.sections)
        if (s.name == want) entry = &s;
    if (!entry) {
        // A default section without an entry only means that nothing was placed there. A named
        // section should have been entered by the prescan, so its absence is reported.
        if (!sym.section.empty())
            compiler_error(ctx, "cannot find symbol section entry \"" + sym.section + "\" in sym_def_page");
        return;
    }
    for (const auto& m : entry->members) {
        if (m.name.compare(0, 513, sym.name, 0, 513) != 0) continue;
        if (sym.storage_class == C_USTATIC) sym.storage_class = C_STAT;
        if (sym.storage_class == C_EXTREF) sym.storage_class = C_EXT;
        return;
    }
}

// Compares the pages of two places in the same section. For words 120+4 and 126+3 the pages are
// 124/128 = 0 and 129/128 = 1, so the answer is false. False also stands for "not known", and
// ldpk_for then falls back on its narrower tests or loads the page.
bool same_page(const EmitContext& ctx, const GenSymbol* sym, long offset, const std::string& current,
               long current_offset) {
    if (ctx.opt.no_layout || !sym || current.empty()) return false;
    if (!is_defining_class(sym->storage_class)) return false;
    auto a = ctx.data_state.placed.find(sym->name);
    auto b = ctx.data_state.placed.find(current);
    if (a == ctx.data_state.placed.end() || b == ctx.data_state.placed.end()) return false;
    if (a->second.section != b->second.section) return false;
    return (a->second.offset + offset) / kPageWords == (b->second.offset + current_offset) / kPageWords;
}

// Answers whether the access needs an LDPK. With `write` false it only asks and changes nothing;
// with `write` true it also writes the load and records the new page. `block` tells apart equal
// names from different blocks.
bool ldpk_for(EmitContext& ctx, const GenSymbol* sym, long offset, int block, bool write, bool member) {
    DataState& d = ctx.data_state;
    const TrackedPage* tracked = nullptr;
    if (!ctx.data_page.empty()) {
        auto it = d.pages.find(ctx.data_page);
        if (it != d.pages.end()) tracked = &it->second;
    }
    // No symbol means an absolute address on page 0. The load is written even if DP is already
    // known to be 0.
    if (!sym) {
        if (write) {
            write_tagged(ctx, "\tLDPK\t0\n");
            if (ctx.labels) ctx.labels->code_written();
            TrackedPage t;
            t.known = t.absolute = true;
            ctx.data_page = "0";
            d.pages[ctx.data_page] = t;
            if (ctx.fn.summary) ctx.fn.summary->changes_page = true;
        }
        return true;
    }
    if (tracked && !tracked->absolute && tracked->defining &&
        same_page(ctx, sym, offset, tracked->name, tracked->offset))
        return false;
    bool same_symbol = tracked && !tracked->absolute && tracked->name == sym->name && tracked->block == block;
    // This needs no placement, so it also spares the load for repeated access to an external
    // symbol whose address is unknown.
    if (same_symbol && tracked->offset == offset) return false;
    // The layout never splits a 32-bit object across pages, so after a load for _x the word _x+1
    // needs none. Without layout that is not assured, and a member access may reach beyond the
    // object's two words.
    if (same_symbol && is_32bit_object(*sym) && !member && !ctx.opt.no_layout) return false;
    if (write) {
        // The offset is written as an unsigned 16-bit number, so -1 appears as 65535.
        std::string text = offset != 0 ? strf("%s+%u", sym->name.c_str(), static_cast<unsigned>(offset & 0xFFFF))
                                       : sym->name;
        write_tagged(ctx, "\tLDPK\t" + text + "\n");
        if (ctx.labels) ctx.labels->code_written();
        if (ctx.fn.summary) ctx.fn.summary->changes_page = true;
        TrackedPage t;
        t.known = true;
        t.name = sym->name;
        t.offset = offset;
        t.block = block;
        t.defining = is_defining_class(sym->storage_class);
        // The operand text doubles as the key into `pages`. Older entries stay there, so a key
        // that becomes current again still finds its details.
        ctx.data_page = text;
        d.pages[text] = t;
    }
    return true;
}

// With an empty key no page counts as known, so the next access through ldpk_for needs a load. To
// be used wherever DP may have changed unseen.
void forget_page(EmitContext& ctx) { ctx.data_page.clear(); }

}  // namespace kv::codegen
