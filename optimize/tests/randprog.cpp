// randprog [-gN] SEED [OUTPUT.c]: writes a small random C program for the
// differential runs of the optimizer. The same seed and generation always
// give the same program. Generation 1 (the default) makes the programs the
// first test rows were written for. Generation 2 (-g2) adds:
//   - small leaf functions (some declared inline, one maybe never called)
//     called with constants and with varying values, some always with the
//     same constant second argument, some through a table of function
//     pointers, in loops as well;
//   - two mutually recursive functions with static locals;
//   - calls whose result is dropped, calls with constant arguments;
//   - an addressed local scalar, ints read and written through char
//     pointers (char is 16 bits), an unsigned scalar stepped inside a value;
//   - pointers stepped over the local array, the local structure's array
//     member, the long array and the array of structures;
//   - unsigned counters (down to 0 by !=, above 32767 in steps of
//     thousands), downward counters tested with >= and !=, counters from
//     below zero, do-while loops tested with !=, a third level of nesting
//     (of at most four rounds), counters moved once more in the body,
//     returns from inside loops.
// Every program terminates and has no undefined behaviour on the target
// (16-bit int and char, 32-bit long):
//   - signed int variables always hold values within +-4095, signed longs
//     within +-2^20; every signed expression is built with a bound on its
//     magnitude that stays below the type's range, and a signed variable's
//     compound update is followed by a remainder that brings it back;
//   - unsigned arithmetic wraps freely; shift counts are below the width;
//     divisors are nonzero constants or (e | 1);
//   - array indexes are masked to the array's length, loops over arrays
//     stay inside them, pointers only ever hold addresses of live objects;
//   - every local is given a value before it is read;
//   - a call only stands at the top of a statement, so no expression reads
//     an object that a call in it may change; functions only call
//     functions defined before them (the two mutually recursive ones
//     excepted), and recursion stops at a depth below 8;
//   - a loop counter moves only towards its bound; a variable stepped
//     inside a value is read nowhere else in its statement.
// The program's result is a checksum of everything it computed, returned
// by main as a long (the start-up code prints ACC).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rng {
    std::uint64_t s;
    // The seed is mixed first, so that neighbouring seeds do not give
    // shifted copies of one sequence.
    explicit Rng(std::uint64_t seed) : s(mix(seed ^ 0x5DEECE66Dull)) {}
    static std::uint64_t mix(std::uint64_t z) {
        z = (z ^ (z >> 33)) * 0xFF51AFD7ED558CCDull;
        z = (z ^ (z >> 33)) * 0xC4CEB9FE1A85EC53ull;
        return z ^ (z >> 33);
    }
    std::uint32_t next() {
        // splitmix64
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 16);
    }
    long range(long lo, long hi) {  // inclusive
        return lo + static_cast<long>(next() % static_cast<std::uint32_t>(hi - lo + 1));
    }
    bool chance(int pct) { return range(0, 99) < pct; }
};

enum Ty { INT, UINT, LONG, ULONG };

const char* tyname(Ty t) {
    switch (t) {
        case INT: return "int";
        case UINT: return "unsigned";
        case LONG: return "long";
        case ULONG: return "unsigned long";
    }
    return "int";
}

bool is_signed(Ty t) { return t == INT || t == LONG; }
bool is_long(Ty t) { return t == LONG || t == ULONG; }

constexpr long kIntVar = 4095;        // bound of every signed int variable
constexpr long kLongVar = 1L << 20;   // bound of every signed long variable
constexpr long kIntMax = 32767;
constexpr long kLongMax = 2147483647L;

long var_bound(Ty t) { return t == INT ? kIntVar : kLongVar; }

struct Var {
    std::string name;
    Ty ty;
};

struct Func {
    std::string name;
    Ty ret;
    int nparams = 0;
};

// A small leaf function int NAME(int x, int y) (generation 2); when fixed,
// every call passes y the same constant.
struct Helper {
    std::string name;
    bool fixed = false;
    long y = 0;
    bool inl = false;  // declared inline
};

// The target of ++ or --: a dereference in parentheses, so that `*p` is
// stepped and not the pointer (`*p--` would move p off its object).
std::string step_of(const std::string& x) { return !x.empty() && x[0] == '*' ? "(" + x + ")" : x; }

struct Gen {
    Rng r;
    std::string out;
    std::vector<Var> globals;
    std::vector<Func> funcs;
    // The current function's scope.
    std::vector<Var> scalars;            // readable and writable scalars
    std::vector<Var> readonly;           // loop counters, parameters of the recursion depth
    std::vector<std::string> int_ptrs;   // local int pointers, always pointing at an int
    std::vector<std::string> char_ptrs;  // generation 2: char pointers at an int (char is 16 bits)
    bool have_struct_ptr = false;        // "sp" points at a struct S
    bool have_local_struct = false;      // "ls", address taken
    bool have_local_array = false;       // "la[8]"
    int depth = 0;                       // statement nesting
    int loop_depth = 0;
    int budget = 0;                      // statements left in this function
    int counter = 0;                     // fresh local names
    std::vector<std::string> decls;      // locals of the function being written
    int callable = 0;                    // functions the current one may call
    int gen = 1;                         // the generation (see the head of the file)
    std::vector<Helper> helpers;         // generation 2: the leaf functions
    int helper_callable = 0;             // helpers the current function may call
    bool in_helper = false;              // writing a leaf function
    bool have_table = false;             // "htab", a table of helpers
    bool have_walk = false;              // "weven" and "wodd"
    bool full_frame = false;             // in f0...: la and ls given values first
    bool can_return = false;             // generation 2: loops may return (in f0...)
    Ty cur_ret = INT;                    // the result type of f0...

    Gen(std::uint64_t seed, int generation) : r(seed), gen(generation) {}

    std::string ind() const { return std::string(static_cast<std::size_t>(4 * (depth + 1)), ' '); }

    static std::string num(long v, Ty t) {
        std::string s = std::to_string(v);
        if (t == UINT) s += "u";
        if (t == LONG) s += "L";
        if (t == ULONG) s += "uL";
        if (v < 0) s = "(" + s + ")";
        return s;
    }

    long maxof(Ty t) const { return is_long(t) ? kLongMax : kIntMax; }

    // A constant of type t within +-b (nonnegative for unsigned types).
    std::string konst(Ty t, long b) {
        if (!is_signed(t)) {
            long hi = t == UINT ? 65535 : 2000000000L;
            long v = r.chance(40) ? r.range(0, 20) : r.range(0, hi);
            return num(v, t);
        }
        long lim = b < 100 || r.chance(30) ? b : 100;
        if (lim > 30000 && !is_long(t)) lim = 30000;
        return num(r.range(-lim, lim), t);
    }

    // The largest 2^k - 1 not above b (b >= 0).
    static long mask_below(long b) {
        long m = 0;
        while (m * 2 + 1 <= b && m < (1L << 30)) m = m * 2 + 1;
        return m;
    }

    // A readable object of type t: a scalar, an array element, a member.
    std::string object(Ty t, int d) {
        std::vector<std::string> c;
        for (const Var& v : scalars)
            if (v.ty == t) c.push_back(v.name);
        for (const Var& v : readonly)
            if (v.ty == t) c.push_back(v.name);
        for (const Var& v : globals)
            if (v.ty == t) c.push_back(v.name);
        if (t == INT) {
            c.push_back("ga[" + index(15, d) + "]");
            c.push_back("gs[" + index(3, d) + "].a");
            c.push_back("gs[" + index(3, d) + "].v[" + index(3, d) + "]");
            for (const std::string& p : int_ptrs) c.push_back("*" + p);
            if (have_struct_ptr) c.push_back("sp->a");
            if (have_local_struct) c.push_back("ls.a");
            if (have_local_array) c.push_back("la[" + index(7, d) + "]");
            if (gen >= 2 && have_local_struct) c.push_back("ls.v[" + index(3, d) + "]");
            for (const std::string& p : char_ptrs) c.push_back("*" + p);
            if (gen >= 2) c.push_back("(gb[" + index(1, d) + "].f3)");
        } else if (t == LONG) {
            c.push_back("gla[" + index(7, d) + "]");
            c.push_back("gs[" + index(3, d) + "].b");
            if (have_struct_ptr) c.push_back("sp->b");
            if (have_local_struct) c.push_back("ls.b");
        } else if (t == UINT) {
            c.push_back("gua[" + index(7, d) + "]");
            c.push_back("gs[" + index(3, d) + "].c");
            if (have_struct_ptr) c.push_back("sp->c");
            if (have_local_struct) c.push_back("ls.c");
            if (gen >= 2) {
                static const char* const fields[] = {"f1", "f2", "f4"};
                c.push_back("(unsigned)gb[" + index(1, d) + "]." + fields[r.range(0, 2)]);
            }
        }
        if (c.empty()) return konst(t, var_bound(t));
        return c[static_cast<std::size_t>(r.range(0, static_cast<long>(c.size()) - 1))];
    }

    // An index in 0..m (m = 2^k - 1): a masked int expression, a constant
    // or a loop counter known to be in range.
    std::string index(long m, int d) {
        int k = static_cast<int>(r.range(0, 9));
        if (k < 3) return std::to_string(r.range(0, m));
        if (k < 5) {
            for (const Var& v : readonly)
                if (v.ty == INT && v.name[0] == 'i' && r.chance(60)) return "(" + v.name + " & " + std::to_string(m) + ")";
        }
        if (d <= 0) return std::to_string(r.range(0, m));
        return "(" + expr(INT, kIntMax, d - 1) + " & " + std::to_string(m) + ")";
    }

    // An expression of type t; for a signed type its magnitude is at most b.
    std::string expr(Ty t, long b, int d) {
        if (is_signed(t) && b < 1) return num(0, t);
        if (d <= 0 || r.chance(20)) return leaf(t, b, d);
        if (is_signed(t)) return signed_expr(t, b, d);
        return unsigned_expr(t, d);
    }

    // A constant or an object; the object's indexes are computed only when
    // d > 0 (and then from constants and objects at constant indexes).
    std::string leaf(Ty t, long b, int d) {
        int od = d > 0 ? 1 : 0;
        if (r.chance(30)) return konst(t, b);
        if (!is_signed(t)) return object(t, od);
        long vb = var_bound(t);
        if (b >= vb) return object(t, od);
        // A variable brought within the bound.
        if (r.chance(50)) return "(" + object(t, od) + " % " + num(b + 1, t) + ")";
        return "(" + object(t, od) + " & " + num(mask_below(b), t) + ")";
    }

    std::string signed_expr(Ty t, long b, int d) {
        int k = static_cast<int>(r.range(0, 15));
        switch (k) {
            case 0: case 1: {  // sum or difference
                long ba = b / 2, bb = b - ba;
                const char* op = r.chance(50) ? " + " : " - ";
                return "(" + expr(t, ba, d - 1) + op + expr(t, bb, d - 1) + ")";
            }
            case 2: {  // product
                long c = r.range(1, 12);
                if (b / c < 1) return leaf(t, b, 0);
                if (r.chance(30)) c = -c;
                if (r.chance(50))
                    return "(" + expr(t, b / std::labs(c), d - 1) + " * " + num(c, t) + ")";
                long s = 1;
                while ((s + 1) * (s + 1) <= b && s < 180) ++s;
                return "(" + expr(t, s, d - 1) + " * " + expr(t, s, d - 1) + ")";
            }
            case 3: {  // division and remainder
                std::string den = r.chance(50) ? num(r.chance(20) ? -r.range(1, 9) : r.range(1, 40), t)
                                               : "((" + expr(t, 7, d - 1) + " & 7) + " + num(1, t) + ")";
                return "(" + expr(t, b, d - 1) + (r.chance(50) ? " / " : " % ") + den + ")";
            }
            case 4: {  // shifts
                if (r.chance(50)) return "(" + expr(t, b, d - 1) + " >> " + std::to_string(r.range(0, is_long(t) ? 31 : 15)) + ")";
                long m = mask_below(b);
                int s = static_cast<int>(r.range(0, 4));
                return "((" + expr(t, maxof(t), d - 1) + " & " + num(m >> s, t) + ") << " + std::to_string(s) + ")";
            }
            case 5: {  // bitwise
                long m = mask_below(b);
                if (m == 0) return leaf(t, b, 0);
                long half = m / 2;  // operands in [-2^(k-1), 2^(k-1)-1]: any bitwise result fits
                const char* ops[] = {" & ", " | ", " ^ "};
                return "(" + expr(t, half, d - 1) + ops[r.range(0, 2)] + expr(t, half, d - 1) + ")";
            }
            case 6: return "(-" + expr(t, b, d - 1) + ")";
            case 7: case 8: {  // relations and logic give 0 or 1
                Ty u = static_cast<Ty>(r.range(0, 3));
                const char* rel[] = {" < ", " <= ", " > ", " >= ", " == ", " != "};
                std::string e = "(" + expr(u, var_bound(u), d - 1) + rel[r.range(0, 5)] + expr(u, var_bound(u), d - 1) + ")";
                if (r.chance(30)) e = "(" + e + (r.chance(50) ? " && " : " || ") + cond(d - 1) + ")";
                if (r.chance(15)) e = "(!" + e + ")";
                return t == LONG ? "(long)" + e : e;
            }
            case 9: return "(" + cond(d - 1) + " ? " + expr(t, b, d - 1) + " : " + expr(t, b, d - 1) + ")";
            case 10: case 11: {  // conversions
                if (t == INT) {
                    Ty from = static_cast<Ty>(r.range(1, 3));
                    if (from == LONG) return "(int)" + expr(LONG, b, d - 1);
                    return "(int)(" + expr(from, 0, d - 1) + " & " + num(mask_below(b), from) + ")";
                }
                if (r.chance(50)) return "(long)" + expr(INT, b < kIntMax ? b : kIntMax, d - 1);
                if (b >= 65535 && r.chance(50)) return "(long)" + expr(UINT, 0, d - 1);
                return "(long)(" + expr(ULONG, 0, d - 1) + " & " + num(mask_below(b), ULONG) + ")";
            }
            default: return leaf(t, b, 0);
        }
    }

    std::string unsigned_expr(Ty t, int d) {
        int k = static_cast<int>(r.range(0, 13));
        int width = is_long(t) ? 32 : 16;
        switch (k) {
            case 0: case 1: case 2: {
                const char* ops[] = {" + ", " - ", " * ", " & ", " | ", " ^ "};
                return "(" + expr(t, 0, d - 1) + ops[r.range(0, 5)] + expr(t, 0, d - 1) + ")";
            }
            case 3: {
                std::string den = r.chance(50) ? num(r.range(1, 300), t) : "(" + expr(t, 0, d - 1) + " | " + num(1, t) + ")";
                return "(" + expr(t, 0, d - 1) + (r.chance(50) ? " / " : " % ") + den + ")";
            }
            case 4: {
                std::string cnt = r.chance(60) ? std::to_string(r.range(0, width - 1))
                                               : "(" + expr(INT, kIntMax, d - 1) + " & " + std::to_string(width - 1) + ")";
                return "(" + expr(t, 0, d - 1) + (r.chance(50) ? " << " : " >> ") + cnt + ")";
            }
            case 5: return "(~" + expr(t, 0, d - 1) + ")";
            case 6: return "(-" + expr(t, 0, d - 1) + ")";
            case 7: return "(" + cond(d - 1) + " ? " + expr(t, 0, d - 1) + " : " + expr(t, 0, d - 1) + ")";
            case 8: case 9: {  // conversions from every other type
                Ty from = static_cast<Ty>(r.range(0, 3));
                if (from == t) return expr(t, 0, d - 1);
                return "(" + std::string(tyname(t)) + ")" + expr(from, var_bound(from == UINT || from == ULONG ? INT : from), d - 1);
            }
            case 10: {  // mixed signed and unsigned operands
                Ty s = is_long(t) ? LONG : INT;
                return "(" + expr(t, 0, d - 1) + (r.chance(50) ? " + " : " ^ ") + expr(s, var_bound(s), d - 1) + ")";
            }
            case 11: return "(" + std::string(tyname(t)) + ")(" + expr(t, 0, d - 1) + " < " + expr(t, 0, d - 1) + ")";
            default: return leaf(t, 0, d);
        }
    }

    std::string cond(int d) {
        Ty u = static_cast<Ty>(r.range(0, 3));
        const char* rel[] = {" < ", " <= ", " > ", " >= ", " == ", " != "};
        if (d <= 0 || r.chance(60))
            return "(" + expr(u, var_bound(u), d) + rel[r.range(0, 5)] + expr(u, var_bound(u), d) + ")";
        if (r.chance(50)) return "(" + cond(d - 1) + (r.chance(50) ? " && " : " || ") + cond(d - 1) + ")";
        if (r.chance(30)) return "(!" + cond(d - 1) + ")";
        return "(" + expr(u, var_bound(u), d - 1) + ")";
    }

    // A writable object of type t.
    std::string target(Ty t) {
        for (int tries = 0; tries < 4; ++tries) {
            std::string o = object(t, 1);
            bool ro = false;
            for (const Var& v : readonly)
                if (v.name == o) ro = true;
            if (!ro && o.find_first_of("0123456789(") != 0) return o;
        }
        return t == INT ? "ga[" + index(15, 1) + "]" : t == LONG ? "gla[" + index(7, 1) + "]"
                       : t == UINT ? "gua[" + index(7, 1) + "]" : "ck";
    }

    // A writable object whose place does not depend on a value the update
    // may change: a scalar, an element at a constant index, *p, a member.
    std::string simple_target(Ty t) {
        std::vector<std::string> c;
        for (const Var& v : scalars)
            if (v.ty == t) c.push_back(v.name);
        for (const Var& v : globals)
            if (v.ty == t) c.push_back(v.name);
        if (t == INT) {
            c.push_back("ga[" + std::to_string(r.range(0, 15)) + "]");
            c.push_back("gs[" + std::to_string(r.range(0, 3)) + "].v[" + std::to_string(r.range(0, 3)) + "]");
            for (const std::string& p : int_ptrs) c.push_back("*" + p);
            if (have_struct_ptr) c.push_back("sp->a");
            if (have_local_struct) c.push_back("ls.a");
            for (const std::string& p : char_ptrs) c.push_back("*" + p);
        } else if (t == LONG) {
            c.push_back("gla[" + std::to_string(r.range(0, 7)) + "]");
            if (have_struct_ptr) c.push_back("sp->b");
        }
        return c[static_cast<std::size_t>(r.range(0, static_cast<long>(c.size()) - 1))];
    }

    void line(const std::string& s) { out += ind() + s + "\n"; }

    void mix(const std::string& e) { line("ck = (ck ^ (unsigned long)(" + e + ")) * 31uL + 7uL;"); }

    // Generation 2: an unsigned scalar stepped inside the value stored
    // (u++, u--, ++u or --u); neither the rest of the value nor the
    // target's place can read it.
    bool nested_step() {
        std::vector<std::size_t> c;
        for (std::size_t k = 0; k < scalars.size(); ++k)
            if (scalars[k].ty == UINT) c.push_back(k);
        if (c.empty()) return false;
        std::size_t k = c[static_cast<std::size_t>(r.range(0, static_cast<long>(c.size()) - 1))];
        Var u = scalars[k];
        scalars.erase(scalars.begin() + static_cast<long>(k));
        const char* steps[] = {"++", "--"};
        std::string st = steps[r.range(0, 1)];
        std::string use = r.chance(50) ? u.name + st : st + u.name;
        std::string x = target(UINT);
        line(x + " = (" + expr(UINT, 0, 2) + (r.chance(50) ? " + " : " ^ ") + use + ");");
        scalars.insert(scalars.begin() + static_cast<long>(k), u);
        return true;
    }

    // Generation 2: stores into the bit-fields of gb (unsigned f1:3, f2:5,
    // f4:2 and int f3:6, which only ever gets values within +-31).
    void bitfield_stmt() {
        std::string b = "gb[" + index(1, 1) + "]";
        switch (r.range(0, 4)) {
            case 0: line(b + ".f1 = " + expr(UINT, 0, 2) + ";"); break;
            case 1: line(b + ".f2 += " + expr(UINT, 0, 2) + ";"); break;
            case 2: line(b + ".f3 = " + expr(INT, 31, 2) + ";"); break;
            case 3: line(b + (r.chance(50) ? ".f4++;" : ".f2--;")); break;
            default: line(b + ".f4 = " + b + ".f1 ^ " + expr(UINT, 0, 1) + ";"); break;
        }
    }

    void assignment() {
        if (gen >= 2 && r.chance(10) && nested_step()) return;
        if (gen >= 2 && r.chance(8)) {
            bitfield_stmt();
            return;
        }
        Ty t = static_cast<Ty>(r.range(0, 3));
        std::string x = target(t);
        int d = static_cast<int>(r.range(1, 4));
        if (is_signed(t)) {
            long vb = var_bound(t);
            if (r.chance(70)) {
                line(x + " = " + expr(t, vb, d) + ";");
            } else {
                x = simple_target(t);
                // A compound update, then the value brought back in range.
                const char* ops[] = {" += ", " -= ", " *= ", " /= ", " %= ", " >>= "};
                int k = static_cast<int>(r.range(0, 5));
                std::string rhs;
                if (k == 2) rhs = num(r.range(-7, 7), t);
                else if (k == 3 || k == 4) rhs = num(r.range(1, 20), t);
                else if (k == 5) rhs = std::to_string(r.range(0, is_long(t) ? 31 : 15));
                else rhs = expr(t, vb, d);
                if (r.chance(20)) line(step_of(x) + (r.chance(50) ? "++;" : "--;"));
                else line(x + ops[k] + rhs + ";");
                line(x + " %= " + num(vb + 1, t) + ";");
            }
        } else {
            if (r.chance(60)) {
                line(x + " = " + expr(t, 0, d) + ";");
            } else {
                const char* ops[] = {" += ", " -= ", " *= ", " &= ", " |= ", " ^= ", " /= ", " %= ", " <<= ", " >>= "};
                int k = static_cast<int>(r.range(0, 9));
                std::string rhs;
                if (k == 6 || k == 7) rhs = "(" + expr(t, 0, d) + " | 1)";
                else if (k >= 8) rhs = std::to_string(r.range(0, is_long(t) ? 31 : 15));
                else rhs = expr(t, 0, d);
                if (r.chance(20)) line(step_of(x) + (r.chance(50) ? "++;" : "--;"));
                else line(x + ops[k] + rhs + ";");
            }
        }
    }

    void call_stmt() {
        if (callable == 0 || loop_depth > 0) {
            assignment();
            return;
        }
        const Func& f = funcs[static_cast<std::size_t>(r.range(0, callable - 1))];
        std::string args = f.name == "weven" ? "(" + expr(INT, kIntMax, 1) + " & 7)" : args_for(f);
        if (f.name == "rec") args = "(" + expr(INT, kIntMax, 1) + " & 7), " + expr(INT, kIntVar, 2);
        if (gen >= 2 && r.chance(25)) {  // the result dropped
            line(f.name + "(" + args + ");");
            return;
        }
        // The result goes to a local of its own first: the statement that
        // uses it then reads nothing the call may have changed before it.
        std::string rv = result_local(f.ret);
        line(rv + " = " + f.name + "(" + args + ");");
        if (r.chance(50)) line(target(f.ret) + " = " + rv + ";");
        else mix(rv);
    }

    static std::string result_local(Ty t) {
        switch (t) {
            case INT: return "ri";
            case UINT: return "ru";
            case LONG: return "rl";
            case ULONG: return "rul";
        }
        return "ri";
    }

    std::string args_for(const Func& f) {
        // Every function but rec and weven takes (int, unsigned, long, int *).
        (void)f;
        std::string p;
        bool constant = gen >= 2 && r.chance(40);
        switch (r.range(0, 4)) {
            case 0: p = "&ga[" + std::to_string(r.range(0, 15)) + "]"; break;
            case 1: p = "&gs[" + std::to_string(r.range(0, 3)) + "].a"; break;
            case 2: p = have_local_struct ? "&ls.a" : "&gi0"; break;
            case 3: p = have_local_array ? "&la[" + std::to_string(r.range(0, 7)) + "]" : "&gi1"; break;
            default: p = int_ptrs.empty() ? "&gs[0].v[2]" : int_ptrs[0]; break;
        }
        if (constant) return konst(INT, kIntVar) + ", " + konst(UINT, 0) + ", " + konst(LONG, kLongVar) + ", " + p;
        return expr(INT, kIntVar, 2) + ", " + expr(UINT, 0, 2) + ", " + expr(LONG, kLongVar, 2) + ", " + p;
    }

    // Generation 2: a call of a leaf function, in loops as well.
    std::string helper_args(const Helper& h) {
        std::string x = r.chance(40) ? konst(INT, kIntVar) : expr(INT, kIntVar, 2);
        std::string y = h.fixed ? num(h.y, INT) : expr(INT, kIntVar, 2);
        return x + ", " + y;
    }

    void helper_stmt() {
        if (helper_callable == 0) {
            assignment();
            return;
        }
        const Helper& h = helpers[static_cast<std::size_t>(r.range(0, helper_callable - 1))];
        line("ri = " + h.name + "(" + helper_args(h) + ");");
        if (r.chance(50)) line(target(INT) + " = ri;");
        else mix("ri");
    }

    // A call through the table of leaf functions: any argument may go to
    // any of them, so none may take its second argument for a constant.
    void table_stmt() {
        if (!have_table || in_helper) {
            helper_stmt();
            return;
        }
        line("ri = htab[" + index(3, 1) + "](" + expr(INT, kIntVar, 2) + ", " + expr(INT, kIntVar, 2) + ");");
        mix("ri");
    }

    void pointer_stmt() {
        if (int_ptrs.empty()) {
            assignment();
            return;
        }
        const std::string& p = int_ptrs[static_cast<std::size_t>(r.range(0, static_cast<long>(int_ptrs.size()) - 1))];
        switch (r.range(0, 3)) {
            case 0: line(p + " = &ga[" + index(15, 1) + "];"); break;
            case 1: line(p + " = &gs[" + index(3, 1) + "]." + (r.chance(50) ? "a;" : "v[" + index(3, 1) + "];")); break;
            case 2:
                if (have_local_struct) line(p + " = &ls.a;");
                else if (have_local_array) line(p + " = &la[" + index(7, 1) + "];");
                else line(p + " = &gi2;");
                break;
            default: line("*" + p + " = " + expr(INT, kIntVar, 2) + ";"); break;
        }
    }

    std::string fresh(const char* stem) { return stem + std::to_string(counter++); }

    void loop() {
        if (gen >= 2) {
            loop2();
            return;
        }
        if (loop_depth >= 2) {
            assignment();
            return;
        }
        std::size_t start = out.size();
        std::string i = fresh("i");
        decls.push_back("int " + i + " = 0;");
        int kind = static_cast<int>(r.range(0, 5));
        long lo = r.range(0, 4), hi = r.range(lo, 15);
        long st = r.range(1, 3);
        std::string bound = std::to_string(hi);
        if (r.chance(30)) bound = "(" + expr(INT, kIntMax, 1) + " & 15)";
        switch (kind) {
            case 0: line("for (" + i + " = " + std::to_string(lo) + "; " + i + " < " + bound + "; " + i + " += " + std::to_string(st) + ") {"); break;
            case 1: line("for (" + i + " = " + bound + "; " + i + " > " + std::to_string(lo) + "; " + i + " -= " + std::to_string(st) + ") {"); break;
            case 2: line("for (" + i + " = " + std::to_string(lo) + "; " + i + " <= " + bound + "; " + i + "++) {"); break;
            case 3: {  // != with a step that meets the bound
                long n = r.range(0, 5);
                line("for (" + i + " = " + std::to_string(lo) + "; " + i + " != " + std::to_string(lo + n * st) + "; " + i + " += " + std::to_string(st) + ") {");
                break;
            }
            case 4: {  // counting down in a while loop
                line(i + " = " + bound + ";");
                line("while (" + i + " > 0) {");
                break;
            }
            default: {  // do-while, at least once
                line(i + " = " + std::to_string(hi) + ";");
                line("do {");
                break;
            }
        }
        ++depth;
        ++loop_depth;
        readonly.push_back({i, INT});
        int n = static_cast<int>(r.range(1, 3));
        for (int k = 0; k < n && budget > 0; ++k) statement();
        if (r.chance(25)) line("if (" + cond(1) + ") " + (r.chance(50) ? "break;" : "continue;"));
        if (kind == 4) line(i + " -= " + std::to_string(st) + ";");
        if (kind == 5) line(i + " -= " + std::to_string(st) + ";");
        if (r.chance(50)) mix(i);
        readonly.pop_back();
        --loop_depth;
        --depth;
        if (kind == 5) line("} while (" + i + " > " + std::to_string(lo) + ");");
        else line("}");
        // continue in the while and do forms must still step the counter.
        if ((kind == 4 || kind == 5) && out.find("continue;") != std::string::npos) {
            // A continue in these forms would skip the step: it becomes a break.
            for (std::size_t p = out.find("continue;", start); p != std::string::npos; p = out.find("continue;", p))
                out.replace(p, 9, "break;   ");
        }
    }

    void pointer_loop() {
        if (gen >= 2) {
            pointer_loop2();
            return;
        }
        if (loop_depth >= 2) {
            assignment();
            return;
        }
        std::string p = fresh("q");
        decls.push_back("int *" + p + " = ga;");
        long st = 1L << r.range(0, 2);
        if (r.chance(50)) {
            line("for (" + p + " = ga; " + p + " != ga + 16; " + p + " += " + std::to_string(st) + ") {");
        } else {
            line("for (" + p + " = ga + 16; " + p + " > ga;) {");
            line("    " + p + " -= " + std::to_string(st) + ";");
        }
        ++depth;
        ++loop_depth;
        line("*" + p + " = (*" + p + " + " + expr(INT, kIntVar, 2) + ") % 4096;");
        if (r.chance(50)) mix("*" + p);
        if (r.chance(50)) statement();
        --loop_depth;
        --depth;
        line("}");
    }

    // Generation 2 loops: three levels at most (the third of at most four
    // rounds), counters signed or unsigned, upward and downward, tested with
    // <, <=, >, >=, != and in while and do-while forms.
    void loop2() {
        if (loop_depth >= 3 || in_helper) {
            assignment();
            return;
        }
        std::size_t start = out.size();
        int kind = static_cast<int>(r.range(0, 11));
        bool uns = kind == 7 || kind == 10;
        std::string i = fresh(uns ? "u" : "i");
        decls.push_back(std::string(uns ? "unsigned " : "int ") + i + (uns ? " = 0u;" : " = 0;"));
        bool inner = loop_depth >= 2;
        long lo = r.range(0, 4), hi = r.range(lo, inner ? lo + 3 : 15);
        long st = r.range(1, 3);
        long most = inner ? 2 : 5;  // rounds of the != forms
        std::string bound = std::to_string(hi);
        if (r.chance(30)) bound = "(" + expr(INT, kIntMax, 1) + (inner ? " & 3)" : " & 15)");
        std::string LO = std::to_string(lo), ST = std::to_string(st);
        std::string tail;  // the do-while test
        switch (kind) {
            case 0: line("for (" + i + " = " + LO + "; " + i + " < " + bound + "; " + i + " += " + ST + ") {"); break;
            case 1: line("for (" + i + " = " + bound + "; " + i + " > " + LO + "; " + i + " -= " + ST + ") {"); break;
            case 2: line("for (" + i + " = " + LO + "; " + i + " <= " + bound + "; " + i + "++) {"); break;
            case 3: {  // != upward, the bound met exactly
                long n = r.range(0, most);
                line("for (" + i + " = " + LO + "; " + i + " != " + std::to_string(lo + n * st) + "; " + i + " += " + ST + ") {");
                break;
            }
            case 4:
                line(i + " = " + bound + ";");
                line("while (" + i + " > 0) {");
                break;
            case 5:
                line(i + " = " + std::to_string(hi) + ";");
                line("do {");
                tail = i + " > " + LO;
                break;
            case 6: line("for (" + i + " = " + bound + "; " + i + " >= " + LO + "; " + i + " -= " + ST + ") {"); break;
            case 7: {  // unsigned, down to 0 by !=
                std::string ub = bound[0] == '(' ? "(unsigned)" + bound : bound + "u";
                line("for (" + i + " = " + ub + "; " + i + " != 0u; " + i + "--) {");
                break;
            }
            case 8: {  // != downward
                long n = r.range(0, most);
                line("for (" + i + " = " + std::to_string(lo + n * st) + "; " + i + " != " + LO + "; " + i + " -= " + ST + ") {");
                break;
            }
            case 9: {  // do-while down to the bound by !=
                long n = r.range(1, most);
                line(i + " = " + std::to_string(lo + n * st) + ";");
                line("do {");
                tail = i + " != " + LO;
                break;
            }
            case 10: {  // unsigned above 32767, steps of thousands, never wrapping
                long ust = r.range(1000, 4000);
                long n = r.range(0, inner ? 3 : 12);
                long ulo = r.range(0, 65535 - (n + 1) * ust);
                long uhi = ulo + n * ust - r.range(0, ust - 1);
                if (uhi < ulo) uhi = ulo;
                line("for (" + i + " = " + std::to_string(ulo) + "u; " + i + " < " + std::to_string(uhi) + "u; " + i + " += " +
                     std::to_string(ust) + "u) {");
                break;
            }
            default: {  // from below zero
                long k = r.range(1, inner ? 3 : 20);
                line("for (" + i + " = -" + std::to_string(k) + "; " + i + " <= " + bound + "; " + i + " += " + ST + ") {");
                break;
            }
        }
        ++depth;
        ++loop_depth;
        readonly.push_back({i, uns ? UINT : INT});
        int n = static_cast<int>(r.range(1, 3));
        for (int k = 0; k < n && budget > 0; ++k) statement();
        if (r.chance(25)) line("if (" + cond(1) + ") " + (r.chance(50) ? "break;" : "continue;"));
        // The counter moved once more towards its bound: the loop is no
        // longer one of a known count.
        if ((kind == 0 || kind == 2) && r.chance(15)) line("if (" + cond(1) + ") " + i + "++;");
        if ((kind == 1 || kind == 6) && r.chance(15)) line("if (" + cond(1) + ") " + i + "--;");
        if (can_return && r.chance(8)) line("if (" + cond(1) + ") return " + expr(cur_ret, var_bound(cur_ret), 2) + ";");
        if (kind == 4 || kind == 5 || kind == 9) line(i + " -= " + ST + ";");
        if (r.chance(50)) mix(i);
        readonly.pop_back();
        --loop_depth;
        --depth;
        if (!tail.empty()) line("} while (" + tail + ");");
        else line("}");
        // A continue in the while and do forms would skip the step: it
        // becomes a break. Inner loops of any form are written by now, so
        // only this loop's own statements (and its inner for loops,
        // harmlessly) are touched.
        if (kind == 4 || kind == 5 || kind == 9)
            for (std::size_t p = out.find("continue;", start); p != std::string::npos; p = out.find("continue;", p))
                out.replace(p, 9, "break;   ");
    }

    // Generation 2 pointer loops: over ga, the local array, the local
    // structure's array member, the long array and the array of structures,
    // forward to the end by != or backward with the step before the body.
    void pointer_loop2() {
        if (loop_depth >= 2 || in_helper) {
            assignment();
            return;
        }
        int kind = static_cast<int>(r.range(0, 4));
        if (!full_frame && (kind == 1 || kind == 2)) kind = 0;
        std::string p = fresh(kind == 3 ? "lq" : kind == 4 ? "sq" : "q");
        std::string base, ty;
        long len;
        switch (kind) {
            case 0: base = "ga"; len = 16; ty = "int *"; break;
            case 1: base = "la"; len = 8; ty = "int *"; break;
            case 2: base = "ls.v"; len = 4; ty = "int *"; break;
            case 3: base = "gla"; len = 8; ty = "long *"; break;
            default: base = "gs"; len = 4; ty = "struct S *"; break;
        }
        decls.push_back(ty + p + " = " + base + ";");
        long st = 1L << r.range(0, 2);
        if (st > len / 2) st = 1;
        std::string end = base + " + " + std::to_string(len);
        if (r.chance(50)) {
            line("for (" + p + " = " + base + "; " + p + " != " + end + "; " + p + " += " + std::to_string(st) + ") {");
        } else {
            line("for (" + p + " = " + end + "; " + p + " > " + base + ";) {");
            line("    " + p + " -= " + std::to_string(st) + ";");
        }
        ++depth;
        ++loop_depth;
        if (kind <= 2) {
            line("*" + p + " = (*" + p + " + " + expr(INT, kIntVar, 2) + ") % 4096;");
            if (r.chance(50)) mix("*" + p);
        } else if (kind == 3) {
            line("*" + p + " = (*" + p + " + " + expr(LONG, kLongVar, 2) + ") % " + num(kLongVar + 1, LONG) + ";");
            if (r.chance(50)) mix("*" + p);
        } else {
            line(p + "->a = (" + p + "->a + " + expr(INT, kIntVar, 2) + ") % 4096;");
            if (r.chance(50)) line(p + "->b = (" + p + "->b + " + expr(LONG, kLongVar, 1) + ") % " + num(kLongVar + 1, LONG) + ";");
            if (r.chance(50)) line(p + "->c = " + p + "->c * 3u + " + expr(UINT, 0, 1) + ";");
            std::string k = std::to_string(r.range(0, 3));
            if (r.chance(50)) line(p + "->v[" + k + "] = (" + p + "->v[" + k + "] - " + p + "->a) % 4096;");
            mix(p + "->c");
        }
        if (r.chance(50)) statement();
        --loop_depth;
        --depth;
        line("}");
    }

    void if_stmt() {
        line("if (" + cond(2) + ") {");
        ++depth;
        int n = static_cast<int>(r.range(1, 3));
        for (int k = 0; k < n && budget > 0; ++k) statement();
        --depth;
        if (r.chance(50)) {
            line("} else {");
            ++depth;
            n = static_cast<int>(r.range(1, 2));
            for (int k = 0; k < n && budget > 0; ++k) statement();
            --depth;
        }
        line("}");
    }

    void switch_stmt() {
        line("switch (" + expr(INT, kIntMax, 1) + " & 7) {");
        int n = static_cast<int>(r.range(1, 4));
        std::vector<long> used;
        for (int k = 0; k < n; ++k) {
            long v = r.range(0, 7);
            bool seen = false;
            for (long u : used) seen = seen || u == v;
            if (seen) continue;
            used.push_back(v);
            line("case " + std::to_string(v) + ":");
            ++depth;
            if (budget > 0) statement();
            if (r.chance(70)) line("break;");
            --depth;
        }
        line("default:");
        ++depth;
        mix(expr(INT, kIntVar, 1));
        --depth;
        line("}");
    }

    void statement() {
        if (gen >= 2) {
            statement2();
            return;
        }
        --budget;
        int k = static_cast<int>(r.range(0, 19));
        if (depth > 4 && k >= 11) k = 0;
        if (k <= 5) assignment();
        else if (k <= 7) mix(expr(static_cast<Ty>(r.range(0, 3)), kIntVar, 3));
        else if (k == 8) call_stmt();
        else if (k == 9) call_stmt();
        else if (k == 10) pointer_stmt();
        else if (k <= 13) loop();
        else if (k == 14) pointer_loop();
        else if (k <= 17) if_stmt();
        else switch_stmt();
    }

    // Generation 2: the same mix with calls of the leaf functions (in
    // loops as well) and through their table; a leaf function itself only
    // assigns, mixes, tests, switches and calls the leaf functions before it.
    void statement2() {
        --budget;
        int k = static_cast<int>(r.range(0, 21));
        if (depth > 4 && k >= 11) k = 0;
        if (in_helper && !(k <= 7 || k == 9 || (k >= 15 && k <= 19))) k = 0;
        if (k <= 5) assignment();
        else if (k <= 7) mix(expr(static_cast<Ty>(r.range(0, 3)), kIntVar, 3));
        else if (k == 8) call_stmt();
        else if (k == 9 || k == 19) helper_stmt();
        else if (k == 10) pointer_stmt();
        else if (k <= 13) loop();
        else if (k == 14 || k == 21) pointer_loop();
        else if (k <= 17) if_stmt();
        else if (k == 18) switch_stmt();
        else table_stmt();
    }

    void reset_scope() {
        scalars.clear();
        readonly.clear();
        int_ptrs.clear();
        char_ptrs.clear();
        decls.clear();
        have_struct_ptr = have_local_struct = have_local_array = false;
        full_frame = in_helper = false;
        counter = 0;
        depth = loop_depth = 0;
        out.clear();
    }

    // A leaf function int NAME(int x, int y) of a few statements; the
    // functions before it are the ones it may call.
    void helper(const Helper& h) {
        reset_scope();
        in_helper = true;
        callable = 0;
        helper_callable = static_cast<int>(helpers.size());
        scalars = {{"x", INT}, {"y", INT}};
        std::string init = expr(INT, kIntVar, 2);
        scalars.push_back({"t", INT});
        budget = static_cast<int>(r.range(1, 4));
        while (budget > 0) statement();
        std::string text = std::string("static ") + (h.inl ? "inline " : "") + "int " + h.name + "(int x, int y)\n{\n    int t = " + init + ";\n    int ri;\n";
        for (const std::string& d : decls) text += "    " + d + "\n";
        // Every value within +-4095, the sum within 16380.
        const char* mixes[] = {"x", "y", "(x - y)", "(x & y)", "(x ^ y) % 2048"};
        long k = r.range(0, 5);
        std::string last = k < 5 ? mixes[k] : expr(INT, kIntVar, 2);
        text += out + "    return (t + x + " + last + ") % 4096;\n}\n\n";
        program += text;
        in_helper = false;
    }

    // Two functions that call each other to a depth below 8, each with a
    // static local; weven also changes a global.
    void walk() {
        std::string k1 = num(r.range(-4095, 4095), INT), k2 = num(r.range(1, 9), INT);
        std::string k3 = num(r.range(-4095, 4095), INT), k4 = num(r.range(1, 9), INT);
        program += "static int wodd(int n);\n\n"
                   "static int weven(int n)\n{\n    static int calls;\n"
                   "    calls = (calls + 1) % 4096;\n"
                   "    if (n <= 0) return (calls + " + k1 + ") % 4096;\n"
                   "    gi2 = (gi2 + n * " + k2 + ") % 4096;\n"
                   "    return (wodd(n - 1) + calls) % 4096;\n}\n\n"
                   "static int wodd(int n)\n{\n    static int sum = " + k3 + ";\n"
                   "    sum = (sum + n * " + k4 + ") % 4096;\n"
                   "    if (n <= 0) return sum;\n"
                   "    return (weven(n - 1) * 3 + sum) % 4096;\n}\n\n";
    }

    // The locals every function may have, given values before any use.
    std::string prologue() {
        std::string s;
        scalars.clear();
        int_ptrs.clear();
        char_ptrs.clear();
        have_struct_ptr = have_local_struct = have_local_array = false;
        int n = static_cast<int>(r.range(2, 5));
        for (int k = 0; k < n; ++k) {
            Ty t = static_cast<Ty>(r.range(0, 3));
            std::string v = fresh("v");
            std::string reg = gen >= 2 && r.chance(30) ? "register " : "";
            s += "    " + reg + std::string(tyname(t)) + " " + v + " = " + expr(t, var_bound(t), 2) + ";\n";
            scalars.push_back({v, t});
        }
        if (r.chance(60)) {
            std::string p = fresh("p");
            s += "    int *" + p + " = &ga[" + std::to_string(r.range(0, 15)) + "];\n";
            int_ptrs.push_back(p);
        }
        if (r.chance(40)) {
            s += "    struct S *sp = &gs[" + std::to_string(r.range(0, 3)) + "];\n";
            have_struct_ptr = true;
        }
        std::string addressed;  // the addressed scalar, if any
        if (gen >= 2 && r.chance(50)) {  // a scalar read by name and through a pointer
            std::string t = fresh("t"), p = fresh("p");
            addressed = t;
            s += "    int " + t + " = " + expr(INT, kIntVar, 2) + ";\n    int *" + p + " = &" + t + ";\n";
            scalars.push_back({t, INT});
            int_ptrs.push_back(p);
        }
        if (gen >= 2 && r.chance(40)) {  // an int read and written through a char pointer
            std::string c = fresh("c"), at;
            switch (r.range(0, 3)) {
                case 0: at = "&ga[" + std::to_string(r.range(0, 15)) + "]"; break;
                case 1: at = "&gs[" + std::to_string(r.range(0, 3)) + "].a"; break;
                case 2: at = "&gs[" + std::to_string(r.range(0, 3)) + "].v[" + std::to_string(r.range(0, 3)) + "]"; break;
                default: at = addressed.empty() ? "&gi1" : "&" + addressed; break;
            }
            s += "    char *" + c + " = (char *)" + at + ";\n";
            char_ptrs.push_back(c);
        }
        return s;
    }

    // Statements that give the local structure and array their values.
    std::string local_aggregates() {
        std::string s;
        if (r.chance(40)) {
            have_local_struct = true;
            s += "    ls.a = " + expr(INT, kIntVar, 1) + ";\n    ls.b = " + expr(LONG, kLongVar, 1) +
                 ";\n    ls.c = " + expr(UINT, 0, 1) + ";\n";
            s += "    for (lk = 0; lk < 4; lk++) ls.v[lk] = lk * 3;\n";
        }
        if (r.chance(40)) {
            have_local_array = true;
            s += "    for (lk = 0; lk < 8; lk++) la[lk] = (" + expr(INT, kIntVar, 1) + " + lk) % 4096;\n";
        }
        return s;
    }

    void function(const Func& f, bool last) {
        std::string head;
        counter = 0;
        decls.clear();
        readonly.clear();
        scalars.clear();
        callable = static_cast<int>(funcs.size());
        head = std::string(last ? "" : "static ") + tyname(f.ret) + " " + f.name +
               "(int a, unsigned b, long c, int *pa)\n{\n";
        out.clear();
        depth = 0;
        budget = static_cast<int>(r.range(6, 14));
        std::string locals = prologue();
        full_frame = true;
        can_return = gen >= 2;
        cur_ret = f.ret;
        // The parameters are read and written like locals.
        scalars.push_back({"a", INT});
        scalars.push_back({"b", UINT});
        scalars.push_back({"c", LONG});
        int_ptrs.push_back("pa");
        std::string aggr = local_aggregates();
        while (budget > 0) statement();
        std::string body = out;
        out.clear();
        full_frame = can_return = false;
        std::string ret = expr(f.ret, var_bound(f.ret), 3);
        std::string text = head + locals;
        text += "    struct S ls;\n    int la[8];\n    int lk;\n    int ri;\n    unsigned ru;\n    long rl;\n    unsigned long rul;\n";
        for (const std::string& d : decls) text += "    " + d + "\n";
        text += "    ls.a = 0; ls.b = 0; ls.c = 0; ls.v[0] = ls.v[1] = ls.v[2] = ls.v[3] = 0;\n";
        text += "    for (lk = 0; lk < 8; lk++) la[lk] = lk;\n";
        text += "    gs[3].c += (unsigned)(*pa & 255);\n";
        text += aggr + body;
        text += "    ck = (ck ^ (unsigned long)ls.a ^ (unsigned long)la[" + std::to_string(r.range(0, 7)) + "]) * 3uL;\n";
        text += "    return " + ret + ";\n}\n\n";
        program += text;
    }

    void recursive() {
        program +=
            "static int rec(int n, int acc)\n{\n"
            "    int t;\n    int la[8];\n    struct S ls;\n    int lk;\n";
        if (gen >= 2) program += "    int ri;\n";
        out.clear();
        depth = 0;
        scalars = {{"acc", INT}};
        readonly = {{"n", INT}};
        int_ptrs.clear();
        char_ptrs.clear();
        have_struct_ptr = have_local_struct = have_local_array = false;
        callable = 0;
        budget = 3;
        decls.clear();
        while (budget > 0) statement();
        for (const std::string& d : decls) program += "    " + d + "\n";
        program += "    if (n <= 0) return acc % 4096;\n";
        program += "    for (lk = 0; lk < 8; lk++) la[lk] = lk;\n";
        program += "    ls.a = 1;\n";
        program += out;
        program += "    t = rec(n - 1, (acc + " + expr(INT, kIntVar, 2) + ") % 4096);\n";
        program += "    gi3 = (gi3 + t) % 4096;\n";
        program += "    return (t - acc + la[0] + ls.a) % 4096;\n}\n\n";
    }

    std::string program;

    std::string run(std::uint64_t seed) {
        program = "/* A random program (seed " + std::to_string(seed) + (gen >= 2 ? ", generation " + std::to_string(gen) : "") +
                  ") for the optimizer's differential runs. */\n";
        program += "struct S { int a; long b; unsigned c; int v[4]; };\n";
        program += "unsigned long ck = 5381uL;\n";
        const char* gnames[] = {"gi0", "gi1", "gi2", "gi3"};
        for (const char* n : gnames) {
            program += "int " + std::string(n) + " = " + std::to_string(r.range(-4095, 4095)) + ";\n";
            globals.push_back({n, INT});
        }
        program += "unsigned gu0 = " + std::to_string(r.range(0, 65535)) + "u, gu1;\n";
        globals.push_back({"gu0", UINT});
        globals.push_back({"gu1", UINT});
        program += "long gl0 = " + std::to_string(r.range(-100000, 100000)) + "L, gl1;\n";
        globals.push_back({"gl0", LONG});
        globals.push_back({"gl1", LONG});
        program += "unsigned long gul0 = " + std::to_string(r.range(0, 2000000000L)) + "uL;\n";
        globals.push_back({"gul0", ULONG});
        program += "int ga[16];\nlong gla[8];\nunsigned gua[8] = {1u, 2u, 3u};\nstruct S gs[4];\n\n";
        if (gen >= 2) {
            program += "struct B { unsigned f1 : 3; unsigned f2 : 5; int f3 : 6; unsigned f4 : 2; } gb[2];\n";
            program += "volatile int gv0 = " + std::to_string(r.range(-4095, 4095)) + ";\n\n";
            globals.push_back({"gv0", INT});
            int nh = static_cast<int>(r.range(2, 4));
            for (int k = 0; k < nh; ++k) {
                Helper h;
                h.name = "h" + std::to_string(k);
                h.fixed = r.chance(50);
                h.y = r.range(-4095, 4095);
                h.inl = r.chance(40);
                helper(h);
                helpers.push_back(h);
            }
            if (r.chance(30)) helper({"spare", false, 0, r.chance(50)});  // never called
            if (r.chance(40)) {
                have_table = true;
                program += "static int (*const htab[4])(int, int) = {";
                for (int k = 0; k < 4; ++k)
                    program += (k ? ", " : "") + helpers[static_cast<std::size_t>(r.range(0, nh - 1))].name;
                program += "};\n\n";
            }
            have_walk = r.chance(60);
            if (have_walk) walk();
            reset_scope();
            helper_callable = static_cast<int>(helpers.size());
        }
        recursive();
        funcs.push_back({"rec", INT, 2});
        if (have_walk) funcs.push_back({"weven", INT, 1});
        int n = static_cast<int>(r.range(2, 4));
        for (int k = 0; k < n; ++k) {
            Func f;
            f.name = "f" + std::to_string(k);
            f.ret = static_cast<Ty>(r.range(0, 3));
            function(f, false);
            funcs.push_back(f);
        }
        // main: every function called, then the globals folded in.
        program += "long main(void)\n{\n    int k;\n    long rv;\n";
        if (gen >= 2) program += "    int ri;\n";
        out.clear();
        depth = 0;
        for (std::size_t k = 0; k < funcs.size(); ++k) {
            const Func& f = funcs[k];
            scalars.clear();
            readonly.clear();
            int_ptrs.clear();
        char_ptrs.clear();
            have_struct_ptr = have_local_struct = have_local_array = false;
            std::string args = f.name == "rec" ? std::to_string(r.range(0, 7)) + ", " + std::to_string(r.range(0, 4095))
                               : f.name == "weven" ? std::to_string(r.range(0, 7))
                                                   : args_for(f);
            line("rv = (long)" + f.name + "(" + args + ");");
            mix("rv");
            if (gen >= 2 && f.name[0] == 'f' && r.chance(30)) line(f.name + "(" + args_for(f) + ");");
        }
        for (const Helper& h : helpers) {  // constant arguments
            for (long c = r.range(1, 2); c > 0; --c) {
                line("ri = " + h.name + "(" + konst(INT, kIntVar) + ", " + (h.fixed ? num(h.y, INT) : konst(INT, kIntVar)) + ");");
                mix("ri");
            }
        }
        if (have_table) {
            line("ri = htab[" + std::to_string(r.range(0, 3)) + "](" + konst(INT, kIntVar) + ", " + konst(INT, kIntVar) + ");");
            mix("ri");
        }
        program += out;
        program += "    for (k = 0; k < 16; k++) ck = (ck ^ (unsigned long)ga[k]) * 31uL + (unsigned long)k;\n";
        program += "    for (k = 0; k < 8; k++) ck = (ck ^ (unsigned long)gla[k] ^ (unsigned long)gua[k]) * 31uL;\n";
        program += "    for (k = 0; k < 4; k++) ck = (ck ^ (unsigned long)gs[k].a ^ (unsigned long)gs[k].b ^ gs[k].c ^ (unsigned long)gs[k].v[k]) * 31uL;\n";
        program += "    ck = ck ^ (unsigned long)gi0 ^ (unsigned long)gi1 ^ (unsigned long)gi2 ^ (unsigned long)gi3 ^ gu0 ^ gu1;\n";
        program += "    ck = ck ^ (unsigned long)gl0 ^ (unsigned long)gl1 ^ gul0;\n";
        if (gen >= 2)
            program += "    for (k = 0; k < 2; k++) ck = (ck ^ gb[k].f1 ^ (unsigned long)gb[k].f2 << 3 ^ (unsigned long)gb[k].f3 << 8 ^ (unsigned long)gb[k].f4 << 14) * 31uL;\n"
                       "    ck = ck ^ (unsigned long)gv0;\n";
        program += "    return (long)(ck & 0x7FFFFFFFuL);\n}\n";
        return program;
    }
};

}  // namespace

int main(int argc, char** argv) {
    int generation = 1;
    if (argc > 1 && argv[1][0] == '-' && argv[1][1] == 'g') {
        char* gend = nullptr;
        long g = std::strtol(argv[1] + 2, &gend, 10);
        if (!gend || *gend || gend == argv[1] + 2 || g < 1 || g > 2) {
            std::fprintf(stderr, "randprog: the generation must be 1 or 2: %s\n", argv[1]);
            return 2;
        }
        generation = static_cast<int>(g);
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: randprog [-gN] SEED [OUTPUT.c]\n");
        return 2;
    }
    char* end = nullptr;
    unsigned long long seed = std::strtoull(argv[1], &end, 10);
    if (!end || *end || end == argv[1]) {
        std::fprintf(stderr, "randprog: the seed must be a decimal number: %s\n", argv[1]);
        return 2;
    }
    Gen g(seed, generation);
    std::string text = g.run(seed);
    if (argc == 2) {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "randprog: cannot write the standard output\n");
            return 1;
        }
        return 0;
    }
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f) {
        std::fprintf(stderr, "randprog: cannot open %s\n", argv[2]);
        return 1;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "randprog: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
