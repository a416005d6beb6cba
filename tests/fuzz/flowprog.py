#!/usr/bin/env python3
# Random C programs of control flow: if/else chains, for loops counting up,
# down and to a bound read at run time (with break and continue), while and
# do-while loops, loops made of a backward goto, forward gotos, switch
# statements (dense, sparse, negative and long cases, fall-through, nested,
# inside loops), short-circuit conditions with assignments, early returns,
# calls, calls through a table of function pointers, and a bounded
# recursion. Every int value stays in 0..1023 and every long in
# 0..1048575 (each operation's result is cut back with % or &, and no
# intermediate value leaves the 16-bit or 32-bit range), so C gives every
# line one result. Built with -DHOST, the program runs on the host with
# int16_t/int32_t for int and long: the reference.
#
#   flowprog.py SEED > prog.c
import random, sys
seed = int(sys.argv[1]); R = random.Random(seed)
NFN = R.randrange(3, 6)
GI = ["G0", "G1", "G2", "G3"]
GLs = ["GL0", "GL1"]

class Fn:
    def __init__(self, k):
        self.k = k
        self.labels = 0
        self.lines = []

def cut(e):
    return R.choice([f"(({e}) % 1000)", f"(({e}) & 1023)", f"(({e}) % 997)", f"(({e}) & 511)"])

def lcut(e):
    return R.choice([f"(({e}) % 1000000L)", f"(({e}) & 1048575L)", f"(({e}) % 65599L)"])

def ileaf(env):
    r = R.random()
    if r < 0.35: return R.choice(env["ivars"])
    if r < 0.5: return R.choice(GI)
    if r < 0.6: return f"GA[({R.choice(env['ivars'])}) & 7]"
    if r < 0.7 and env["counters"]: return R.choice(env["counters"])
    if r < 0.78: return f"(I)({R.choice(GLs + env['lvars'])} % 1000L)"
    return str(R.choice([0, 1, 2, 3, 7, 8, 15, 16, 100, 255, 256, 511, 512, 999, 1000, 1023, R.randrange(1024)]))

def iexp(d, env):
    # A value in 0..1023.
    if d <= 0 or R.random() < 0.25: return ileaf(env)
    a, b = iexp(d - 1, env), iexp(d - 1, env)
    r = R.random()
    if r < 0.12: return cut(f"{a} + {b}")
    if r < 0.2: return cut(f"{a} - {b} + 1024")
    if r < 0.3: return cut(f"{a} * ({b} % 32)")
    if r < 0.38: return f"({a} / ({b} + 1))"
    if r < 0.44: return f"({a} % ({b} + 1))"
    if r < 0.54: return f"({a} {R.choice(['&', '|', '^'])} {b})"
    if r < 0.6: return f"({a} >> ({b} & 7))"
    if r < 0.65: return cut(f"{a} << ({b} & 3)")
    if r < 0.7: return f"(~{a} & 1023)"
    if r < 0.82: return f"({cond(d - 1, env)})"
    if r < 0.9: return f"({cond(d - 1, env)} ? {a} : {b})"
    return f"(I)({lexp(d - 1, env)} & 1023L)"

def lexp(d, env):
    # A value in 0..1048575.
    if d <= 0 or R.random() < 0.3:
        r = R.random()
        if r < 0.4: return R.choice(GLs + env["lvars"])
        if r < 0.7: return f"(L){ileaf(env)}"
        return str(R.choice([0, 1, 65535, 65536, 70000, 100000, 999999, R.randrange(1048576)])) + "L"
    a, b = lexp(d - 1, env), lexp(d - 1, env)
    r = R.random()
    if r < 0.2: return lcut(f"{a} + {b}")
    if r < 0.3: return lcut(f"{a} - {b} + 1048576L")
    if r < 0.42: return lcut(f"{a} * ({b} % 1000L)")
    if r < 0.5: return f"({a} / ({b} + 1L))"
    if r < 0.56: return f"({a} % ({b} + 1L))"
    if r < 0.68: return f"({a} {R.choice(['&', '|', '^'])} {b})"
    if r < 0.76: return f"({a} >> ({iexp(0, env)} & 15))"
    if r < 0.84: return lcut(f"((L){iexp(d - 1, env)} << ({iexp(0, env)} & 7))")
    if r < 0.9: return f"(L)({ulexp(d - 1, env)} & 1048575UL)"
    # Products of two ints as a long: signed and negative, unsigned, by a
    # constant, and the Q15 form; negative results cut with & only.
    x, y = iexp(d - 1, env), iexp(d - 1, env)
    k = R.random()
    if k < 0.2: return f"((L){x} * (L){y})"
    if k < 0.4: return f"(((L)({x} - 512) * ({y} - {R.randrange(1024)})) & 1048575L)"
    if k < 0.55: return f"((L)(((UL)(U){x} * (U){y}) & 1048575UL))"
    if k < 0.7: return f"(((L)({x} - 512) * {R.choice(['-32768L', '32767L', '-1L', '181L', '(I)-32768', '(I)32767'])}) & 1048575L)"
    if k < 0.85: return f"((((L)({x} - 512) * (L)({y} - 512)) >> 15) & 1048575L)"
    return f"((L)(I)({x} - 512) * (I)({y} - 512) + 262144L)"

def ulexp(d, env):
    # Any unsigned long: wraps alike on both (uint32_t is not promoted).
    if d <= 0 or R.random() < 0.3:
        r = R.random()
        if r < 0.5: return f"(UL){R.choice(GLs + env['lvars'])}"
        if r < 0.7: return f"(UL){ileaf(env)}"
        # Cast: the host's unsigned long is wider than UL.
        return f"((UL){R.choice([0, 1, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 2654435761, R.randrange(1 << 32)])}UL)"
    a, b = ulexp(d - 1, env), ulexp(d - 1, env)
    r = R.random()
    if r < 0.45: return f"({a} {R.choice(['+', '-', '*', '&', '|', '^'])} {b})"
    if r < 0.55: return f"({a} / ({b} | (UL)1))"
    if r < 0.62: return f"({a} % ({b} | (UL)1))"
    if r < 0.75: return f"({a} {R.choice(['<<', '>>'])} ({iexp(0, env)} & 31))"
    if r < 0.85: return f"(UL)({a} {R.choice(['<', '>', '<=', '>=', '==', '!='])} {b})"
    return f"(~{a})"

def cond(d, env, head=False):
    # head: the whole condition of an if, or an operand of && or || in it,
    # where an assignment is sequenced before and after all else.
    r = R.random()
    if d > 0 and r < 0.2:
        return f"({cond(d - 1, env, head)} {R.choice(['&&', '||'])} {cond(d - 1, env, head)})"
    if d > 0 and r < 0.27 and head:
        v = R.choice(env["ivars"])
        return f"({cond(d - 1, env, head)} && ({v} = {iexp(d - 1, env)}) {R.choice(['>', '<', '!='])} {R.randrange(1024)})"
    if r < 0.32: return f"!{cond(max(d - 1, 0), env)}"
    op = R.choice(["<", "<=", ">", ">=", "==", "!="])
    if r < 0.45:
        return f"({lexp(d - 1, env)} {op} {R.choice([lexp(d - 1, env), str(R.randrange(1048576)) + 'L'])})"
    if r < 0.55:
        # Negative values in a comparison only.
        return f"(({iexp(d - 1, env)} - 512) {op} ({iexp(d - 1, env)} - {R.randrange(1024)}))"
    if r < 0.62:
        return f"((U){iexp(d - 1, env)} {op} (U){iexp(d - 1, env)})"
    return f"({iexp(d - 1, env)} {op} {R.choice([iexp(d - 1, env), str(R.randrange(1024))])})"

def target(env):
    r = R.random()
    if r < 0.55: return R.choice(env["ivars"])
    if r < 0.8: return R.choice(GI)
    return f"GA[({iexp(1, env)}) & 7]"

def case_values():
    mode = R.choice(["dense", "dense", "sparse", "negative", "wide"])
    n = R.randrange(2, 12)
    if mode == "dense":
        s = R.randrange(0, 40)
        vals = sorted(R.sample(range(s, s + n + 3), n))
    elif mode == "sparse":
        vals = R.sample(range(0, 1024), n)
    elif mode == "negative":
        vals = R.sample(range(-520, 520), n)
    else:
        vals = sorted(R.sample(range(0, 1024, 64), min(n, 16)))
    return mode, vals

def block(fn, env, depth, n, out, ind):
    for _ in range(n):
        stmt(fn, env, depth, out, ind)

def stmt(fn, env, depth, out, ind):
    sp = "    " * ind
    r = R.random()
    loops_ok = depth < 3
    if depth >= 4 or R.random() < 0.2 * depth:
        # The deeper, the more simple statements.
        r = R.random() * 0.39
    if r < 0.22:
        out.append(f"{sp}{target(env)} = {iexp(3, env)};")
    elif r < 0.3:
        out.append(f"{sp}{R.choice(GLs + env['lvars'])} = {lexp(3, env)};")
    elif r < 0.36:
        out.append(f"{sp}H = (H * 31UL + (UL)({iexp(2, env)})) % 1000003UL;")
    elif r < 0.39:
        out.append(f'{sp}printf("%d %ld\\n", (int)({iexp(2, env)}), (long)({lexp(1, env)}));')
    elif r < 0.5:
        out.append(f"{sp}if ({cond(2, env, True)}) {{")
        block(fn, env, depth + 1, R.randrange(1, 4), out, ind + 1)
        k = R.random()
        while k < 0.4:
            out.append(f"{sp}}} else if ({cond(2, env, True)}) {{")
            block(fn, env, depth + 1, R.randrange(1, 3), out, ind + 1)
            k = R.random()
        if R.random() < 0.6:
            out.append(f"{sp}}} else {{")
            block(fn, env, depth + 1, R.randrange(1, 3), out, ind + 1)
        out.append(f"{sp}}}")
    elif r < 0.6 and loops_ok:
        c = f"i{depth}"
        form = R.randrange(6)
        if form == 0:
            head = f"for ({c} = {R.randrange(0, 3)}; {c} < {R.randrange(1, 9)}; {c}++)"
        elif form == 1:
            head = f"for ({c} = {R.randrange(2, 9)}; {c} > {R.randrange(0, 2)}; {c}--)"
        elif form == 2:
            head = f"for ({c} = {iexp(1, env)} & 7; {c} > 0; {c}--)"
        elif form == 3:
            head = f"for ({c} = 0; {c} < ({iexp(1, env)} & 7); {c} += {R.choice([1, 1, 2, 3])})"
        elif form == 4:
            head = f"for ({c} = {R.randrange(1, 8)}; {c}-- > 0;)"
        else:
            head = f"for ({c} = 0; {c} != {R.randrange(0, 8)}; ++{c})"
        out.append(f"{sp}{head} {{")
        env["counters"].append(c); env["loops"] += 1
        loop_body(fn, env, depth, out, ind + 1)
        env["counters"].pop(); env["loops"] -= 1
        out.append(f"{sp}}}")
    elif r < 0.66 and loops_ok:
        c = f"w{depth}"
        bound = R.choice([str(R.randrange(1, 8)), f"({iexp(1, env)} & 7)"])
        out.append(f"{sp}{c} = 0;")
        do = R.random() < 0.5
        out.append(f"{sp}{'do' if do else f'while ({c} < {bound})'} {{")
        out.append(f"{sp}    {c}++;")
        env["counters"].append(c); env["loops"] += 1
        loop_body(fn, env, depth, out, ind + 1)
        env["counters"].pop(); env["loops"] -= 1
        out.append(f"{sp}}}{f' while ({c} < {bound});' if do else ''}")
    elif r < 0.7 and loops_ok:
        # A loop made of a backward goto.
        c = f"w{depth}"
        fn.labels += 1
        lab = f"L{fn.labels}"
        out.append(f"{sp}{c} = 0;")
        out.append(f"{lab}:")
        out.append(f"{sp}{c}++;")
        env["counters"].append(c)
        block(fn, env, depth + 1, R.randrange(1, 4), out, ind)
        env["counters"].pop()
        out.append(f"{sp}if ({c} < {R.randrange(1, 6)}) goto {lab};")
    elif r < 0.74:
        fn.labels += 1
        lab = f"L{fn.labels}"
        out.append(f"{sp}if ({cond(2, env)}) goto {lab};")
        block(fn, env, depth + 1, R.randrange(1, 4), out, ind)
        out.append(f"{lab}:")
        out.append(f"{sp};")
    elif r < 0.86:
        switch(fn, env, depth, out, ind)
    elif r < 0.91 and fn.k > 0 and env["loops"] == 0:
        j = R.randrange(fn.k)
        # The store's place may not read what the call may change: C leaves
        # open whether it is worked out before or after the call.
        r = R.random()
        t = R.choice(env["ivars"]) if r < 0.5 else R.choice(GI) if r < 0.8 else f"GA[{R.choice(env['ivars'])} & 7]"
        if R.random() < 0.5:
            out.append(f"{sp}{t} = fn{j}({iexp(2, env)}, {iexp(2, env)});")
        else:
            out.append(f"{sp}{t} = FT[({iexp(1, env)}) % {fn.k}]({iexp(2, env)}, {iexp(2, env)});")
    elif r < 0.92:
        # A multiply-accumulate over the global array.
        c = f"i{depth}"
        if loops_ok:
            sign = R.choice(["+", "-"])
            out.append(f"{sp}sum = {R.randrange(1000)}L;")
            out.append(f"{sp}for ({c} = 0; {c} < {R.choice([8, 8, 4, 7])}; {c}++)")
            out.append(f"{sp}    sum {sign}= (L)(GA[{c}] - 512) * (GA[({c} + {R.randrange(8)}) & 7] - {R.randrange(1024)});")
            out.append(f"{sp}{R.choice(GLs + env['lvars'])} = sum & 1048575L;")
        else:
            out.append(f"{sp}{R.choice(GLs + env['lvars'])} = {lexp(2, env)};")
    elif r < 0.95 and depth > 0:
        out.append(f"{sp}if ({cond(2, env)}) return {iexp(2, env)};")
    else:
        v = R.choice(env["ivars"])
        out.append(f"{sp}{v} = ({v} + {iexp(2, env)}) % 1000;")

def loop_body(fn, env, depth, out, ind):
    sp = "    " * ind
    n = R.randrange(1, 4)
    for _ in range(n):
        r = R.random()
        if r < 0.15:
            out.append(f"{sp}if ({cond(1, env)}) {R.choice(['break', 'continue'])};")
        stmt(fn, env, depth + 1, out, ind)

def switch(fn, env, depth, out, ind):
    sp = "    " * ind
    mode, vals = case_values()
    if R.random() < 0.25:
        sel = lexp(2, env) if mode != "negative" else f"({lexp(1, env)} - 520L)"
        vals = [v * R.choice([1, 1, 97, 1021]) for v in vals]
        suffix = "L"
    else:
        e = iexp(2, env)
        if mode == "negative": sel = f"({e} - 520)"
        elif mode == "dense": sel = f"({e} % {max(vals) + 4})"
        else: sel = e
        suffix = ""
    out.append(f"{sp}switch ({sel}) {{")
    R.shuffle(vals)
    with_default = R.random() < 0.6
    arms = [[v] for v in vals]
    # Some arms share a body.
    i = 0
    merged = []
    while i < len(arms):
        if i + 1 < len(arms) and R.random() < 0.2:
            merged.append(arms[i] + arms[i + 1]); i += 2
        else:
            merged.append(arms[i]); i += 1
    if with_default:
        merged.insert(R.randrange(len(merged) + 1), ["default"])
    for arm in merged:
        for v in arm:
            out.append(f"{sp}case {v}{suffix}:" if v != "default" else f"{sp}default:")
        block(fn, env, depth + 1, R.randrange(0, 3), out, ind + 1)
        r = R.random()
        if r < 0.7: out.append(f"{sp}    break;")
        elif r < 0.8 and env["loops"]: out.append(f"{sp}    continue;")
        # else: falls through to the next arm
    if out[-1].endswith(":"):
        out.append(f"{sp}    ;")
    out.append(f"{sp}}}")

out = []
out.append("""#include <stdio.h>
#ifdef HOST
#include <stdint.h>
typedef int16_t I; typedef uint16_t U; typedef int32_t L; typedef uint32_t UL;
#else
typedef int I; typedef unsigned U; typedef long L; typedef unsigned long UL;
#endif
""")
out.append("I " + ", ".join(f"{g} = {R.randrange(1024)}" for g in GI) + ";")
out.append("L " + ", ".join(f"{g} = {R.randrange(1048576)}L" for g in GLs) + ";")
out.append("I GA[8] = {" + ", ".join(str(R.randrange(1024)) for _ in range(8)) + "};")
out.append("UL H = 1;")
for k in range(NFN):
    out.append(f"I fn{k}(I p, I q);")
out.append(f"I (*FT[{NFN}])(I, I) = {{" + ", ".join(f"fn{k}" for k in range(NFN)) + "};")
out.append("I rec(I n, I acc);")
out.append("")
for k in range(NFN):
    fn = Fn(k)
    env = {"ivars": ["p", "q", "a", "b", "c"], "lvars": ["la"], "counters": [], "loops": 0}
    body = []
    block(fn, env, 0, R.randrange(4, 10), body, 1)
    out.append(f"I fn{k}(I p, I q)\n{{")
    out.append(f"    I a = {R.randrange(1024)}, b = p, c = q, i0, i1, i2, i3, w0, w1, w2, w3;")
    out.append(f"    L la = {R.randrange(1048576)}L, sum;")
    out += body
    out.append(f"    return {iexp(2, env)};")
    out.append("}")
# A bounded recursion.
fn = Fn(NFN)
env = {"ivars": ["acc", "a"], "lvars": ["la"], "counters": [], "loops": 0}
body = []
block(fn, env, 1, R.randrange(1, 4), body, 1)
out.append("I rec(I n, I acc)\n{")
out.append(f"    I a = n, i0, i1, i2, i3, w0, w1, w2, w3;")
out.append(f"    L la = (L)acc * 3L, sum;")
out.append("    if (n <= 0) return acc;")
out += body
out.append(f"    return rec(n - 1, {cut('acc + a + (I)(la & 255L)')});")
out.append("}")
out.append("int main(void)\n{")
out.append("    I x = 0;")
for k in range(NFN):
    for _ in range(R.randrange(1, 3)):
        out.append(f"    x = fn{k}({R.randrange(1024)}, {R.randrange(1024)});")
        out.append('    printf("%d\\n", (int)x);')
out.append(f"    x = rec({R.randrange(1, 7)}, {R.randrange(1024)});")
out.append('    printf("%d\\n", (int)x);')
out.append('    printf("%d %d %d %d %ld %ld %lu\\n", (int)G0, (int)G1, (int)G2, (int)G3, (long)GL0, (long)GL1, (unsigned long)H);')
out.append('    for (x = 0; x < 8; x++) printf("%d ", (int)GA[x]);')
out.append('    printf("\\n");')
out.append("    return 0;\n}")
print("\n".join(out))
