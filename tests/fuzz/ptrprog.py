#!/usr/bin/env python3
# Random C programs of pointers, arrays and structures in the shapes signal
# code has: pointers walked with *p++ and *p--, indexed from a moved base
# (p[-1], *(p + k)), compared and subtracted; filters that accumulate
# products of two ints in a long through two walking pointers; circular
# buffers indexed with a mask; two-dimensional arrays; structures copied,
# passed and returned by value, and reached through pointers and arrays of
# them; pointers to pointers; local arrays; strings copied and measured with
# pointer loops; swaps through pointers; memcpy and memset sized with
# sizeof. Every stored int stays in 0..1023 and every long in 0..1048575
# (differences of two such values may be negative, but no intermediate value
# leaves its type), every index is cut to its array, so C gives each line one
# result. Built with -DHOST, the program runs on the host with int16_t and
# int32_t for int and long: the reference.
#
#   ptrprog.py SEED > prog.c
import random, sys
seed = int(sys.argv[1]); R = random.Random(seed)
NFN = R.randrange(3, 6)

def cut(e):
    return R.choice([f"(({e}) % 1000)", f"(({e}) & 1023)", f"(({e}) % 997)"])

def lcut(e):
    return R.choice([f"(({e}) % 1000000L)", f"(({e}) & 1048575L)"])

def idx(n, env):
    return f"({ileaf(env)}) % {n}" if R.random() < 0.3 else f"({ileaf(env)}) & {n - 1}"

def ileaf(env):
    r = R.random()
    if r < 0.3: return R.choice(env["ivars"])
    if r < 0.4: return f"A[{R.choice(env['ivars'])} & 15]"
    if r < 0.48: return f"B[{R.randrange(16)}]"
    if r < 0.55: return f"M[{R.choice(env['ivars'])} & 3][{R.randrange(5)}]"
    if r < 0.62: return f"SA[{R.choice(env['ivars'])} & 3].{R.choice(['x', 'y'])}"
    if r < 0.68: return f"SA[{R.randrange(4)}].v[{R.choice(env['ivars'])} & 3]"
    if r < 0.72: return f"s0.v[{R.randrange(4)}]"
    if r < 0.78 and env["ptrs"]: return f"*{R.choice(env['ptrs'])}"
    if r < 0.82 and env["ptrs"]: return f"{R.choice(env['ptrs'])}[{R.randrange(4)}]"
    if r < 0.86: return f"(I)(CB[{R.choice(env['ivars'])} & 15])"
    return str(R.choice([0, 1, 2, 3, 7, 15, 16, 100, 255, 511, 512, 1000, 1023, R.randrange(1024)]))

def iexp(d, env):
    if d <= 0 or R.random() < 0.3: return ileaf(env)
    a, b = iexp(d - 1, env), iexp(d - 1, env)
    r = R.random()
    if r < 0.18: return cut(f"{a} + {b}")
    if r < 0.28: return cut(f"{a} - {b} + 1024")
    if r < 0.36: return cut(f"{a} * ({b} % 32)")
    if r < 0.44: return f"({a} / ({b} + 1))"
    if r < 0.56: return f"({a} {R.choice(['&', '|', '^'])} {b})"
    if r < 0.62: return f"({a} >> ({b} & 7))"
    if r < 0.7: return f"({a} {R.choice(['<', '>', '==', '!=', '<=', '>='])} {b})"
    if r < 0.78: return f"({a} > {b} ? {a} : {b})"
    if r < 0.86: return f"(I)({lexp(d - 1, env)} & 1023L)"
    return f"(I)(((U){a} * (U){b}) & 1023U)"

def lexp(d, env):
    if d <= 0 or R.random() < 0.35:
        r = R.random()
        if r < 0.4: return f"LA[{R.choice(env['ivars'])} & 7]"
        if r < 0.6: return f"SA[{R.randrange(4)}].z"
        return f"(L){ileaf(env)}"
    a, b = lexp(d - 1, env), lexp(d - 1, env)
    r = R.random()
    if r < 0.3: return lcut(f"{a} + {b}")
    if r < 0.45: return lcut(f"{a} - {b} + 1048576L")
    if r < 0.6: return f"({a} {R.choice(['&', '|', '^'])} {b})"
    if r < 0.7: return f"({a} >> {R.randrange(16)})"
    x, y = iexp(d - 1, env), iexp(d - 1, env)
    return f"(((L)({x} - 512) * ({y} - 512) + 262144L) & 1048575L)"

def ptr_to(env):
    # A pointer expression into one of the int arrays, at least 4 words
    # from its end.
    r = R.random()
    if r < 0.3: return f"&A[{idx(8, env)}]"
    if r < 0.5: return f"B + ({idx(8, env)})"
    if r < 0.65: return f"M[{idx(4, env)}]"
    if r < 0.8: return f"SA[{idx(4, env)}].v"
    return f"&s0.v[0]"

def stmt(fn, env, depth, out, ind):
    sp = "    " * ind
    r = R.random()
    if depth >= 3: r = R.random() * 0.5
    p = env["ptrs"][0] if env["ptrs"] else None
    if r < 0.1:
        out.append(f"{sp}A[{idx(16, env)}] = {iexp(3, env)};")
    elif r < 0.16:
        out.append(f"{sp}{R.choice(env['ivars'])} = {iexp(3, env)};")
    elif r < 0.2:
        i, j = R.randrange(4), R.randrange(5)
        out.append(f"{sp}M[{i}][{j}] {R.choice(['+=', '^=', '|='])} {iexp(2, env)};")
        out.append(f"{sp}M[{i}][{j}] &= 1023;")
    elif r < 0.25:
        out.append(f"{sp}SA[{idx(4, env)}].{R.choice(['x', 'y'])} = {iexp(2, env)};")
    elif r < 0.29:
        out.append(f"{sp}SA[{idx(4, env)}].z = {lexp(2, env)};")
    elif r < 0.33:
        out.append(f"{sp}LA[{idx(8, env)}] = {lexp(3, env)};")
    elif r < 0.37 and p:
        # Through the pointer: store, update, walk.
        k = R.random()
        if k < 0.3: out.append(f"{sp}*{p} = {iexp(2, env)};")
        elif k < 0.5: out.append(f"{sp}{p}[{R.randrange(4)}] = {cut(f'{p}[{R.randrange(4)}] + {iexp(1, env)}')};")
        elif k < 0.7: out.append(f"{sp}*({p} + {R.randrange(4)}) ^= {iexp(1, env)};")
        else: out.append(f"{sp}(*{p})++; *{p} &= 1023;")
    elif r < 0.42:
        out.append(f"{sp}{R.choice(env['ivars'])} = {iexp(2, env)};")
    elif r < 0.46:
        out.append(f"{sp}H = (H * 31UL + (UL)(U)({iexp(2, env)})) % 1000003UL;")
    elif r < 0.5:
        out.append(f'{sp}printf("%d %ld\\n", (int)({iexp(2, env)}), (long)({lexp(1, env)}));')
    elif r < 0.56:
        out.append(f"{sp}if ({iexp(2, env)} {R.choice(['<', '>', '!='])} {iexp(1, env)}) {{")
        for _ in range(R.randrange(1, 3)): stmt(fn, env, depth + 1, out, ind + 1)
        if R.random() < 0.5:
            out.append(f"{sp}}} else {{")
            for _ in range(R.randrange(1, 3)): stmt(fn, env, depth + 1, out, ind + 1)
        out.append(f"{sp}}}")
    elif r < 0.6:
        # A walk with *p++ over n words, n read at run time.
        q = f"q{depth}"
        n = f"({iexp(1, env)}) & 3"
        k = R.random()
        out.append(f"{sp}{q} = r{depth} = {ptr_to(env)};")
        out.append(f"{sp}for (n{depth} = {n}; n{depth} > 0; n{depth}--) {{")
        if k < 0.35:
            out.append(f"{sp}    *{q}++ = {iexp(1, env)};")
        elif k < 0.7:
            out.append(f"{sp}    {R.choice(env['ivars'])} = {cut(f'*{q}++ * 3 + 1')};")
        else:
            out.append(f"{sp}    {q}++;")
            out.append(f"{sp}    {q}[-1] = {cut(f'{q}[-1] ^ {iexp(1, env)}')};")
        out.append(f"{sp}}}")
        out.append(f"{sp}{R.choice(env['ivars'])} = (I)({q} - r{depth}) + (I)({q} {R.choice(['>', '!=', '<='])} r{depth});")
    elif r < 0.64:
        # A dot product of two walking pointers into a long.
        out.append(f"{sp}acc = {R.randrange(1000)}L;")
        out.append(f"{sp}xp = {R.choice(['A', 'B', '&A[4]', 'B + 8'])}; hp = {R.choice(['B', 'A + 2', 'coef', '&B[3]'])};")
        n = R.choice([str(R.randrange(1, 9)), f"(({iexp(1, env)}) & 7) + 1"])
        form = R.randrange(3)
        if form == 0:
            out.append(f"{sp}for (n{depth} = {n}; n{depth} > 0; n{depth}--) acc += (L)(*xp++ - 512) * (*hp++ - 512);")
        elif form == 1:
            out.append(f"{sp}for (n{depth} = 0; n{depth} < {n}; n{depth}++) acc += (L)xp[n{depth}] * hp[n{depth}];")
        else:
            out.append(f"{sp}n{depth} = {n};")
            out.append(f"{sp}do {{ acc -= (L)*xp++ * *hp++; }} while (--n{depth} != 0);")
        out.append(f"{sp}LA[{idx(8, env)}] = acc & 1048575L;")
        out.append(f"{sp}{R.choice(env['ivars'])} = (I)((acc >> {R.randrange(4, 16)}) & 1023);")
    elif r < 0.68:
        # A circular buffer.
        out.append(f"{sp}for (n{depth} = 0; n{depth} < {R.randrange(1, 12)}; n{depth}++) {{")
        out.append(f"{sp}    pos = (pos + {R.choice([1, 1, 3, 15])}) & 15;")
        out.append(f"{sp}    B[pos] = {cut(f'B[(pos - 1) & 15] + B[(pos + 8) & 15] + {iexp(1, env)}')};")
        out.append(f"{sp}}}")
    elif r < 0.72:
        # Structures: copy, member of a pointer, by value.
        k = R.random()
        if k < 0.3:
            out.append(f"{sp}s0 = SA[{idx(4, env)}];")
        elif k < 0.5:
            out.append(f"{sp}sp = &SA[{idx(4, env)}];")
            out.append(f"{sp}sp->v[{idx(4, env)}] = {cut(f'sp->x + sp->y + {iexp(1, env)}')};")
            out.append(f"{sp}sp->z = {lcut(f'sp->z + (L)sp->v[{R.randrange(4)}] * 3L')};")
        elif k < 0.75:
            out.append(f"{sp}{R.choice(env['ivars'])} = sval(SA[{idx(4, env)}], {iexp(1, env)});")
        else:
            out.append(f"{sp}SA[{idx(4, env)}] = smake({iexp(1, env)}, {iexp(1, env)});")
    elif r < 0.75:
        out.append(f"{sp}swap(&A[{idx(16, env)}], {R.choice(['&B[' + idx(16, env) + ']', '&SA[' + idx(4, env) + '].y', '&M[2][1]'])});")
    elif r < 0.78:
        # Pointer to pointer.
        out.append(f"{sp}pp = &{R.choice(['xp', 'hp'])};")
        out.append(f"{sp}*pp = {ptr_to(env)};")
        out.append(f"{sp}(*pp)[{R.randrange(4)}] = {iexp(2, env)};")
        out.append(f"{sp}{R.choice(env['ivars'])} = (**pp + (*pp)[1]) & 1023;")
    elif r < 0.81:
        # A local array.
        out.append(f"{sp}{{")
        out.append(f"{sp}    I t[6];")
        out.append(f"{sp}    I *tp = t + 6;")
        out.append(f"{sp}    for (n{depth} = 0; n{depth} < 6; n{depth}++) t[n{depth}] = {cut(f'{iexp(1, env)} + n{depth}')};")
        v = R.choice(env["ivars"])
        out.append(f"{sp}    while (tp != t) {{ --tp; {v} = {cut('*tp + ' + v)}; }}")
        out.append(f"{sp}    A[t[{R.randrange(6)}] & 15] = t[{R.randrange(6)}];")
        out.append(f"{sp}}}")
    elif r < 0.84:
        # Strings with pointer loops.
        src = R.choice(["STRS[0]", "STRS[1]", "STRS[2]", "CB"])
        out.append(f"{sp}scopy(CB2, {src});")
        out.append(f"{sp}{R.choice(env['ivars'])} = slen(CB2) + (I)CB2[{R.randrange(4)}];")
        out.append(f"{sp}CB[{idx(16, env)}] = (char)('a' + ({iexp(1, env)}) % 26);")
        out.append(f"{sp}CB[{R.randrange(16, 23)}] = 0;")
    elif r < 0.87:
        out.append(f"{sp}memcpy({R.choice(['A', 'B'])}, {R.choice(['B + 8', 'A + 4', 'M[1]', 'SA[1].v'])}, {R.randrange(5)} * sizeof(I));")
        if R.random() < 0.3:
            out.append(f"{sp}memset(&LA[{R.randrange(4)}], 0, {R.randrange(5)} * sizeof(L));")
    elif r < 0.91 and fn.k > 0 and depth == 0:
        j = R.randrange(fn.k)
        out.append(f"{sp}{R.choice(env['ivars'])} = fn{j}({ptr_to(env)}, {iexp(2, env)});")
    elif r < 0.94:
        # Pointer comparisons and differences inside one array.
        out.append(f"{sp}xp = &A[{idx(16, env)}]; hp = &A[{idx(16, env)}];")
        out.append(f"{sp}{R.choice(env['ivars'])} = (I)(xp - hp) + 16 + (xp {R.choice(['<', '<=', '>', '>=', '==', '!='])} hp) * 100;")
    elif r < 0.97:
        # Post and pre increments on elements and the values they give.
        t = f"A[{idx(16, env)}]"
        v = R.choice(env['ivars'])
        out.append(f"{sp}{v} = {R.choice(['++', '--'])}{t} & 1023;" if R.random() < 0.5 else
                   f"{sp}{v} = ({t}{R.choice(['++', '--'])} & 511) + 1;")
        out.append(f"{sp}for (n{depth} = 0; n{depth} < 16; n{depth}++) A[n{depth}] &= 1023;")
    elif r < 0.97 and env["big"]:
        # A large local array: words far from the frame's start.
        n = env["big"]
        v = R.choice(env["ivars"])
        k = R.random()
        if k < 0.4:
            out.append(f"{sp}big[{R.choice([0, n - 1, n // 2, f'{v} % {n}'])}] = {iexp(2, env)};")
        elif k < 0.7:
            out.append(f"{sp}{v} = {cut(f'big[{n - 1}] + big[{v} % {n}]')};")
        else:
            out.append(f"{sp}for (n{depth} = 0; n{depth} < {n}; n{depth}++) big[n{depth}] = {cut(f'big[({n} - 1) - n{depth}] + n{depth}')};")
    elif r < 0.975:
        out.append(f"{sp}{R.choice(env['ivars'])} = (I)(sumsq({ptr_to(env)}, {R.randrange(5)}) & 1023L);")
    elif r < 0.985:
        # Bit-fields: unsigned ones take their value modulo 2 to the width,
        # the signed one gets values it holds.
        k = R.randrange(2)
        f = R.choice(["a", "b", "c"])
        out.append(f"{sp}BF[{k}].{f} = {iexp(2, env)};")
        out.append(f"{sp}BF[{1 - k}].d = ({iexp(1, env)} % 64) - 32;")
        out.append(f"{sp}{R.choice(env['ivars'])} = (I)(BF[{k}].a + BF[{k}].b * 2 + BF[{1 - k}].c + BF[{R.randrange(2)}].d + 32);")
    elif r < 0.993:
        # A function of a variable number of ints and longs.
        kinds = "".join(R.choice("il") for _ in range(R.randrange(0, 6)))
        args = [f"(I){iexp(1, env)}" if c == "i" else f"(L){lexp(1, env)}" for c in kinds]
        out.append(f"{sp}LA[{idx(8, env)}] = vsum(\"{kinds}\"{''.join(', ' + a for a in args)}) & 1048575L;")
    else:
        # A static local.
        out.append(f"{sp}{{ static I st = {R.randrange(1024)}; st = (st * 3 + {iexp(1, env)}) % 1000; {R.choice(env['ivars'])} = st; }}")

class Fn:
    def __init__(self, k): self.k = k

out = []
out.append("""#include <stdio.h>
#include <string.h>
#ifdef HOST
#include <stdint.h>
typedef int16_t I; typedef uint16_t U; typedef int32_t L; typedef uint32_t UL;
#else
typedef int I; typedef unsigned U; typedef long L; typedef unsigned long UL;
#endif
#include <stdarg.h>
struct S { I x; I y; L z; I v[4]; };
struct BFS { unsigned a : 3; unsigned b : 7; signed int d : 7; unsigned c : 5; };
""")
out.append("I A[16] = {" + ", ".join(str(R.randrange(1024)) for _ in range(16)) + "};")
out.append("I B[16] = {" + ", ".join(str(R.randrange(1024)) for _ in range(16)) + "};")
out.append("I M[4][5] = {" + ", ".join("{" + ", ".join(str(R.randrange(1024)) for _ in range(5)) + "}" for _ in range(4)) + "};")
out.append("L LA[8] = {" + ", ".join(str(R.randrange(1048576)) + "L" for _ in range(8)) + "};")
out.append("struct S SA[4] = {" + ", ".join(
    f"{{{R.randrange(1024)}, {R.randrange(1024)}, {R.randrange(1048576)}L, {{{', '.join(str(R.randrange(1024)) for _ in range(4))}}}}}"
    for _ in range(4)) + "};")
out.append("struct S s0;")
out.append("I coef[8] = {" + ", ".join(str(R.randrange(1024)) for _ in range(8)) + "};")
words = ["alpha", "dsp", "q15 filter", "", "tap", "zz"]
out.append("char CB[24] = \"" + "".join(R.choice("abcdefghij") for _ in range(R.randrange(0, 15))) + "\";")
out.append("char CB2[24];")
out.append("const char *STRS[3] = {" + ", ".join(f'"{R.choice(words)}"' for _ in range(3)) + "};")
out.append("UL H = 1;")
out.append(f"I GBIG[{R.choice([1, 100, 200, 300])}];")
out.append("I pos;")
out.append(f"struct BFS BF[2] = {{{{{R.randrange(8)}, {R.randrange(128)}, {R.randrange(-64, 64)}, {R.randrange(32)}}}}};")
out.append("""
void scopy(char *d, const char *s)
{
    while ((*d++ = *s++) != 0)
        ;
}

I slen(const char *s)
{
    const char *p = s;
    while (*p)
        p++;
    return (I)(p - s);
}

void swap(I *a, I *b)
{
    I t = *a;
    *a = *b;
    *b = t;
}

I sval(struct S s, I k)
{
    s.v[k & 3] = (s.x + k) & 1023;
    return (s.v[0] + s.v[1] + s.v[2] + s.v[3] + s.y + (I)(s.z & 255L)) % 1000;
}

struct S smake(I a, I b)
{
    struct S s;
    s.x = a; s.y = b; s.z = (L)a * 1000L + b;
    s.v[0] = a ^ b; s.v[1] = a & b; s.v[2] = a | b; s.v[3] = (a + b) & 1023;
    return s;
}

L vsum(const char *kinds, ...)
{
    va_list ap;
    L s = 7;
    va_start(ap, kinds);
    for (; *kinds; kinds++)
        if (*kinds == 'i')
            s = s * 3 + (I)va_arg(ap, int);
        else
            s = (s + va_arg(ap, L)) % 1000000L;
    va_end(ap);
    return s;
}

L sumsq(const I *p, I n)
{
    L s = 0;
    while (n-- > 0) {
        s += (L)*p * *p;
        p++;
    }
    return s;
}
""")
for k in range(NFN):
    out.append(f"I fn{k}(I *p, I a);")
for k in range(NFN):
    fn = Fn(k)
    env = {"ivars": ["a", "b", "c"], "ptrs": ["p"], "big": R.choice([0, 0, 0, 20, 130, 260])}
    body = []
    for _ in range(R.randrange(4, 10)):
        stmt(fn, env, 0, body, 1)
    out.append(f"I fn{k}(I *p, I a)\n{{")
    out.append(f"    I b = {R.randrange(1024)}, c = *p & 1023, n0, n1, n2, n3;")
    out.append("    I *q0, *q1, *q2, *q3, *r0, *r1, *r2, *r3, *xp, *hp, **pp;")
    out.append("    struct S *sp;")
    out.append("    L acc;")
    if env["big"]:
        out.append(f"    I big[{env['big']}];")
        out.append(f"    I e = 0;")
        out.append(f"    for (e = 0; e < {env['big']}; e++) big[e] = (e * {R.randrange(1, 50)} + a) & 1023;")
    out += body
    out.append(f"    return {iexp(2, env)};")
    out.append("}")
out.append("int main(void)\n{")
out.append("    I x = 0, k;")
for k in range(NFN):
    for _ in range(R.randrange(1, 3)):
        env = {"ivars": ["x"], "ptrs": [], "big": 0}
        out.append(f"    x = fn{k}({ptr_to(env)}, {R.randrange(1024)});")
        out.append('    printf("%d\\n", (int)x);')
out.append('    for (k = 0; k < 16; k++) printf("%d %d ", (int)A[k], (int)B[k]);')
out.append('    printf("\\n");')
out.append('    for (k = 0; k < 20; k++) printf("%d ", (int)M[k / 5][k % 5]);')
out.append('    printf("\\n");')
out.append('    for (k = 0; k < 8; k++) printf("%ld ", (long)LA[k]);')
out.append('    printf("\\n");')
out.append('    for (k = 0; k < 4; k++) printf("%d %d %ld %d %d %d %d\\n", (int)SA[k].x, (int)SA[k].y, (long)SA[k].z, (int)SA[k].v[0], (int)SA[k].v[1], (int)SA[k].v[2], (int)SA[k].v[3]);')
out.append('    printf("%d %d %d %d %d %d %d %d\\n", (int)BF[0].a, (int)BF[0].b, (int)BF[0].c, (int)BF[0].d, (int)BF[1].a, (int)BF[1].b, (int)BF[1].c, (int)BF[1].d);')
out.append('    printf("%d %d %ld %d %s %lu\\n", (int)s0.x, (int)s0.y, (long)s0.z, (int)pos, CB, (unsigned long)H);')
out.append("    return 0;\n}")
print("\n".join(out))
