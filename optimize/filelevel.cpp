/*
 * Drives the optimization of one input file in two passes over the same text. The first pass reads
 * each function, records where its body lies and what it calls, and discards the body. The call
 * graph is then built, numbered and reported, unmodified globals become const, and functions to
 * inline are chosen. The second pass seeks back to the recorded positions and compiles from the
 * highest number down, repeating while a call to a left-out function has been written. The steps
 * hand results on through the Context, the function table and each record's flag bits, so their
 * order is fixed.
 */
#include "optimize/filelevel.hpp"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "common/banner.hpp"
#include "common/file_identity.hpp"
#include "common/paths.hpp"
#include "optimize/callscan.hpp"
#include "optimize/fastcp.hpp"
#include "optimize/fold.hpp"
#include "optimize/flow.hpp"
#include "optimize/integrate.hpp"
#include "optimize/ipconst.hpp"
#include "optimize/ocg.hpp"
#include "optimize/passes.hpp"
#include "optimize/printer.hpp"
#include "optimize/reader.hpp"
#include "optimize/simpcfg.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// Strips one leading underscore only: "_main" becomes "main" and "__x" becomes "_x". The result is
// the key under which the first pass finds or makes the function's record.
std::string without_underscore(const std::string& s) {
    return !s.empty() && s[0] == '_' ? s.substr(1) : s;
}

// Where a function's body starts in the input and the symbol it was read with.
struct Body {
    Symbol* symbol = nullptr;
    std::size_t offset = 0;
};

std::uint16_t result_of(std::uint32_t t) {
    return static_cast<std::uint16_t>((t & kBasicMask) | ((t >> 2) & ~kBasicMask));
}

// Values of 16 and above carry at least one derivation (pointer, array or function) over the basic
// type in the low four bits, so they can't be plain arithmetic. Enums count as arithmetic here;
// void, struct and union do not.
bool arithmetic_basic(std::uint32_t t) {
    if (t >= 16) return false;
    switch (t) {
        case T_VOID: case T_STRUCT: case T_UNION: return false;
        default: return true;
    }
}

// Bits 4 and 5 hold the outermost derivation, and that alone decides. A pointer to an array
// passes, while an array of pointers does not, because its outermost derivation is the array.
bool pointer_type(std::uint32_t t) { return t >= 16 && (t >> 4 & 3) == D_PTR; }

bool pointer_or_arithmetic(std::uint32_t t) { return pointer_type(t) || arithmetic_basic(t); }

bool volatile_symbol(const Symbol& s) {
    return (node_qualifier(s.rec.stype, s.rec.squal) & Q_VOLATILE) != 0;
}

bool const_symbol(const Symbol& s) { return (node_qualifier(s.rec.stype, s.rec.squal) & Q_CONST) != 0; }

// A variable as the information file shows it: storage word, qualifiers of
// the base type, the base type and the declarator ("static const int k",
// "extern int *p", "int t[4]").
std::string decl_text(const Symbol& s) {
    static const char* const kBasic[16] = {"void", "(?-?-?)", "char", "short", "int", "long",
                                           "float", "double", "struct", "union", "enum",
                                           "long double", "unsigned char", "unsigned short",
                                           "unsigned", "unsigned long"};
    std::string out;
    std::uint8_t cls = s.rec.storage_class;
    if (s.rec.scqual & SCQ_cregister) out = "cregister ";
    else if ((s.rec.scqual & SCQ_register) || cls == 4) out = "register ";
    else if (cls == 2 || cls == 5 || cls == 19 || cls == 109) out = "extern ";
    else if (cls == 3 || cls == 14 || cls == 108) out = "static ";
    else if (cls == 13) out = "typedef ";
    std::uint32_t t = s.rec.stype;
    std::vector<std::uint32_t> derivations;
    // Derivations are two bits each, starting at bit 4, outermost first. The walk stops once no
    // bits are left above the current position, so a plain int gives an empty list.
    for (int k = 0; k < kMaxDerivations && (t >> (4 + 2 * k)) != 0; ++k) derivations.push_back(t >> (4 + 2 * k) & 3);
    std::uint32_t base_qual = (s.rec.squal >> (4 * derivations.size())) & 3;
    if (derivations.empty()) base_qual = s.rec.squal & 3;
    if (base_qual & Q_CONST) out += "const ";
    if (base_qual & Q_VOLATILE) out += "volatile ";
    out += kBasic[t & kBasicMask];
    out += " ";
    std::string decl = display_name(s.rec.name, true);
    bool after_pointer = false;
    std::size_t dim = 0;
    // The declarator grows outward from the name. For an array of pointers, "t" becomes "t[4]" and
    // then "*t[4]". For a pointer to an array, "p" becomes "*p", then "(*p)" and "(*p)[4]"; the
    // parentheses are needed because a suffix binds tighter than the star.
    for (std::uint32_t d : derivations) {
        if (d == D_PTR) {
            decl = "*" + decl;
            after_pointer = true;
            continue;
        }
        if (after_pointer) decl = "(" + decl + ")";
        after_pointer = false;
        if (d == D_ARY) {
            // Only array derivations consume an entry of dims, so dim counts arrays and not loop
            // rounds. An array with no recorded dimension is shown as "[]".
            decl += dim < s.rec.dims.size() ? "[" + std::to_string(s.rec.dims[dim]) + "]" : "[]";
            ++dim;
        } else {
            decl += "()";
        }
    }
    return out + decl;
}

// A name's position is the number of the flag bit it describes, so bit 4 (0x10) prints as
// FUN_cannot_inline. Adding or moving a flag means keeping this list in step with the flag
// constants, and the loop bound in report_function with its length.
const char* const kFlagNames[] = {
    "FUN_calls_INDIRECT", "FUN_never_returns", "FUN_calls_OUTSIDE", "FUN_calls_SYSTEM",
    "FUN_cannot_inline", "FUN_is_suppressed", "FUN_no_global_asg", "FUN_is_pragma_EXT",
    "FUN_is_processed", "FUN_is_anonymous", "FUN_is_interrupt", "FUN_follows_call",
    "FUN_value_needed", "FUN_is_pure_fun", "FUN_cannot_beta", "FUN_is_cg_root",
    "FUN_is_defined", "FUN_is_inlined", "FUN_no_ind_asg", "FUN_is_XCALLed",
    "FUN_is_called", "FUN_is_extern", "FUN_is_SYSTEM", "FUN_has_1_BB", "FUN_is_main",
};

// Holds what the passes share for one file. Methods must run as compile_file_two_pass calls them:
// bodies is filled by the first pass, ordered by the summary, and the second pass relies on both.
struct FileLevel {
    Context& ctx;
    FunctionTable& table;
    // Keyed by record address, so records must stay where they are for the whole run. The symbol
    // pointers inside must likewise outlive the first pass, since the bodies are read again under
    // them.
    std::map<const FunctionRecord*, Body> bodies;
    // After the summary, the index of a function here equals its number, and entry 0 is the record
    // standing for callers outside the file. Loops that concern real functions therefore start at
    // 1.
    std::vector<FunctionRecord*> ordered;
    std::vector<FunctionRecord*> undefined_system, undefined_outside;
    // Both assumptions start out true and are only ever cleared, in check_program_level. While
    // they hold, extern functions aren't made roots for being extern, and extern variables aren't
    // presumed touched by other files.
    bool not_called_from_outside = true;
    bool not_referenced_from_outside = true;

    explicit FileLevel(Context& c) : ctx(c), table(c.functions) {}

    // Does nothing without an information file, which is why several callers don't test info()
    // first. The test is still worth making where building the text is costly.
    void nfo(const std::string& s) const {
        if (ctx.nfo) std::fputs(s.c_str(), ctx.nfo);
    }
    bool info() const { return ctx.nfo != nullptr; }

    std::string shown(const FunctionRecord& f) const {
        auto it = bodies.find(&f);
        if (it != bodies.end() && it->second.symbol) return display_name(it->second.symbol->rec.name, true);
        return f.name;
    }

    bool taken(const FunctionRecord* f) const {
        return std::find(table.address_taken.begin(), table.address_taken.end(), f) !=
               table.address_taken.end();
    }

    // Drops the symbol keys with any bit set from bit 20 up and keeps the rest for the next
    // function. It has to follow every body read: otherwise keys of one function would still be
    // found while reading the next, and ctx.fn would hold the old body.
    void end_function() {
        for (auto it = ctx.by_key.begin(); it != ctx.by_key.end();) {
            if ((it->first >> 20) != 0) it = ctx.by_key.erase(it);
            else ++it;
        }
        ctx.fn = Function{};
    }

    // The first pass: every function scanned, nothing of its body written.
    void first_pass() {
        ctx.pass = 1;
        table.pass = 1;
        while (read_function(ctx)) {
            Symbol* s = ctx.fn.symbol;
            FunctionRecord& rec = table.find_or_make(without_underscore(s->rec.name));
            // The first body read under a name wins. A second one with the same name shares the
            // record but doesn't replace the stored position.
            if (!bodies.count(&rec)) bodies[&rec] = Body{s, ctx.bf_offset};
            // Every function is checked for integration, declared inline or not.
            check_integrable(ctx);
            FlowGraph g;
            sequence_statements(ctx);
            build_cfg(ctx, g);
            simplify_cfg(ctx, g);
            note_function_addresses(ctx, g);
            fast_cp(ctx, g, 2, false);
            scan_function_calls(ctx, g);
            collect_ipcp_facts(ctx, g);
            if (ctx.odb) std::fflush(ctx.odb);
            end_function();
        }
    }

    // Writes the same facts twice in different forms: prose for the information file, and flags
    // with raw counts for the debug file. The summary calls it before dropping undefined callees
    // from the function's list, so those still appear here.
    void report_function(FunctionRecord& f) {
        if (info()) {
            nfo("\n" + shown(f) + "()");
            nfo(" is called from " + std::to_string(f.call_count) + " sites in this file.\n");
            // Size 0 means there is no integrable body; integrable_candidate refuses it as well.
            if (f.size != 0 && !(f.flags & FUN_cannot_inline))
                nfo("    It appears to be inlineable (size = " + std::to_string(static_cast<unsigned>(f.size)) +
                    " units)\n");
            nfo("    It calls these functions:\n");
            if (f.callees.empty()) nfo("\t<NONE>\n");
            for (const FunctionRecord* g : f.callees) nfo("\t" + shown(*g) + "()\n");
        }
        if (ctx.odb) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "0x%08x", f.flags);
            std::string s = "\n" + f.name + "() has these properties: " + buf + "\n";
            for (int bit = 1; bit < 25; ++bit)
                if (f.flags & (1u << bit)) s += std::string("\t") + kFlagNames[bit] + "\n";
            s += "    Its integrable body size is " + std::to_string(static_cast<unsigned>(f.size)) + " units.\n";
            // 255 in arg_count marks a count that can't be relied on, as the summary sets for
            // roots, address-taken functions and undefined callees. It prints as -1.
            int args = f.arg_count == 255 ? -1 : f.arg_count;
            s += "    It is called with " + std::to_string(args) + " args from " + std::to_string(f.call_count) +
                 " sites in this file.\n";
            if (ctx.opt.switches[6] && !f.arg_facts.empty()) {
                s += "    with this common pattern of args: " + f.name + "(";
                for (std::size_t k = 0; k < f.arg_facts.size(); ++k) {
                    if (k) s += ", ";
                    const ArgFact& a = f.arg_facts[k];
                    if (a.varying || !a.value) {
                        s += "??";
                        continue;
                    }
                    std::string v = tree2infix(*a.value, [this](const Node& n) { return name_of(ctx, n); });
                    if (!v.empty() && v.back() == ';') v.pop_back();
                    s += v;
                }
                s += ")\n";
            }
            // Records hold callees only, so callers are found by searching every defined
            // function's list. The search stays complete while the summary trims those lists,
            // because trimming removes undefined functions only and f is defined.
            for (const FunctionRecord* caller : table.defined)
                if (std::find(caller->callees.begin(), caller->callees.end(), &f) != caller->callees.end())
                    s += "\t" + caller->name + "()\n";
            for (const FunctionRecord* g : f.callees) s += "\t" + g->name + "()\n";
            ctx.debug(s);
        }
    }

    // Turns the program mode into the two outside assumptions. Mode 0 clears both, mode 1 lets
    // outside code touch variables but not call functions, mode 3 the reverse, and mode 2 keeps
    // both. It needs file_facts complete, so it runs after the callees have been classified and
    // before roots are chosen.
    void check_program_level() {
        int mode = ctx.opt.program_mode;
        bool fall_back = false;
        if (!(table.file_facts & FILE_has_entry) && (mode == 1 || mode == 2)) {
            std::string w = "\n>>>> WARNING: Reverting to -op0: file has no entry functions!\n\n";
            if (ctx.nfo) nfo(w);
            else {
                std::fputs(w.c_str(), stdout);
                std::fflush(stdout);
            }
            fall_back = true;
        } else if (mode < 0) {
            // A negative mode keeps the assumptions only for a file that defines main and calls
            // nothing outside. One call to an undefined function that isn't a system function is
            // enough to give them up.
            fall_back = !((table.file_facts & FILE_defines_main) && !(table.file_facts & FILE_calls_outside));
        }
        if (mode == 0) not_called_from_outside = not_referenced_from_outside = false;
        else if (mode == 1) not_referenced_from_outside = false;
        else if (mode == 3) not_called_from_outside = false;
        if (fall_back) {
            ctx.debug("\n>>>> WARNING: Reverting to -op0!\n\n");
            not_called_from_outside = not_referenced_from_outside = false;
        }
    }

    // Settles for each file-level variable whether its initial value can stand in for it. The
    // value survives only for variables that are const already or become so here; for others it is
    // cleared, so later steps can't take a stale initial value for the current one.
    void make_globals_const() {
        std::vector<Symbol*> unreferenced, never_taken, never_modified;
        for (Symbol& s : ctx.symbols) {
            if (s.level != 0 || s.rec.storage_class == C_LABEL) continue;
            std::uint32_t t = s.rec.stype;
            if (t >= 16 && (t >> 4 & 3) == D_FCN) continue;
            std::uint8_t cls = s.rec.storage_class;
            constexpr std::uint16_t all = CQ_ALIASED | CQ_WRITTEN | CQ_REFERENCED;
            if (cls == C_EXT || cls == C_EXTREF) {
                // Another file may read, write or take the address of an extern variable, so
                // without the assumption it counts as all three, whatever this file does with it.
                if (!not_referenced_from_outside) s.rec.scqual |= all;
            } else if (cls != C_STAT && cls != C_USTATIC) {
                continue;
            }
            // Structs, unions and arrays aren't tracked as single values. Setting all three bits
            // keeps them out of the const conversion and the lists below.
            if (!pointer_or_arithmetic(t)) {
                s.rec.scqual |= all;
                s.init.reset();
            }
            if (volatile_symbol(s)) s.rec.scqual |= all;
            std::uint16_t q = s.rec.scqual;
            bool referenced = q & CQ_REFERENCED, aliased = q & CQ_ALIASED, written = q & CQ_WRITTEN;
            // A variable that is read but never written and has no initial value offers nothing to
            // substitute. Marking it aliased keeps it from being listed as never modified.
            if (!s.init && referenced && !aliased && !written) {
                s.rec.scqual |= CQ_ALIASED;
                aliased = true;
                if (info()) nfo("\nVariable has no explicitly assigned value:\n\t" + decl_text(s) + "\n");
            }
            if (referenced && !written && !aliased && s.init) {
                if (!const_symbol(s)) {
                    s.rec.squal |= t < 16 ? 0x1 : 0x10;
                    std::string value = tree2infix(*s.init, [this](const Node& n) { return name_of(ctx, n); });
                    if (!value.empty() && value.back() == ';') value.pop_back();
                    ctx.debug("\nMaking unmodified global variable CONST: " + s.rec.name + " = " + value + "\n");
                    if (info())
                        nfo("\nMaking unmodified global variable CONST:\n\t" + decl_text(s) + " = " + value + "\n");
                }
            } else if (!const_symbol(s)) {
                s.init.reset();
            }
            // A register variable has no address to take, so the alias bit is cleared, even if it
            // was set above. The flags are then read again, because the lists must reflect the
            // final bits; registers are left out of the never-taken list, where the remark would
            // say nothing.
            if (s.rec.scqual & (SCQ_cregister | SCQ_register)) s.rec.scqual &= static_cast<std::uint16_t>(~CQ_ALIASED);
            q = s.rec.scqual;
            if (!(q & CQ_REFERENCED)) unreferenced.push_back(&s);
            else {
                if (!(q & CQ_ALIASED) && !(q & (SCQ_cregister | SCQ_register))) never_taken.push_back(&s);
                if (!(q & CQ_ALIASED) && !(q & CQ_WRITTEN)) never_modified.push_back(&s);
            }
        }
        if (ctx.opt.info_level >= 2 && info()) {
            auto list = [this](const char* title, const std::vector<Symbol*>& v) {
                if (v.empty()) return;
                nfo(title);
                for (const Symbol* s : v) nfo("\t" + decl_text(*s) + "\n");
                nfo("\n");
            };
            list("Global variable is not referenced in this file:\n", unreferenced);
            list("Address of global variable is never taken:\n", never_taken);
            list("Global variable is not modified in this file:\n", never_modified);
        }
    }

    // Computes for every numbered function which others it can reach through any chain of calls;
    // one that reaches itself may be recursive. Number 0 stands for outside code and takes part in
    // the chains, so recursion by way of another file is caught too.
    void find_recursion() {
        std::size_t n = ordered.size();
        for (FunctionRecord* f : ordered) {
            f->reach.assign(n, false);
            for (const FunctionRecord* g : f->callees)
                if (g->number >= 0) f->reach[static_cast<std::size_t>(g->number)] = true;
            // If nothing outside calls in, outside code can't call main again either. Without
            // this, a main that calls an outside function would be reported as recursive.
            if (f->number == 0 && not_called_from_outside)
                for (const FunctionRecord* g : f->callees)
                    if ((g->flags & FUN_is_main) && g->number >= 0) f->reach[static_cast<std::size_t>(g->number)] = false;
            // An outside function may call back into the file, through whatever entry 0 reaches.
            if (f->flags & FUN_calls_OUTSIDE) f->reach[0] = true;
            // A system function can call back through a pointer it was given, as qsort does with
            // its comparison function, so every defined function whose address is taken counts as
            // reachable.
            if (!not_called_from_outside && (f->flags & FUN_calls_SYSTEM))
                for (const FunctionRecord* g : table.address_taken)
                    if ((g->flags & FUN_is_defined) && g->number >= 0) f->reach[static_cast<std::size_t>(g->number)] = true;
        }
        // Transitive closure; the intermediate function k must be the outermost loop for one sweep
        // to suffice. With 1 calling 2 and 2 calling 1, k = 1 adds 2 to the set of 2, then k = 2
        // adds 1 to the set of 1, and both are listed.
        for (std::size_t k = 0; k < n; ++k)
            for (FunctionRecord* f : ordered)
                if (f->reach[k])
                    for (std::size_t j = 0; j < n; ++j)
                        if (ordered[k]->reach[j]) f->reach[j] = true;
        if (info()) {
            nfo("\nThese functions may be recursive:\n");
            for (std::size_t k = 1; k < n; ++k)
                if (ordered[k]->reach[k]) nfo("\t" + shown(*ordered[k]) + "()\n");
        }
    }

    void choose_inlineable() {
        for (FunctionRecord* f : ordered)
            for (FunctionRecord* g : f->callees)
                if (g->number <= f->number) {
                    g->flags |= FUN_follows_call;
                    break;
                }
        int threshold = ctx.opt.inline_limit;
        std::vector<FunctionRecord*> candidates;
        for (std::size_t k = 1; k < ordered.size(); ++k)
            if (integrable_candidate(*ordered[k], threshold)) candidates.push_back(ordered[k]);
        // Goes from high numbers to low, which puts callees before callers outside cycles.
        // small_enough_to_inline adds the sizes of callees already inlined, so their fate has to
        // be known first.
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
            FunctionRecord& f = **it;
            if (declared_inline(f) || (threshold != 0 && small_enough_to_inline(f, threshold)))
                read_for_integration(f);
        }
        for (std::size_t k = 1; k < ordered.size(); ++k) {
            FunctionRecord& f = *ordered[k];
            if (!(f.flags & FUN_is_inlined)) continue;
            ctx.debug("\n\tMaking this function inlineable: " + f.name + "()\n\n");
            nfo("\nMaking this function inlineable: " + shown(f) + "()\n");
            // These functions still need a body of their own, for calls through a pointer, from
            // outside or around a cycle. They may be inlined but are not suppressed.
            if (f.flags & (FUN_is_anonymous | FUN_follows_call | FUN_is_cg_root)) continue;
            f.flags |= FUN_is_suppressed;
            ctx.debug("\tInlineable function will be suppressed: " + f.name + "()\n\n");
            nfo("Inlineable function will be suppressed: " + shown(f) + "()\n");
        }
    }

    bool declared_inline(const FunctionRecord& f) const {
        auto it = bodies.find(&f);
        return it != bodies.end() && it->second.symbol && (it->second.symbol->rec.scqual & SCQ_inline);
    }

    // Functions declared inline, or already flagged as inlined, skip the threshold and result type
    // tests. With a threshold of 0 they are the only candidates. Others must return void, a
    // pointer or an arithmetic value.
    bool integrable_candidate(const FunctionRecord& f, int threshold) const {
        if (!(f.flags & FUN_is_defined) || f.size == 0 || (f.flags & FUN_cannot_inline)) return false;
        if (declared_inline(f) || (f.flags & FUN_is_inlined)) return true;
        if (threshold == 0) return false;
        std::uint16_t r = f.result_type;
        if (!(r == T_VOID || pointer_type(r) || arithmetic_basic(r))) return false;
        return !(f.flags & (FUN_follows_call | FUN_never_returns));
    }

    // The body read again from its position and its integrable copy made.
    void read_for_integration(FunctionRecord& f) {
        auto it = bodies.find(&f);
        if (it == bodies.end()) return;
        const Body& b = it->second;
        int pass = ctx.pass;
        ctx.pass = 1;  // nothing of it is written
        ctx.in->seek(b.offset);
        ctx.level = 0;
        // The body is read under a fresh entry of the function's symbol, so
        // that the symbols made from its BF on follow that entry.
        ctx.symbols.push_back(*b.symbol);
        Symbol& again = ctx.symbols.back();
        // Ids count from 1 in table order: with 40 symbols present, the new entry gets id 41. The
        // push must leave existing entries in place, since bodies holds pointers to them.
        again.id = static_cast<std::uint32_t>(ctx.symbols.size());
        ctx.last_global = &again;
        // Getting the expected symbol back proves that the seek landed on this function's body;
        // anything else stops the run as invalid input.
        if (!read_function(ctx) || ctx.fn.symbol != &again) throw Stop(kInvalidIcode, true);
        make_integrable_definition(ctx);
        end_function();
        ctx.pass = pass;
    }

    // Completes the call graph, then decides on it. First come indirect and undefined callees,
    // then the outside assumptions, roots and inlining bars, then numbering, and last the steps
    // that need the numbers. A file with no defined functions returns early and leaves ordered
    // empty.
    void summary() {
        auto& defined = table.defined;
        std::sort(defined.begin(), defined.end(),
                  [](const FunctionRecord* a, const FunctionRecord* b) { return a->name < b->name; });
        if (defined.empty()) return;
        ctx.debug("\f\n\n\t\t======File-level Optimization Summary======\n");
        nfo("\n\t\t======File-level Optimization Summary======\n\n");
        FunctionRecord& outside = table.outside();
        // Calls through pointers may reach every function whose address is taken.
        for (FunctionRecord* f : defined)
            if (f->flags & FUN_calls_INDIRECT)
                for (FunctionRecord* g : table.address_taken)
                    if ((g->flags & FUN_is_defined) &&
                        std::find(f->callees.begin(), f->callees.end(), g) == f->callees.end())
                        f->callees.push_back(g);
        // The address of an undefined function may be used for a call, so it counts as a call
        // outside the file even if no direct one exists.
        for (const FunctionRecord* g : table.address_taken)
            if (!(g->flags & FUN_is_defined)) table.file_facts |= FILE_calls_outside;
        for (FunctionRecord* f : defined) {
            for (FunctionRecord* g : f->callees) {
                if (g->flags & FUN_is_defined) continue;
                if (!(g->flags & FUN_is_SYSTEM)) {
                    f->flags |= FUN_calls_OUTSIDE;
                    table.file_facts |= FILE_calls_outside;
                } else {
                    f->flags |= FUN_calls_SYSTEM;
                }
                // With no body here to adapt, the arguments passed to an undefined function must
                // stay as they are, so its argument facts are dropped.
                g->flags |= FUN_cannot_beta;
                g->arg_count = 255;
                g->arg_facts.clear();
            }
            if (f->flags & FUN_has_1_BB)
                for (const FunctionRecord* g : f->callees)
                    if (g->flags & FUN_never_returns) f->flags |= FUN_never_returns;
        }
        check_program_level();
        for (FunctionRecord* f : defined) {
            bool addressed = f->flags & FUN_is_anonymous;
            // Extern and address-taken functions become roots only when outside code may call in.
            // An address-taken function is still tied to the outside record below in either case.
            if (not_called_from_outside ? false : (f->flags & (FUN_is_extern | FUN_is_anonymous)))
                f->flags |= FUN_is_cg_root;
            bool root = f->flags & FUN_is_cg_root;
            bool is_void = f->result_type == T_VOID;
            // Callers that can't be seen may use the result, so it has to be produced.
            if (!is_void && (root || addressed)) f->flags |= FUN_value_needed;
            if (f->flags & FUN_is_suppressed) f->flags |= FUN_is_processed;
            const Body& b = bodies[f];
            bool declared_inline = b.symbol && (b.symbol->rec.scqual & SCQ_inline);
            // An inline declaration overrides these bars. Otherwise main, interrupt functions,
            // void functions whose value is used, and functions flagged FUN_is_XCALLed are kept
            // out, the last unless they return an integral type other than long or unsigned long.
            if (!declared_inline) {
                bool small_result = f->result_type < 16 && is_integral_type(f->result_type) &&
                                    f->result_type != T_LONG && f->result_type != T_ULONG;
                if ((f->flags & (FUN_is_main | FUN_is_interrupt)) ||
                    (is_void && (f->flags & FUN_value_needed)) ||
                    ((f->flags & FUN_is_XCALLed) && !small_result))
                    f->flags |= FUN_cannot_inline;
            }
            // Numbering starts from the outside record, so a function that may be entered from
            // there must be among its callees; otherwise it could be left without a number and be
            // taken for uncalled.
            if (root || addressed)
                if (std::find(outside.callees.begin(), outside.callees.end(), f) == outside.callees.end())
                    outside.callees.push_back(f);
            if (root || addressed) {
                f->arg_count = 255;
                f->arg_facts.clear();
                f->flags |= FUN_cannot_beta;
            }
            report_function(*f);
            // From here on the graph holds defined functions only. Undefined callees move to the
            // two report lists, each once, and the outside record is dropped as a callee;
            // find_recursion puts that link back from the FUN_calls_OUTSIDE flag.
            std::vector<FunctionRecord*> kept;
            for (FunctionRecord* g : f->callees) {
                if (g->flags & FUN_is_defined) kept.push_back(g);
                else if (g == &outside) continue;
                else {
                    auto& list = (g->flags & FUN_is_SYSTEM) ? undefined_system : undefined_outside;
                    if (std::find(list.begin(), list.end(), g) == list.end()) list.push_back(g);
                }
            }
            f->callees = std::move(kept);
        }
        ordered = number_call_graph(outside);
        // Functions never called are not compiled.
        if (info() || !ctx.opt.quiet) {
            for (FunctionRecord* f : defined) {
                // A number still at -1 means that the walk from the outside record never reached
                // the function.
                if (f->number != -1 || (f->flags & FUN_is_suppressed) || (f->flags & FUN_is_anonymous)) continue;
                nfo("\n>>>> WARNING - Function is not called and will not be compiled: " + shown(*f) + "()\n");
                if (!ctx.opt.quiet) {
                    std::fputs(function_note_line(f->file_name, shown(*f), " (not called, so not compiled)\n").c_str(),
                               stdout);
                    std::fflush(stdout);
                }
            }
        }
        if (ordered.empty()) return;
        make_globals_const();
        find_recursion();
        analyze_cg_for_ipcp(ctx, ordered);
        choose_inlineable();
        if (info() && (!undefined_system.empty() || !undefined_outside.empty())) {
            nfo("\nThese external functions are called but not defined here:\n");
            for (const FunctionRecord* g : undefined_system) nfo("\t" + g->name + "()\n");
            for (const FunctionRecord* g : undefined_outside) nfo("\t" + g->name + "()\n");
        }
        if (ctx.odb) {
            if (!undefined_system.empty()) {
                ctx.debug("\nThese SYSTEM functions are called but not defined:\n");
                for (const FunctionRecord* g : undefined_system) ctx.debug("\t" + g->name + "()\n");
            }
            if (!undefined_outside.empty()) {
                ctx.debug("\nThese OUTSIDE functions are called but not defined:\n");
                for (const FunctionRecord* g : undefined_outside) ctx.debug("\t" + g->name + "()\n");
            }
        }
        if (ctx.opt.call_graph) write_call_graph();
        if (ctx.odb)
            for (const FunctionRecord* f : ordered) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%3d: ", f->number);
                ctx.debug(buf + f->name + "\n");
            }
        constant_variables();
    }

    // Reports the outcome of make_globals_const. The debug file gets a line for every referenced
    // scalar or pointer that qualifies, while the information file gets only those that are const
    // with a known value.
    void constant_variables() {
        bool titled = false;
        for (const Symbol& s : ctx.symbols) {
            if (s.level != 0 || !(s.rec.scqual & CQ_REFERENCED)) continue;
            std::uint32_t t = s.rec.stype;
            if (t >= 16 && (t >> 4 & 3) == D_FCN) continue;
            std::uint8_t cls = s.rec.storage_class;
            bool is_const = const_symbol(s);
            // An extern variable that isn't const is skipped when other files may touch it,
            // because its flags then say nothing about its use in this file.
            if (cls == C_EXT || cls == C_EXTREF) {
                if (!is_const && !not_referenced_from_outside) continue;
            } else if (cls != C_STAT && cls != C_USTATIC) {
                continue;
            }
            if (volatile_symbol(s) || !pointer_or_arithmetic(t)) continue;
            std::string value;
            if (s.init) {
                value = tree2infix(*s.init, [this](const Node& n) { return name_of(ctx, n); });
                if (!value.empty() && value.back() == ';') value.pop_back();
            }
            if (ctx.odb) {
                std::string line = "\tCQ_ALIASED=" + std::to_string((s.rec.scqual & CQ_ALIASED) ? 1 : 0) +
                                   ", CQ_WRITTEN=" + std::to_string((s.rec.scqual & CQ_WRITTEN) ? 1 : 0) +
                                   ", sym: " + s.rec.name;
                if (is_const && s.init) line += " = " + value;
                ctx.debug(line + "\n");
            }
            if (info() && is_const && s.init) {
                if (!titled) nfo("Variable's value is constant in this file:\n");
                titled = true;
                nfo("    " + decl_text(s) + " = " + value + "\n");
            }
        }
    }

    // Not being able to open the file costs only a warning, since the graph is a by-product. A
    // failed write, however, removes the partial file and stops the run.
    void write_call_graph() {
        std::string base = ctx.in_name;
        strip_extension(base);
        std::string name = ctx.in_name;
        set_extension(name, "ocg", true);
        ctx.debug("\n  DUMPING CALL GRAPH TO " + base + "\n");
        // Opening for writing empties a file at once, so the name is first compared with the
        // input, the output and any open report file. A match is handled like a failed open.
        bool clash = kv::same_file(name, ctx.out_name) || (ctx.nfo && kv::same_file(name, ctx.nfo_name)) ||
                     (ctx.odb && kv::same_file(name, ctx.odb_name)) || kv::same_file(name, ctx.in_name);
        std::error_code ec;
        std::FILE* f = clash || std::filesystem::is_directory(name, ec) ? nullptr : std::fopen(name.c_str(), "w");
        if (!f) {
            std::string w = "\n>>>> Warning: Cannot open call graph file : " + name + "\n\n";
            std::fputs(w.c_str(), stdout);
            std::fflush(stdout);
            return;
        }
        nfo("\nThe call graph has been written in GDL form to file <" + base + ".ocg>.\n\n");
        std::string text = call_graph_text(ordered, base);
        bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // The close is checked too, because buffered text may reach the disk only then. Putting
        // fclose first makes sure that it runs even after a short write.
        ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            kv::remove_partial_output(name);
            throw Stop("\n>> Cannot write call graph file : " + name + ": " + std::strerror(errno) +
                           ", Aborting\n",
                       true);
        }
    }

    // Compiles one function from its recorded position. The file name is written only when it
    // differs from the last one, and the symbol goes out ahead of its body. Unlike
    // read_for_integration, it reads the body under the original symbol, so that last_global and
    // the check refer to the same entry.
    void compile_pass2(FunctionRecord& f) {
        const Body& b = bodies[&f];
        if (f.file_name != ctx.source_name) {
            ctx.source_name = f.file_name;
            write_file_name(ctx, f.file_name);
        }
        write_symbol(ctx, *b.symbol, false);
        ctx.in->seek(b.offset);
        ctx.level = 0;
        ctx.last_global = b.symbol;
        if (!read_function(ctx) || ctx.fn.symbol != b.symbol) throw Stop(kInvalidIcode, true);
        // current is set only while the function is being compiled, so a stale record can't be
        // picked up between functions.
        table.current = &f;
        compile_function(ctx);
        table.current = nullptr;
        end_function();
        // Keeps the repeated rounds of the second pass from compiling the function again, which is
        // also what brings them to an end.
        f.flags |= FUN_is_processed;
    }

    void second_pass() {
        ctx.pass = 2;
        table.pass = 2;
        if (ctx.nfo) std::fflush(ctx.nfo);
        if (ctx.odb) {
            std::fflush(ctx.odb);
            std::string title = "VRXQ47xx ANSI C Optimizer";
            title.resize(37, ' ');
            std::printf("%sPass 2\n", title.c_str());
            std::fflush(stdout);
        }
        // Compiling a function may write a call to one that had been left out. Say f is suppressed
        // and main keeps a call to it: f then appears in needed, the next round clears its flag
        // and compiles it, and a last round finds nothing to do and ends the loop.
        for (bool any = true; any;) {
            any = false;
            // A function whose call was written after all must be compiled.
            if (ctx.inline_state)
                for (std::size_t k = 1; k < ordered.size(); ++k) {
                    FunctionRecord& f = *ordered[k];
                    if (!(f.flags & FUN_is_suppressed) || !ctx.inline_state->needed.count(f.name)) continue;
                    f.flags &= ~FUN_is_suppressed;
                    ctx.debug("\n!!! " + f.name + "() must be unsuppressed !!!\n\n");
                }
            // The condition tests k before lowering it. With three entries the body sees 2 and
            // then 1, never 0, which is the outside record; an empty list gives no rounds at all.
            for (std::size_t k = ordered.size(); k-- > 1;) {
                FunctionRecord& f = *ordered[k];
                if (f.flags & (FUN_is_processed | FUN_is_suppressed)) continue;
                if (!bodies.count(&f)) continue;
                compile_pass2(f);
                any = true;
            }
            // A function the call graph left out (the first pass found no
            // call to it) is compiled when a call to it was written after all.
            if (ctx.inline_state)
                for (FunctionRecord* f : table.defined) {
                    if (f->number >= 0 || (f->flags & FUN_is_processed) || !bodies.count(f) ||
                        !ctx.inline_state->needed.count(f->name))
                        continue;
                    f->flags &= ~FUN_is_suppressed;
                    ctx.debug("\n!!! " + f->name + "() must be compiled !!!\n\n");
                    compile_pass2(*f);
                    any = true;
                }
        }
        if (!ctx.opt.quiet)
            for (const FunctionRecord* f : ordered) {
                if (!(f->flags & FUN_is_suppressed) || !bodies.count(f)) continue;
                const Symbol* s = bodies.at(f).symbol;
                if ((s->rec.scqual & SCQ_inline) && (s->rec.scqual & SCQ_static_inline)) continue;
                std::fputs(function_note_line(f->file_name, shown(*f), " (inlined and suppressed)\n").c_str(), stdout);
            }
        std::fflush(stdout);
    }
};

}  // namespace

// Pads the name to 21 columns so that the remarks line up: "main" gets 17 spaces. Longer names are
// not cut, and the remark then follows directly.
std::string function_note_line(const std::string& file, const std::string& name, const std::string& what) {
    std::string s = "   \"" + file + "\"   ==> " + name;
    if (name.size() < 21) s.append(21 - name.size(), ' ');
    return s + what;
}

// Weighs the code growth of inlining, which is size times copies, against the threshold. Size
// includes callees already inlined, and a function that must also keep its own body counts one
// more copy. With size 30, three calls and a threshold of 100, 90 passes, but a root gives 120 and
// fails.
bool small_enough_to_inline(const FunctionRecord& f, int threshold) {
    long long size = f.size;
    for (const FunctionRecord* g : f.callees)
        if (g->flags & FUN_is_inlined) size += g->size;
    long long uses = f.call_count;
    if (f.flags & (FUN_is_anonymous | FUN_follows_call | FUN_is_cg_root)) ++uses;
    // Bodies under 21 units with at most one callee are accepted whatever the threshold or the
    // number of calls.
    if (size < 21 && f.callees.size() <= 1) return true;
    return size * uses <= threshold;
}

// Numbers functions in reverse order of completion of a depth-first walk, so callers come before
// callees except where a call closes a cycle. If the root calls a and b, and a calls b, they
// finish as b, a, root and get root 0, a 1, b 2. Functions the walk doesn't reach keep their old
// number.
std::vector<FunctionRecord*> number_call_graph(FunctionRecord& root) {
    std::vector<FunctionRecord*> done;
    std::vector<std::pair<FunctionRecord*, std::size_t>> stack{{&root, 0}};
    std::map<const FunctionRecord*, bool> seen{{&root, true}};
    while (!stack.empty()) {
        // f and cursor refer into the stack's top entry. The cursor is advanced before the push,
        // which may move the entries, and neither is used after it.
        auto& [f, cursor] = stack.back();
        if (cursor < f->callees.size()) {
            FunctionRecord* g = f->callees[cursor++];
            if (!seen[g]) {
                // Marked when pushed, not when finished, so a cycle can't push the same function
                // twice.
                seen[g] = true;
                stack.push_back({g, 0});
            }
            continue;
        }
        // The record is saved before the pop, because f ceases to exist with the stack entry.
        done.push_back(f);
        stack.pop_back();
    }
    std::reverse(done.begin(), done.end());
    for (std::size_t k = 0; k < done.size(); ++k) done[k]->number = static_cast<std::int16_t>(k);
    return done;
}

void compile_file_two_pass(Context& ctx) {
    FileLevel run(ctx);
    run.first_pass();
    run.summary();
    run.second_pass();
}

}  // namespace kv::refine
