// regcheck: the allocation check of an optimized icode file, for the tests.
//
//     regcheck [-l] [-v70] [-gAR6] [-gAR7] file.opt
//
// For every function it recomputes which register variables (class C_REG,
// register number in the offset) are live between statements, from the
// statements and labels alone (a conditional branch jumps when its test is
// false: each way takes what the test surely set on it), and checks:
//   - no variable in AR5 is live across a call;
//   - no assignment to a register variable overwrites another variable of
//     the same register that is still live (a plain copy of one into the
//     other anywhere in the statement, or a chained store into both,
//     excepted: both then hold one value; so is a write inside the value
//     of a statement's own store into the other, b = a-- + c, when that
//     value does not read it);
//   - a reserved register (-gAR6, -gAR7) holds no variable;
//   - BRCR (register 8) holds a variable only under -v70;
//   - every '!' record before a statement covers the registers live there,
//     and one right after a block's last statement those live after it.
// With -l it first lists each function's locals in the order written, as
// NAME CLASS OFFSET (class by number: 1 automatic, 3 static, 4 register
// with its number, 22 covering register with its number).
// Each fault is one line on standard output; the exit status is 1 when there
// was any, 2 for a file that cannot be read, else 0.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "parse/icode/block_reader.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"
#include "parse/icode/records.hpp"

using namespace kv::icode;

namespace {

struct Sym {
    std::string name;
    std::uint8_t cls = 0;
    std::uint32_t offset = 0;
};

struct Item {
    enum Kind { stmt, lab, live } kind = stmt;
    std::unique_ptr<Tree> tree;
    int label = 0;
    std::uint64_t mask = 0;
    int line = 0;
};

struct Function {
    std::string name;
    std::vector<Sym> params, locals;
    std::vector<Item> items;
};

using Set = std::uint64_t;

struct Checker {
    bool v70 = false, ar6 = false, ar7 = false, list = false;
    int faults = 0;
    const Function* fn = nullptr;

    const Sym* sym_of(const Tree* t) const {
        if (!t || t->node.op != NAME) return nullptr;
        const std::vector<Sym>* list = t->node.level == 1 ? &fn->params : t->node.level == 2 ? &fn->locals : nullptr;
        if (!list || t->node.index >= list->size()) return nullptr;
        return &(*list)[t->node.index];
    }
    int reg_of(const Tree* t) const {
        const Sym* s = sym_of(t);
        if (!s || s->cls != C_REG || s->offset > 63) return -1;
        return static_cast<int>(s->offset);
    }

    void fault(const std::string& what, int line) {
        ++faults;
        if (line > 0) std::printf("%s: line %d: %s\n", fn->name.c_str(), line, what.c_str());
        else std::printf("%s: %s\n", fn->name.c_str(), what.c_str());
    }

    // One statement's reads and writes, left operands before right ones and
    // a store's value before the store; `bit` maps a NAME to its bit.
    // `known`: what this path through the statement has surely set so far
    // (a read of it is no use of the value before the statement); the
    // operands that && || ?: may skip see the sets of their own path only.
    // `writes`: everything any path sets.
    template <class Bit>
    static void scan(const Tree* t, const Bit& bit, Set& known, Set& uses, Set& writes, bool& call) {
        if (!t) return;
        std::uint8_t op = t->node.op;
        if (op == CALL || op == UCALL || op == STCALL || op == USTCALL || op == XCALL || op == UXCALL || op == ICALL)
            call = true;
        if (op == NAME) {
            uses |= bit(t) & ~known;
            return;
        }
        if (op == ASG && t->left && t->left->node.op == NAME) {
            scan(t->right.get(), bit, known, uses, writes, call);
            known |= bit(t->left.get());
            writes |= bit(t->left.get());
            return;
        }
        if (op == SWITCH || op == STDOT || op == STREF) {
            scan(t->left.get(), bit, known, uses, writes, call);
            return;
        }
        if (op == ANDAND || op == OROR || op == QUEST) {
            scan(t->left.get(), bit, known, uses, writes, call);
            const Tree* r = t->right.get();
            if (op == QUEST && r && r->node.op == COLON) {
                Set k1 = known, k2 = known;
                scan(r->left.get(), bit, k1, uses, writes, call);
                scan(r->right.get(), bit, k2, uses, writes, call);
                known |= k1 & k2;
            } else {
                Set k = known;
                scan(r, bit, k, uses, writes, call);
            }
            return;
        }
        scan(t->left.get(), bit, known, uses, writes, call);
        scan(t->right.get(), bit, known, uses, writes, call);
    }

    // The bits a tree surely sets whenever it is evaluated (not what only
    // some paths through &&, || or ?: set); `bit` maps a NAME to its bit.
    template <class Bit>
    static void sure_defs(const Tree* t, const Bit& bit, Set& defs) {
        if (!t) return;
        std::uint8_t op = t->node.op;
        if (op == ASG && t->left && t->left->node.op == NAME) {
            sure_defs(t->right.get(), bit, defs);
            defs |= bit(t->left.get());
            return;
        }
        if (op == SWITCH || op == STDOT || op == STREF || op == ANDAND || op == OROR || op == QUEST) {
            sure_defs(t->left.get(), bit, defs);
            return;
        }
        sure_defs(t->left.get(), bit, defs);
        sure_defs(t->right.get(), bit, defs);
    }

    // The bits a test surely sets when it turns out true (`on_true`) and
    // when it turns out false: (c && (x = e, 1)) sets x whenever it is true.
    template <class Bit>
    static void test_defs(const Tree* t, const Bit& bit, Set& on_true, Set& on_false) {
        on_true = on_false = 0;
        if (!t) return;
        std::uint8_t op = t->node.op;
        Set lt = 0, lf = 0, rt = 0, rf = 0;
        switch (op) {
            case EXCLAIM:
                test_defs(t->left.get(), bit, on_false, on_true);
                return;
            case EQ: case NEQ:
                // A comparison with 0 is the operand's own test, turned
                // round for ==.
                if (t->right && t->right->node.op == ICON && t->right->node.value == 0 && t->left) {
                    if (op == EQ) test_defs(t->left.get(), bit, on_false, on_true);
                    else test_defs(t->left.get(), bit, on_true, on_false);
                    return;
                }
                break;
            case ANDAND:
                test_defs(t->left.get(), bit, lt, lf);
                test_defs(t->right.get(), bit, rt, rf);
                on_true = lt | rt;
                on_false = lf & (lt | rf);
                return;
            case OROR:
                test_defs(t->left.get(), bit, lt, lf);
                test_defs(t->right.get(), bit, rt, rf);
                on_true = lt & (lf | rt);
                on_false = lf | rf;
                return;
            case COMMAOP: {
                Set first = 0;
                sure_defs(t->left.get(), bit, first);
                test_defs(t->right.get(), bit, rt, rf);
                on_true = first | rt;
                on_false = first | rf;
                return;
            }
            case QUEST:
                if (t->right && t->right->node.op == COLON) {
                    Set at = 0, af = 0, bt = 0, bf = 0;
                    test_defs(t->left.get(), bit, lt, lf);
                    test_defs(t->right->left.get(), bit, at, af);
                    test_defs(t->right->right.get(), bit, bt, bf);
                    on_true = (lt | at) & (lf | bt);
                    on_false = (lt | af) & (lf | bf);
                    return;
                }
                break;
            default:
                break;
        }
        sure_defs(t, bit, on_true);
        on_false = on_true;
    }

    // Where control goes from each statement, with what the statement
    // surely set on the way: a conditional branch jumps when its test is
    // false and goes on to the next statement when it is true.
    struct Edge {
        std::size_t to;
        Set defs;
    };
    template <class Bit>
    std::vector<std::vector<Edge>> edges(const Function& f, const std::vector<std::size_t>& stmts,
                                         const std::map<int, std::size_t>& label_at, const std::vector<Set>& defs,
                                         const Bit& bit) const {
        std::size_t n = stmts.size();
        std::vector<std::vector<Edge>> succ(n);
        for (std::size_t k = 0; k < n; ++k) {
            const Tree* t = f.items[stmts[k]].tree.get();
            Set jump = defs[k], next = defs[k];
            if (t->node.op == CBRANCH) {
                Set on_true = 0, on_false = 0;
                test_defs(t->left.get(), bit, on_true, on_false);
                jump |= on_false;
                next |= on_true;
            }
            std::vector<int> refs;
            bool has_default = false;
            labelrefs(t, refs, has_default);
            for (int l : refs) {
                auto it = label_at.find(l);
                if (it != label_at.end() && it->second < n) succ[k].push_back({it->second, jump});
            }
            std::uint8_t op = t->node.op;
            bool falls = !(op == BRANCH || op == RETURN || op == URETURN || (op == SWITCH && has_default));
            if (falls && k + 1 < n) succ[k].push_back({k + 1, next});
        }
        return succ;
    }

    // Live sets to a fixed point: `in` before each statement, `out` after
    // it, and `through` the bits live before it whose values some successor
    // still reads (not set on the way there).
    static void solve(const std::vector<std::vector<Edge>>& succ, const std::vector<Set>& uses,
                      std::vector<Set>& in, std::vector<Set>& out, std::vector<Set>& through) {
        std::size_t n = succ.size();
        in.assign(n, 0);
        out.assign(n, 0);
        through.assign(n, 0);
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t k = n; k-- > 0;) {
                Set o = 0, th = 0;
                for (const Edge& e : succ[k]) {
                    o |= in[e.to];
                    th |= in[e.to] & ~e.defs;
                }
                Set i = th | uses[k];
                if (o != out[k] || i != in[k] || th != through[k]) changed = true;
                out[k] = o;
                in[k] = i;
                through[k] = th;
            }
        }
    }

    static void labelrefs(const Tree* t, std::vector<int>& out, bool& has_default) {
        if (!t) return;
        if (t->node.op == LABELREF) out.push_back(static_cast<int>(t->node.value));
        if (t->node.op == DEFAULT) has_default = true;
        labelrefs(t->left.get(), out, has_default);
        labelrefs(t->right.get(), out, has_default);
    }

    void check(const Function& f) {
        fn = &f;
        if (list) {
            std::printf("%s:", f.name.c_str());
            for (const Sym& s : f.locals) std::printf(" %s %d %u", s.name.c_str(), s.cls, s.offset);
            std::printf("\n");
        }
        // Reserved registers and BRCR.
        for (const Sym& s : f.locals) {
            if (s.cls != C_REG) continue;
            if ((s.offset == 6 && ar6) || (s.offset == 7 && ar7))
                fault("reserved register AR" + std::to_string(s.offset) + " holds " + s.name, 0);
            if (s.offset == 8 && !v70) fault("BRCR holds " + s.name + " outside version 70", 0);
            if (s.offset > 8 || (s.offset < 5 && s.offset != 8))
                fault("register " + std::to_string(s.offset) + " is no variable register (" + s.name + ")", 0);
        }
        // Statements and where control goes from each.
        std::vector<std::size_t> stmts;
        std::map<int, std::size_t> label_at;  // label -> index into stmts of the next statement
        for (std::size_t i = 0; i < f.items.size(); ++i) {
            if (f.items[i].kind == Item::stmt) stmts.push_back(i);
            if (f.items[i].kind == Item::lab) label_at[f.items[i].label] = stmts.size();
        }
        std::size_t n = stmts.size();
        std::vector<Set> uses(n), defs(n), maybe(n), in, out, through;
        std::vector<char> calls(n);
        auto reg_bit = [this](const Tree* t) -> Set {
            int r = reg_of(t);
            return r >= 0 ? Set{1} << r : 0;
        };
        for (std::size_t k = 0; k < n; ++k) {
            const Tree* t = f.items[stmts[k]].tree.get();
            bool call = false;
            scan(t, reg_bit, defs[k], uses[k], maybe[k], call);
            calls[k] = call;
        }
        solve(edges(f, stmts, label_at, defs, reg_bit), uses, in, out, through);
        for (std::size_t k = 0; k < n; ++k) {
            const Item& it = f.items[stmts[k]];
            // AR5 live across a call: live after the statement and not set by it.
            if (calls[k] && (through[k] >> 5 & 1)) fault("AR5 live across a call", it.line);
            // The '!' record before the statement.
            if (stmts[k] > 0 && f.items[stmts[k] - 1].kind == Item::live) {
                Set m = f.items[stmts[k] - 1].mask;
                if ((in[k] & m) != in[k]) {
                    char buf[96];
                    std::snprintf(buf, sizeof buf, "live registers 0x%llx not in the record 0x%llx",
                                  static_cast<unsigned long long>(in[k]), static_cast<unsigned long long>(m));
                    fault(buf, it.line);
                }
            }
            if (stmts[k] + 1 < f.items.size() && f.items[stmts[k] + 1].kind == Item::live &&
                (stmts[k] + 2 >= f.items.size() || f.items[stmts[k] + 2].kind != Item::stmt)) {
                Set m = f.items[stmts[k] + 1].mask;
                if ((out[k] & m) != out[k]) {
                    char buf[96];
                    std::snprintf(buf, sizeof buf, "live registers 0x%llx after it not in the record 0x%llx",
                                  static_cast<unsigned long long>(out[k]), static_cast<unsigned long long>(m));
                    fault(buf, it.line);
                }
            }
        }
        live_per_variable(f, stmts, label_at);
    }

    // Per variable liveness: two variables of one register may not both be
    // live where one of them is written, unless the write copies the other.
    std::vector<const Sym*> regvars;

    void live_per_variable(const Function& f, const std::vector<std::size_t>& stmts,
                           const std::map<int, std::size_t>& label_at) {
        regvars.clear();
        std::map<const Sym*, int> vnum;
        for (const Sym& s : f.locals)
            if (s.cls == C_REG) {
                vnum[&s] = static_cast<int>(regvars.size());
                regvars.push_back(&s);
            }
        std::size_t nv = regvars.size();
        if (nv < 2 || nv > 64) return;
        std::size_t n = stmts.size();
        std::vector<Set> uses(n), defs(n), maybe(n), in, out, through;
        auto var = [&](const Tree* t) -> int {
            const Sym* s = sym_of(t);
            auto it = vnum.find(s);
            return it == vnum.end() ? -1 : it->second;
        };
        auto var_bit = [&](const Tree* t) -> Set {
            int v = var(t);
            return v >= 0 ? Set{1} << v : 0;
        };
        for (std::size_t k = 0; k < n; ++k) {
            const Tree* t = f.items[stmts[k]].tree.get();
            bool call = false;
            scan(t, var_bit, defs[k], uses[k], maybe[k], call);
        }
        solve(edges(f, stmts, label_at, defs, var_bit), uses, in, out, through);
        for (std::size_t k = 0; k < n; ++k) {
            const Tree* t = f.items[stmts[k]].tree.get();
            Set written = defs[k] | maybe[k];
            // Compound assignments and steps write their target too.
            std::vector<const Tree*> stack{t};
            while (!stack.empty()) {
                const Tree* u = stack.back();
                stack.pop_back();
                if (!u) continue;
                std::uint8_t op = u->node.op;
                bool step = op == PLUSPLUS || op == MINMIN || op == PLUSASG || op == MINUSASG || op == MULTASG ||
                            op == ANDBASG || op == ORBASG || op == XORBASG || op == DIVASG || op == MODASG ||
                            op == SLLASG || op == SRLASG;
                if (step && u->left) {
                    int v = var(u->left.get());
                    if (v >= 0) written |= Set{1} << v;
                }
                stack.push_back(u->left.get());
                stack.push_back(u->right.get());
            }
            // A plain copy between two variables, anywhere in the statement
            // (gi = u = v): both hold one value after it. So do the two
            // targets of a chained store, x = y = e.
            std::vector<std::pair<int, int>> same_value;  // (written, other)
            std::vector<const Tree*> walk{t};
            while (!walk.empty()) {
                const Tree* u = walk.back();
                walk.pop_back();
                if (!u) continue;
                if (u->node.op == ASG && u->left && u->right) {
                    const Tree* r = u->right.get();
                    while (r && (r->node.op == SCONV || r->node.op == PCONV) && r->left) r = r->left.get();
                    int to = var(u->left.get());
                    if (r && r->node.op == ASG && r->left && u->left->node.type == r->left->node.type) {
                        int inner = var(r->left.get());
                        if (to >= 0 && inner >= 0) {
                            same_value.push_back({to, inner});
                            same_value.push_back({inner, to});
                        }
                    } else if (to >= 0 && var(r) >= 0) {
                        same_value.push_back({to, var(r)});
                    }
                }
                walk.push_back(u->left.get());
                walk.push_back(u->right.get());
            }
            // The statement's own store comes after everything its value
            // writes: b = a-- + c leaves b's register holding b whatever a's
            // step did to it, when the value does not read b.
            int set_last = -1;
            if (t->node.op == ASG && t->left && t->left->node.op == NAME) {
                set_last = var(t->left.get());
                std::vector<const Tree*> look{t->right.get()};
                while (set_last >= 0 && !look.empty()) {
                    const Tree* u = look.back();
                    look.pop_back();
                    if (!u) continue;
                    if (u->node.op == NAME && var(u) == set_last) set_last = -1;
                    look.push_back(u->left.get());
                    look.push_back(u->right.get());
                }
            }
            for (std::size_t a = 0; a < nv; ++a) {
                if (!(written >> a & 1)) continue;
                for (std::size_t b = 0; b < nv; ++b) {
                    if (a == b || regvars[a]->offset != regvars[b]->offset || !(out[k] >> b & 1)) continue;
                    if (std::find(same_value.begin(), same_value.end(),
                                  std::pair<int, int>{static_cast<int>(a), static_cast<int>(b)}) != same_value.end())
                        continue;
                    if (static_cast<int>(b) == set_last) continue;
                    fault(regvars[a]->name + " written while " + regvars[b]->name + " of the same register is live",
                          f.items[stmts[k]].line);
                }
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    Checker c;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-v70") c.v70 = true;
        else if (a == "-gAR6") c.ar6 = true;
        else if (a == "-gAR7") c.ar7 = true;
        else if (a == "-l") c.list = true;
        else if (file.empty()) file = a;
        else {
            std::fputs("usage: regcheck [-l] [-v70] [-gAR6] [-gAR7] file.opt\n", stderr);
            return 2;
        }
    }
    if (file.empty()) {
        std::fputs("usage: regcheck [-l] [-v70] [-gAR6] [-gAR7] file.opt\n", stderr);
        return 2;
    }
    std::error_code ec;
    std::ifstream f(file, std::ios::binary);
    if (!f || std::filesystem::is_directory(file, ec)) {
        std::fprintf(stderr, "regcheck: cannot open %s\n", file.c_str());
        return 2;
    }
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    BlockReader in(std::move(data));
    Function fn;
    std::string last_global;
    int level = 0;
    int functions = 0;
    try {
        if (!in.check_header()) throw FormatError("bad header", 0);
        for (;;) {
            std::uint8_t kind = in.next_start();
            if (in.truncated()) throw FormatError("truncated", in.offset());
            if (kind == kEndOfStream) break;
            switch (kind) {
                case kSymbol: case kInitSymbol: {
                    SymbolRecord r = decode_symbol(in, kind == kInitSymbol);
                    for (int p = 0; p < r.pragma_count; ++p) {
                        in.next_start();
                        decode_pragma(in);
                    }
                    if (level == 0) last_global = r.name;
                    if (level == 1) fn.params.push_back({r.name, r.storage_class, r.offset});
                    if (level == 2) fn.locals.push_back({r.name, r.storage_class, r.offset});
                    if (kind == kInitSymbol)
                        for (;;) {
                            auto t = decode_tree(in);
                            if (t->node.op == ENDINIT) break;
                        }
                    break;
                }
                case kControl: {
                    ControlRecord cr = decode_control(in);
                    if (cr.sub == kBF) {
                        fn = Function{};
                        fn.name = last_global;
                        level = 1;
                    } else if (cr.sub == kEA) {
                        level = 2;
                    } else if (cr.sub == kEF) {
                        c.check(fn);
                        ++functions;
                        level = 0;
                    }
                    break;
                }
                case kStatement: {
                    StatementHead h = decode_statement_head(in);
                    Item it;
                    it.tree = decode_tree(in);
                    it.line = h.line;
                    fn.items.push_back(std::move(it));
                    break;
                }
                case kLabel: case kCaseLabel: {
                    LabelRecord l = decode_label(in, kind);
                    Item it;
                    it.kind = Item::lab;
                    it.label = l.number;
                    fn.items.push_back(std::move(it));
                    break;
                }
                case kLiveRegs: {
                    LiveRegsRecord l = decode_live_regs(in);
                    Item it;
                    it.kind = Item::live;
                    it.mask = static_cast<std::uint64_t>(l.high) << 32 | l.low;
                    fn.items.push_back(std::move(it));
                    break;
                }
                case kComment: decode_text(in); break;
                case kAsmText: decode_asm_text(in); break;
                case kFileName: decode_file_name(in); break;
                case kAttribute: in.u8(); break;
                case kPragma: decode_pragma(in); break;
                default: throw FormatError("unknown record", in.offset());
            }
        }
    } catch (const FormatError& e) {
        std::fprintf(stderr, "regcheck: %s: unreadable icode (%s)\n", file.c_str(), e.what());
        return 2;
    }
    if (c.faults == 0) std::printf("%d functions checked\n", functions);
    return c.faults ? 1 : 0;
}
