#!/usr/bin/env python3
# Random C programs of assignments to every kind of lvalue: scalars global,
# static and automatic; array elements at a constant, a variable and a
# side-effecting index (a[k++ & 7] op= e evaluates its address once);
# members of structures reached by name, through pointers, in arrays of
# structures, in a parameter passed by value and in a static local;
# bit-fields signed and unsigned of widths 1 to 15 beside unnamed and
# zero-width ones; char and unsigned char, which are a word wide on the
# target as int is. Every operator of assignment (= += -= *= /= %= <<= >>=
# &= |= ^=) and ++/-- before and after, with a right side of the same, a
# narrower or a wider type (u += long, ul -= unsigned). Unsigned values use
# their whole range (C defines their wrap-around); a signed int is kept in
# -1024..1023 and a long in -1048576..1048575, so that no signed operation
# overflows, and every mixed-signedness operand is cast so that the int
# promotions of a 32-bit host give the target's result. A store into a
# signed bit-field too narrow for its value wraps, as on the host. Built
# with -DHOST, the program runs on the host with int16_t and int32_t for
# int and long: the reference.
#
#   lvalprog.py SEED > prog.c
import random, sys
seed = int(sys.argv[1]); R = random.Random(seed)
NFN = R.randrange(2, 5)

# Members of struct B: (name, kind, width); kind is one of
# I C L (signed), U UC UL (unsigned), bs bu (bit-fields), pad, zero.
members = []
nb = 0
for _ in range(R.randrange(5, 11)):
    r = R.random()
    if r < 0.45:
        k = R.choice(["bs", "bu"])
        w = R.randrange(1, 16 if k == "bs" else 15)
        members.append((f"f{nb}", k, w)); nb += 1
    elif r < 0.52:
        members.append((None, "pad", R.randrange(1, 8)))
    elif r < 0.56:
        members.append((None, "zero", 0))
    else:
        members.append((f"m{nb}", R.choice(["I", "U", "C", "UC", "L", "UL"]), 0)); nb += 1
if not any(k in ("bs", "bu") for _, k, _ in members):
    members.append((f"f{nb}", "bs", 5)); nb += 1
if not any(k in ("I", "U", "C", "UC", "L", "UL") for _, k, _ in members):
    members.append((f"m{nb}", "U", 0)); nb += 1
named = [(n, k, w) for n, k, w in members if n]

def cls(kind, w=0):
    # The class an lvalue of this kind reads as: I (a signed int, or an
    # unsigned bit-field narrower than int, promoted to int), U, L or UL.
    if kind in ("I", "C", "bs", "bu"): return "I"
    if kind in ("U", "UC"): return "U"
    return kind

def bound(kind, w):
    # The largest magnitude a stored value of this lvalue may have when it
    # is read raw into an int expression.
    if kind == "bs": return 1 << (w - 1)
    if kind == "bu": return (1 << w) - 1
    return 1024

# Scalars: (name, kind); the locals are declared in every function.
GSCAL = [("gi", "I"), ("gu", "U"), ("gc", "C"), ("guc", "UC"), ("gl", "L"), ("gul", "UL")]
LSCAL = [("li", "I"), ("lu", "U"), ("lc", "C"), ("lul", "UL"), ("ll", "L")]
ARRS = [("gia", "I", 8), ("gua", "U", 8), ("gula", "UL", 4), ("guca", "UC", 4)]

def cut(e):
    # Into -1024..1023.
    return f"(((I)({e}) & 2047) - 1024)"

def ucut(e):
    return f"((U)({e}))"

def lcut(e):
    return f"((({e}) & 2097151L) - 1048576L)"

def ilit():
    return str(R.choice([0, 1, -1, 2, 3, 7, -8, 15, 100, -512, 1023, -1024, R.randrange(-1024, 1024)]))

def ulit():
    return R.choice(["0U", "1U", "65535U", "32768U", "32767U", "255U", f"{R.randrange(65536)}U"])

def place(env, want=None, side=False):
    """An lvalue: (text, kind, width, has side effect). want restricts the
    class; side allows a side-effecting address."""
    for _ in range(100):
        r = R.random()
        if r < 0.15:
            n, k = R.choice(GSCAL + LSCAL); t, w, s = n, k, 0
        elif r < 0.3:
            n, k, size = R.choice(ARRS)
            if side and R.random() < 0.4:
                t = f"{n}[k++ & {size - 1}]"; s = 1
            else:
                t = f"{n}[{R.choice(['j0', 'n', 'm', str(R.randrange(size))])} & {size - 1}]"; s = 0
            w = 0
        elif r < 0.38:
            k, w = "U", 0
            if side and R.random() < 0.4: t, s = "*pw++", 1
            else: t, s = R.choice(["*pu", "pu[1]", "pu[(j0 & 3)]", "*(pu + 2)"]), 0
        else:
            n, k, w = R.choice(named)
            base = R.choice(["gs", "ls", "p->", "v", "gsa[m & 3]", "gsa[2]", "sp->", "ss", "gn.in"])
            s = 0
            if side and R.random() < 0.3:
                base = R.choice(["gsa[k++ & 3]", "(sq++)->"]); s = 1
            t = f"{base}{n}" if base.endswith("->") else f"{base}.{n}"
        if want is None or cls(k, w) in want:
            return t, k, w, s
    return "gu", "U", 0, 0

def ileaf(env):
    r = R.random()
    if r < 0.5:
        t, k, w, _ = place(env)
        c = cls(k, w)
        if c == "I" and bound(k, w) <= 1024: return t
        if c == "I": return cut(t)
        if c == "U": return f"(I)({t} & 1023U)"
        if c == "L": return f"(I)({t} & 1023L)"
        return f"(I)({t} & 1023UL)"
    if r < 0.6: return R.choice(["n", "j0", "j1", cut("t0")])
    if r < 0.65: return "(I)(m & 511U)"
    return ilit()

def iexp(d, env):
    if d <= 0 or R.random() < 0.3: return ileaf(env)
    a, b = iexp(d - 1, env), iexp(d - 1, env)
    r = R.random()
    if r < 0.14: return cut(f"{a} + {b}")
    if r < 0.24: return cut(f"{a} - {b}")
    if r < 0.32: return cut(f"{a} * ({b} & 15)")
    if r < 0.38: return f"({a} / (({b} & 7) + 1))"
    if r < 0.43: return f"({a} % (({b} & 7) + 1))"
    if r < 0.55: return f"({a} {R.choice(['&', '|', '^'])} {b})"
    if r < 0.6: return f"({a} >> ({b} & 7))"
    if r < 0.63: return f"(~{a})"
    if r < 0.7: return f"({a} {R.choice(['<', '>', '==', '!=', '<=', '>='])} {b})"
    if r < 0.74: return f"({a} {R.choice(['&&', '||'])} {b})"
    if r < 0.8: return f"({a} > {b} ? {a} : {iexp(d - 1, env)})"
    if r < 0.86: return f"(I)({lexp(d - 1, env)} & 1023L)"
    if r < 0.92: return f"(I)({uexp(d - 1, env)} & 1023U)"
    return cut(f"-({a})")

def uexp(d, env):
    if d <= 0 or R.random() < 0.3:
        r = R.random()
        if r < 0.55:
            t, k, w, _ = place(env)
            c = cls(k, w)
            if c == "U": return t
            if c == "UL": return f"(U){t}"
            return f"(U)({t})"
        if r < 0.7: return "m"
        return ulit()
    a, b = uexp(d - 1, env), uexp(d - 1, env)
    r = R.random()
    if r < 0.15: return ucut(f"{a} + {b}")
    if r < 0.27: return ucut(f"{a} - {b}")
    if r < 0.37: return ucut(f"(UL){a} * {b}")
    if r < 0.44: return ucut(f"{a} / ({b} | 1U)")
    if r < 0.5: return ucut(f"{a} % ({b} | 1U)")
    if r < 0.58: return ucut(f"(UL){a} << ({b} & 15U)")
    if r < 0.64: return ucut(f"{a} >> ({b} & 15U)")
    if r < 0.74: return ucut(f"{a} {R.choice(['&', '|', '^'])} {b}")
    if r < 0.78: return ucut(f"~{a}")
    if r < 0.84: return f"(U)({a} {R.choice(['<', '>', '==', '!=', '<=', '>='])} {b})"
    if r < 0.9: return f"({a} > {b} ? {a} : {b})"
    if r < 0.95: return f"(U){ulexp(d - 1, env)}"
    return f"(U){iexp(d - 1, env)}"

def lexp(d, env):
    if d <= 0 or R.random() < 0.3:
        r = R.random()
        if r < 0.5:
            t, k, w, _ = place(env)
            c = cls(k, w)
            if c == "L": return t
            if c == "I": return f"(L){ileaf(env)}"
            if c == "U": return f"(L){t}"
            return f"(L)({t} & 1048575UL)"
        return str(R.randrange(-1048576, 1048576)) + "L"
    a, b = lexp(d - 1, env), lexp(d - 1, env)
    r = R.random()
    if r < 0.2: return lcut(f"{a} + {b}")
    if r < 0.35: return lcut(f"{a} - {b}")
    if r < 0.45: return lcut(f"{a} * ({b} & 1023L)")
    if r < 0.52: return f"({a} / (({b} & 255L) + 1L))"
    if r < 0.58: return f"({a} % (({b} & 255L) + 1L))"
    if r < 0.7: return f"({a} {R.choice(['&', '|', '^'])} {b})"
    if r < 0.76: return f"({a} >> ({b} & 15L))"
    if r < 0.84: return f"(L)({a} {R.choice(['<', '>', '==', '!='])} {b})"
    return f"(L){iexp(d - 1, env)}"

def ulexp(d, env):
    if d <= 0 or R.random() < 0.3:
        r = R.random()
        if r < 0.5:
            t, k, w, _ = place(env)
            c = cls(k, w)
            if c == "UL": return t
            if c == "U": return f"(UL){t}"
            return f"(UL)({t})"
        # Cast: a constant with UL is 64 bits wide on the host.
        return f"((UL){R.randrange(1 << 32)}UL)"
    a, b = ulexp(d - 1, env), ulexp(d - 1, env)
    r = R.random()
    if r < 0.15: return f"(UL)({a} + {b})"
    if r < 0.27: return f"(UL)({a} - {b})"
    if r < 0.37: return f"(UL)({a} * {b})"
    if r < 0.43: return f"(UL)({a} / ({b} | 1UL))"
    if r < 0.48: return f"(UL)({a} % ({b} | 1UL))"
    if r < 0.56: return f"(UL)({a} << ({b} & 31UL))"
    if r < 0.64: return f"(UL)({a} >> ({b} & 31UL))"
    if r < 0.76: return f"(UL)({a} {R.choice(['&', '|', '^'])} {b})"
    if r < 0.8: return f"(UL)(~{a})"
    if r < 0.9: return f"(UL){uexp(d - 1, env)}"
    return f"(UL){lexp(d - 1, env)}"

def mask_for(limit):
    # The largest 2^k - 1 with value * (2^k - 1) kept within an int.
    m = 1
    while (m * 2 + 1) * limit <= 32767: m = m * 2 + 1
    return m

def assign(env, out, sp):
    # Now and then the store's value is taken too: t = (x op= e).
    start = len(out)
    assign_statement(env, out, sp)
    if R.random() < 0.25:
        for i in range(start, len(out)):
            line = out[i].strip()
            if line.startswith(("pw = ", "sq = ")): continue
            tmp = {"I": "t0", "U": "t1", "L": "t2", "UL": "t3"}[out_class[0]]
            out[i] = f"{sp}{tmp} = ({line[:-1]});"
            break

out_class = ["I"]

def assign_statement(env, out, sp):
    t, k, w, s = place(env, side=True)
    out_class[0] = cls(k, w)
    # A walking pointer is brought back to its array's start first.
    if "pw++" in t: out.append(f"{sp}pw = (pw >= gua + 7) ? gua : pw;")
    if "sq++" in t: out.append(f"{sp}sq = (sq >= gsa + 3) ? gsa : sq;")
    c = cls(k, w)
    r = R.random()
    if c == "U":
        if r < 0.15: out.append(f"{sp}{t} = {uexp(3, env)};"); return
        op = R.choice(["+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^=", "+=L", "-=UL"])
        rhs = {"*=": f"({uexp(2, env)} & 255U)", "/=": f"({uexp(2, env)} | 1U)",
               "%=": f"({uexp(2, env)} | 1U)", "<<=": f"({uexp(1, env)} & 7U)",
               ">>=": f"({uexp(1, env)} & 15U)", "+=L": lexp(2, env),
               "-=UL": ulexp(2, env)}.get(op, uexp(2, env))
        out.append(f"{sp}{t} {op.rstrip('LU')} {rhs};")
    elif c == "UL":
        if r < 0.15: out.append(f"{sp}{t} = {ulexp(3, env)};"); return
        op = R.choice(["+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^=", "+=U", "-=I"])
        rhs = {"/=": f"({ulexp(2, env)} | 1UL)", "%=": f"({ulexp(2, env)} | 1UL)",
               "<<=": f"({ulexp(1, env)} & 31UL)", ">>=": f"({ulexp(1, env)} & 31UL)",
               "+=U": uexp(2, env), "-=I": f"(UL)(L){iexp(2, env)}"}.get(op, ulexp(2, env))
        out.append(f"{sp}{t} {op.rstrip('UI')} {rhs};")
    elif c == "L":
        if r < 0.2 or s: out.append(f"{sp}{t} = {lexp(3, env)};"); return
        op = R.choice(["+=", "-=", "*=", "/=", "%=", ">>=", "&=", "|=", "^=", "+=I"])
        rhs = {"*=": f"({lexp(1, env)} & 3L)", "/=": f"(({lexp(1, env)} & 255L) + 1L)",
               "%=": f"(({lexp(1, env)} & 255L) + 1L)", ">>=": f"({lexp(1, env)} & 15L)",
               "+=I": iexp(2, env)}.get(op, lexp(2, env))
        out.append(f"{sp}{t} {op.rstrip('I')} {rhs};")
        if op in ("+=", "-=", "*=", "+=I"):
            out.append(f"{sp}{t} = {lcut(t)};")
    elif k in ("bs", "bu"):
        lim = bound(k, w)
        if r < 0.15: out.append(f"{sp}{t} = {iexp(3, env)};"); return
        ops = ["+=", "-=", "*=", "/=", "%=", ">>=", "&=", "|=", "^=", "+=L", "-=U"]
        if k == "bu": ops.append("<<=")
        op = R.choice(ops)
        if op == "<<=":
            sh = 0
            while lim << (sh + 1) <= 32767 and sh < 7: sh += 1
            rhs = f"({iexp(1, env)} & {sh})"
        else:
            rhs = {"*=": f"({iexp(2, env)} & {mask_for(lim)})", "/=": f"(({iexp(2, env)} & 7) + 1)",
                   "%=": f"(({iexp(2, env)} & 7) + 1)", ">>=": f"({iexp(1, env)} & 7)",
                   "+=L": lexp(2, env), "-=U": f"(I)({uexp(1, env)} & 1023U)"}.get(op, iexp(2, env))
        out.append(f"{sp}{t} {op.rstrip('LU')} {rhs};")
    else:
        # A signed int or char: -1024..1023 is kept, with a new value after
        # an operator that may leave it.
        if r < 0.15 or s and r < 0.5: out.append(f"{sp}{t} = {iexp(3, env)};"); return
        if s:
            out.append(f"{sp}{t} {R.choice(['&=', '|=', '^='])} {iexp(2, env)};"); return
        op = R.choice(["+=", "-=", "*=", "/=", "%=", ">>=", "&=", "|=", "^="])
        rhs = {"*=": f"({iexp(2, env)} & 15)", "/=": f"(({iexp(2, env)} & 7) + 1)",
               "%=": f"(({iexp(2, env)} & 7) + 1)", ">>=": f"({iexp(1, env)} & 7)"}.get(op, iexp(2, env))
        out.append(f"{sp}{t} {op} {rhs};")
        if op in ("+=", "-=", "*="):
            out.append(f"{sp}{t} = {cut(t)};")

def incdec(env, out, sp):
    t, k, w, s = place(env, side=False)
    c = cls(k, w)
    op = R.choice(["++", "--"])
    pre = R.random() < 0.5
    if t.startswith("*"): t = f"({t})"
    e = f"{op}{t}" if pre else f"{t}{op}"
    if c == "I" and k not in ("bs", "bu"):
        # Kept in -1024..1023: the value is set first.
        out.append(f"{sp}{t} = {iexp(2, env)};")
    tmp = {"I": "t0", "U": "t1", "L": "t2", "UL": "t3"}[c]
    out.append(f"{sp}{tmp} = {e};")
    if c == "L":
        out.append(f"{sp}{t} = {lcut(t)};")

def stmt(env, depth, out, ind):
    sp = "    " * ind
    r = R.random()
    if depth >= 2: r = R.random() * 0.75
    if r < 0.45: assign(env, out, sp)
    elif r < 0.6: incdec(env, out, sp)
    elif r < 0.66:
        out.append(f"{sp}sp = {R.choice(['gsa', 'gsa + 1', 'sp + 1', 'p'])};")
        out.append(f"{sp}sp = (sp > gsa + 3 || sp < gsa) ? gsa : sp;")
        out.append(f"{sp}k &= 15;")
    elif r < 0.72:
        out.append(f'{sp}printf("%d %u %ld %lu\\n", (int)t0, (unsigned)t1, (long)t2, (unsigned long)t3);')
    elif r < 0.75:
        out.append(f"{sp}{R.choice(['gs', 'ls', 'gsa[m & 3]', 'ss', 'gn.in'])} = {R.choice(['gs', 'ls', 'v', '*p', 'gsa[j0 & 3]', 'gn.in'])};")
    elif r < 0.84:
        n = R.randrange(1, 5)
        j = f"j{depth}"
        out.append(f"{sp}for ({j} = 0; {j} < {n}; {j}++) {{")
        for _ in range(R.randrange(1, 4)): stmt(env, depth + 1, out, ind + 1)
        out.append(f"{sp}}}")
    elif r < 0.92:
        out.append(f"{sp}if ({iexp(2, env)} {R.choice(['<', '>', '!='])} {iexp(1, env)}) {{")
        for _ in range(R.randrange(1, 3)): stmt(env, depth + 1, out, ind + 1)
        if R.random() < 0.5:
            out.append(f"{sp}}} else {{")
            for _ in range(R.randrange(1, 3)): stmt(env, depth + 1, out, ind + 1)
        out.append(f"{sp}}}")
    else:
        fk = R.randrange(NFN)
        if env["fn"] > fk or env["fn"] < 0:
            arg = R.choice(["gs", "ls", "v", "*p"])
            call = f"fn{fk}(&gsa[j0 & 3], {arg}, {iexp(1, env)}, {uexp(1, env)})"
            out.append(f"{sp}t0 = {cut(call)};")
        else:
            out.append(f"{sp}gsa[n & 3] = mk({iexp(1, env)}, {uexp(1, env)});")
            call = f"mk({iexp(1, env)}, m).{R.choice(named)[0]}"
            out.append(f"{sp}t0 = {cut(call)};")

out = []
out.append("""#include <stdio.h>
#ifdef HOST
#include <stdint.h>
typedef int16_t I; typedef uint16_t U; typedef int32_t L; typedef uint32_t UL;
typedef int16_t C; typedef uint16_t UC;
#else
typedef int I; typedef unsigned U; typedef long L; typedef unsigned long UL;
typedef char C; typedef unsigned char UC;
#endif
""")
decl = {"I": "I", "U": "U", "C": "C", "UC": "UC", "L": "L", "UL": "UL"}
out.append("struct B {")
for n, k, w in members:
    if k == "bs": out.append(f"    signed int {n} : {w};")
    elif k == "bu": out.append(f"    unsigned int {n} : {w};")
    elif k == "pad": out.append(f"    unsigned int : {w};")
    elif k == "zero": out.append("    unsigned int : 0;")
    else: out.append(f"    {decl[k]} {n};")
out.append("};")
out.append("struct N { I h; struct B in; U t; };")

def binit():
    vals = []
    for n, k, w in named:
        if k == "bs": vals.append(str(R.randrange(-(1 << (w - 1)), 1 << (w - 1))))
        elif k == "bu": vals.append(str(R.randrange(1 << w)))
        elif k in ("I", "C"): vals.append(str(R.randrange(-1024, 1024)))
        elif k in ("U", "UC"): vals.append(f"{R.randrange(65536)}U")
        elif k == "L": vals.append(f"{R.randrange(-1048576, 1048576)}L")
        else: vals.append(f"{R.randrange(1 << 32)}UL")
    return "{" + ", ".join(vals) + "}"

out.append(f"struct B gs = {binit()};")
out.append("struct B gsa[4] = {" + ", ".join(binit() for _ in range(4)) + "};")
out.append(f"struct N gn = {{{R.randrange(1024)}, {binit()}, {R.randrange(65536)}U}};")
out.append(f"I gi = {R.randrange(-1024, 1024)}; U gu = {R.randrange(65536)}U; C gc = {R.randrange(-1024, 1024)}; UC guc = {R.randrange(65536)}U;")
out.append(f"L gl = {R.randrange(-1048576, 1048576)}L; UL gul = {R.randrange(1 << 32)}UL;")
out.append("I gia[8] = {" + ", ".join(str(R.randrange(-1024, 1024)) for _ in range(8)) + "};")
out.append("U gua[8] = {" + ", ".join(f"{R.randrange(65536)}U" for _ in range(8)) + "};")
out.append("UL gula[4] = {" + ", ".join(f"{R.randrange(1 << 32)}UL" for _ in range(4)) + "};")
out.append("UC guca[4] = {" + ", ".join(f"{R.randrange(65536)}U" for _ in range(4)) + "};")
out.append("")
out.append("void show(const struct B *q)\n{")
fmt = " ".join("%ld" if cls(k, w) in ("I", "L") else "%lu" for n, k, w in named)
args = ", ".join(f"(long)q->{n}" if cls(k, w) in ("I", "L") else f"(unsigned long)q->{n}" for n, k, w in named)
out.append(f'    printf("{fmt}\\n", {args});')
out.append("}")
out.append("struct B mk(I n, U m);")
for f in range(NFN):
    out.append(f"I fn{f}(struct B *p, struct B v, I n, U m);")

LOCALS = """    I li = {li}, t0 = 0, k = 0, j0 = 0, j1 = 0, j2 = 0;
    U lu = {lu}U, t1 = 0, *pu = gua + 3, *pw = gua;
    C lc = {lc};
    L ll = {ll}L, t2 = 0;
    UL lul = {lul}UL, t3 = 0;
    struct B ls = {ls}, *sp = gsa, *sq = gsa;
    static struct B ss = {ss};"""

def locals_text():
    return LOCALS.format(li=R.randrange(-1024, 1024), lu=R.randrange(65536), lc=R.randrange(-1024, 1024),
                         ll=R.randrange(-1048576, 1048576), lul=R.randrange(1 << 32), ls=binit(), ss=binit())

def body(fnum):
    env = {"fn": fnum}
    b = []
    for _ in range(R.randrange(6, 16)): stmt(env, 0, b, 1)
    return b

# mk: a structure built in a local and returned by value.
out.append("struct B mk(I n, U m)\n{")
out.append("    struct B v = gs, *p = &gsa[1];")
out.append(locals_text())
env = {"fn": -2}
b = []
for _ in range(R.randrange(2, 6)): assign(env, b, "    ")
out += [x for x in b if "fn" not in x]
out.append("    show(&ls);")
out.append("    return ls;")
out.append("}")
for f in range(NFN):
    out.append(f"I fn{f}(struct B *p, struct B v, I n, U m)\n{{")
    out.append(locals_text())
    out += body(f)
    out.append("    show(&v); show(&ls); show(&ss);")
    out.append(f'    printf("%d %d %u %d %ld %lu\\n", (int)k, (int)li, (unsigned)lu, (int)lc, (long)ll, (unsigned long)lul);')
    out.append(f"    return {iexp(2, {'fn': f})};")
    out.append("}")
out.append("int main(void)\n{")
out.append("    I x = 0, i;")
for f in range(NFN):
    for _ in range(R.randrange(1, 3)):
        out.append(f"    x = fn{f}(&gsa[{R.randrange(4)}], gsa[{R.randrange(4)}], {R.randrange(-1024, 1024)}, {R.randrange(65536)}U);")
        out.append('    printf("%d\\n", (int)x);')
out.append("    show(&gs); show(&gn.in);")
out.append("    for (i = 0; i < 4; i++) show(&gsa[i]);")
out.append('    printf("%d %u %d %u %ld %lu %d %u\\n", (int)gi, (unsigned)gu, (int)gc, (unsigned)guc, (long)gl, (unsigned long)gul, (int)gn.h, (unsigned)gn.t);')
out.append('    for (i = 0; i < 8; i++) printf("%d %u ", (int)gia[i], (unsigned)gua[i]);')
out.append('    for (i = 0; i < 4; i++) printf("%lu %u ", (unsigned long)gula[i], (unsigned)guca[i]);')
out.append('    printf("\\n");')
out.append("    return 0;\n}")
print("\n".join(out))
