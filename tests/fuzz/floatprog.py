#!/usr/bin/env python3
# Random C programs of float and double arithmetic, conversions to and from
# the integer types, comparisons, calls with float arguments (prototyped,
# old-style, five mixed arguments), members and pointers. Built with
# -DHOST, the program runs on the host with float for double and
# int16_t/int32_t for int and long: the reference. Values are kept in
# ranges where C defines every conversion and no denormal or infinity
# arises, so both must print the same lines (%.9g tells every float apart).
#
#   floatprog.py SEED > prog.c
import random, sys
seed = int(sys.argv[1]); R = random.Random(seed)
NF, NI = 6, 3
fv = [f"F{k}" for k in range(NF)] + ["FA[%d]" % k for k in range(4)] + ["S.x", "S.y", "ps->y", "*pf", "FA[(U0 & 3)]"]
lf = ["a", "b", "c"]
def fconst():
    c = R.choice([0.5, 0.25, 1.0, 2.0, 3.0, 10.0, 0.1, 1.5, 100.0, 0.001, 12345.678, 7.0, 0.75, 1e4, 65536.0, 32768.0, 0.3])
    if R.random() < 0.3: c = -c
    return "K(" + repr(float(c)) + ")"
def fleaf(loc):
    r = R.random()
    if r < 0.35: return R.choice(fv)
    if r < 0.5 and loc: return R.choice(loc)
    if r < 0.65: return fconst()
    t = R.choice(["I", "U", "L", "UL"])
    v = f"{t}{R.randrange(NI)}"
    if R.random() < 0.2 and t in ("U", "UL"):
        v = f"({t})({v} {R.choice('+-*')} {t}{R.randrange(NI)})"
    return f"(float){v}"
def cmp(d, loc):
    if R.random() < 0.25 and d > 0:
        return f"({cmp(d-1, loc)} {R.choice(['&&', '||'])} {cmp(d-1, loc)})"
    a = fexp(d-1, loc)
    if R.random() < 0.3:
        t = R.choice(["I", "U", "L", "UL"])
        b = f"{t}{R.randrange(NI)}"
    else:
        b = fexp(d-1, loc)
    if R.random() < 0.5: a, b = b, a
    return f"({a} {R.choice(['<', '<=', '>', '>=', '==', '!='])} {b})"
def fexp(d, loc):
    if d <= 0: return fleaf(loc)
    r = R.random()
    if r < 0.45:
        op = R.choice("+-*/")
        a, b = fexp(d-1, loc), fexp(d-1, loc)
        if op == "/": b = f"({b} * {b} + 0.25f)" if R.random() < 0.5 else fconst()
        if op == "*": return f"clampf({a} * {b}, -1e6f, 1e6f)"
        return f"({a} {op} {b})"
    if r < 0.55: return f"(- {fexp(d-1, loc)})"
    if r < 0.68: return f"({cmp(d-1, loc)} ? {fexp(d-1, loc)} : {fexp(d-1, loc)})"
    if r < 0.76: return f"fn{R.randrange(3)}({fexp(d-1, loc)}, {fexp(d-1, loc)})"
    if r < 0.78: return f"five({fexp(d-1, loc)}, L{R.randrange(NI)}, {fexp(d-1, loc)}, I{R.randrange(NI)}, {fexp(d-1, loc)})"
    if r < 0.8: return f"clampf(old({fexp(d-1, loc)}, L{R.randrange(NI)} / 65536L), -1e5f, 1e5f)"
    if r < 0.85: return f"(float){cmp(d-1, loc)}"
    return fleaf(loc)
def stmt(loc, ind="    "):
    r = R.random()
    d = R.randrange(1, 4)
    if r < 0.35: return f"{ind}{R.choice(fv + loc)} = clampf({fexp(d, loc)}, -1e5f, 1e5f);"
    if r < 0.45: return f"{ind}{R.choice(fv + loc)} {R.choice(['+=', '-=', '*='])} clampf({fexp(d, loc)}, -100.0f, 100.0f);"
    if r < 0.55:
        return f"{ind}I{R.randrange(NI)} = (I)clampf({fexp(d, loc)}, -30000.0f, 30000.0f);"
    if r < 0.62: return f"{ind}U{R.randrange(NI)} = (U)clampf({fexp(d, loc)}, 0.0f, 65000.0f);"
    if r < 0.7: return f"{ind}L{R.randrange(NI)} = (L)clampf({fexp(d, loc)}, -2e9f, 2e9f);"
    if r < 0.76: return f"{ind}UL{R.randrange(NI)} = (UL)clampf({fexp(d, loc)}, 0.0f, 4e9f);"
    if r < 0.84: return f"{ind}I{R.randrange(NI)} = {cmp(2, loc)};"
    if r < 0.92:
        return f"{ind}if {cmp(2, loc)} {{\n{stmt(loc, ind + '    ')}\n{ind}}} else {{\n{stmt(loc, ind + '    ')}\n{ind}}}"
    return (f"{ind}for (k = 0; k < 4; k++) {{\n{ind}    FA[k] = clampf(FA[k] * {fconst()} + {fexp(1, loc)}, -1e5f, 1e5f);\n"
            f"{ind}    {R.choice(fv[:NF] + loc)} += FA[k];\n{ind}}}")
out = []
out.append("""#include <stdio.h>
#ifdef HOST
#include <stdint.h>
#include <xmmintrin.h>
typedef int16_t I; typedef uint16_t U; typedef int32_t L; typedef uint32_t UL;
typedef float D;
#define K(x) x##f
#else
typedef double D;
#define K(x) x
typedef int I; typedef unsigned U; typedef long L; typedef unsigned long UL;
#endif
""")
def ival(t):
    return {"I": R.randrange(-30000, 30000), "U": R.randrange(0, 65536), "L": R.randrange(-2**31, 2**31), "UL": R.randrange(0, 2**32)}[t]
out.append("float " + ", ".join(f"F{k} = {fconst()}" for k in range(0, NF, 2)) + ";")
out.append("D " + ", ".join(f"F{k} = {fconst()}" for k in range(1, NF, 2)) + ";")
out.append("struct s { I n; float x; L m; D y; } S = {3, " + fconst() + ", 7L, " + fconst() + "};")
out.append("struct s *ps = &S;")
out.append("float FA[4] = {" + ", ".join(fconst() for _ in range(4)) + "};")
out.append("float *pf = &FA[1];")
for t, suf in (("I", ""), ("U", "u"), ("L", "l"), ("UL", "ul")):
    vals = []
    for k in range(NI):
        v = ival(t)
        if t == "L" and v == -2**31: v += 1
        vals.append(f"{t}{k} = {v}{suf.upper()}" if t != "L" or v >= 0 else f"{t}{k} = ({v + 1}L - 1L)")
    out.append(f"{t} " + ", ".join(vals) + ";")
out.append("static float clampf(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }")
# helper functions: no calls among themselves (clamps with three arguments)
for k in range(3):
    loc = ["p", "q", "t"]
    out.append(f"float fn{k}(float p, float q)\n{{\n    float t = clampf({fleaf(['p','q'])} * {fconst()}, -1e5f, 1e5f);\n    int k;\n    for (k = 0; k < {R.randrange(1,4)}; k++)\n        t = clampf(t {R.choice('+-*')} {fleaf(['p','q','t'])}, -1e5f, 1e5f);\n    if ({fleaf(['p','q','t'])} {R.choice(['<','>','=='])} {fleaf(['p','q','t'])}) t = -t;\n    return clampf(t, -1e5f, 1e5f);\n}}")
out.append("float five(float p, L m, D q, I n, float r)\n{\n    return clampf(p * r - q + (float)m / K(1024.0) - (float)n, -1e5f, 1e5f);\n}")
out.append("D old(x, y) D x; L y;\n{\n    return x - (D)y;\n}")
out.append("int main(void)\n{\n    float a = 1.0f, c = 0.0f;\n    D b = -2.5;\n    int k;")
out.append("#ifdef HOST\n    _mm_setcsr(_mm_getcsr() | 0x8040);\n#endif")
for _ in range(R.randrange(15, 35)):
    out.append(stmt(lf))
for v in [f"F{k}" for k in range(NF)] + ["FA[%d]" % k for k in range(4)] + lf + ["b", "S.x", "S.y"]:
    out.append(f'    printf("%.9g\\n", (double){v});')
for k in range(NI):
    out.append(f'    printf("%d %u %ld %lu\\n", (int)I{k}, (unsigned)U{k}, (long)L{k}, (unsigned long)UL{k});')
out.append("    return 0;\n}")
print("\n".join(out))
