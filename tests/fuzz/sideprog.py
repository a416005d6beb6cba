#!/usr/bin/env python3
# Random C programs of expressions whose operands have side effects:
# x++, --x, (x = e), (x op= e), *p++ and calls, combined with && || ?:
# and the comma operator (whose sequence points order them) and with
# arithmetic, comparisons and arguments (which do not: an operand there
# never touches what another one changes). The values of such expressions
# are used: stored, compared, passed, returned, and they decide branches
# and loops (a guard bounds every loop). A signed int is brought back into
# -1024..1023 after each statement and cut after each operation, unsigned
# values wrap, so C gives every line one result. Built with -DHOST, the
# program runs on the host with int16_t and int32_t for int and long: the
# reference.
#
#   sideprog.py SEED > prog.c
import random, sys
seed = int(sys.argv[1]); R = random.Random(seed)
NFN = R.randrange(2, 5)
IV = ["a", "b", "c", "d"]
UV = ["u", "v"]

class E:
    # An expression: its text, class (I or U), and the variables it reads
    # and writes ("arr" for the array behind p).
    def __init__(self, text, cls, reads=(), writes=()):
        self.text, self.cls = text, cls
        self.reads, self.writes = set(reads), set(writes)

def unsequenced(a, b):
    # a and b may be evaluated in either order: neither touches what the
    # other changes.
    return not (a.writes & (b.reads | b.writes)) and not (b.writes & (a.reads | a.writes))

def merge(text, cls, *parts):
    e = E(text, cls)
    for p in parts:
        e.reads |= p.reads; e.writes |= p.writes
    return e

def cut(e):
    return f"(((I)({e}) & 2047) - 1024)"

def ileaf(env):
    r = R.random()
    if r < 0.5:
        v = R.choice(IV); return E(v, "I", [v])
    if r < 0.6:
        return E(f"(I)(p[{R.randrange(4)}] & 1023)", "I", ["p", "arr"])
    if r < 0.7:
        v = R.choice(UV); return E(f"(I)({v} & 1023U)", "I", [v])
    if r < 0.75:
        return E("n", "I", ["n"])
    return E(str(R.choice([0, 1, -1, 2, 7, 100, -512, 1023, R.randrange(-1024, 1024)])), "I")

def side(d, env):
    # An int expression with a side effect.
    r = R.random()
    v = R.choice(IV)
    if r < 0.15: return E(f"{v}++", "I", [v], [v])
    if r < 0.25: return E(f"--{v}", "I", [v], [v])
    if r < 0.32: return E(f"{v}--", "I", [v], [v])
    if r < 0.5:
        e = iexp(d - 1, env)
        if v in e.writes: e = ileaf_const()
        return merge(f"({v} = {e.text})", "I", e, E("", "I", [], [v]))
    if r < 0.65:
        e = iexp(d - 1, env)
        if v in e.writes: e = ileaf_const()
        op = R.choice(["+=", "-=", "^=", "&=", "|="])
        return merge(f"({v} {op} {e.text})", "I", e, E("", "I", [v], [v]))
    if r < 0.75 and env["ptr"] < 3:
        env["ptr"] += 1
        return E("(I)(*p++ & 1023)", "I", ["p", "arr"], ["p"])
    if r < 0.82:
        e = iexp(d - 1, env)
        if e.writes & {"p", "arr", "io"}: e = ileaf_const()
        return merge(f"(I)(p[{R.randrange(4)}] += (U){e.text})", "I", e, E("", "I", ["p", "arr"], ["arr"]))
    if r < 0.9 and env["fn"] > 0:
        k = R.randrange(env["fn"])
        a, b = iexp(d - 1, env), iexp(d - 1, env)
        if not unsequenced(a, b): b = ileaf_const()
        # The callee prints and changes the array and the hash.
        return merge(f"f{k}({a.text}, {b.text})", "I", a, b, E("", "I", ["arr", "io"], ["arr", "io"]))
    w = R.choice(UV)
    return E(f"(I)({w}++ & 1023U)", "I", [w], [w])

def ileaf_const():
    return E(str(R.randrange(-1024, 1024)), "I")

def iexp(d, env):
    if d <= 0 or R.random() < 0.25:
        return side(1, env) if d > 0 and R.random() < 0.3 else ileaf(env)
    r = R.random()
    if r < 0.12:
        a = cond(d - 1, env); b = cond(d - 1, env)
        return merge(f"({a.text} {R.choice(['&&', '||'])} {b.text})", "I", a, b)
    if r < 0.24:
        c, a, b = cond(d - 1, env), iexp(d - 1, env), iexp(d - 1, env)
        return merge(f"({c.text} ? {a.text} : {b.text})", "I", c, a, b)
    if r < 0.32:
        a, b = iexp(d - 1, env), iexp(d - 1, env)
        return merge(f"({a.text}, {b.text})", "I", a, b)
    if r < 0.45:
        return side(d, env)
    a, b = iexp(d - 1, env), iexp(d - 1, env)
    if not unsequenced(a, b): b = ileaf_const()
    r = R.random()
    if r < 0.3: return merge(cut(f"{a.text} + {b.text}"), "I", a, b)
    if r < 0.5: return merge(cut(f"{a.text} - {b.text}"), "I", a, b)
    if r < 0.6: return merge(cut(f"{cut(a.text)} * ({b.text} & 15)"), "I", a, b)
    if r < 0.7: return merge(f"({cut(a.text)} / (({b.text} & 7) + 1))", "I", a, b)
    if r < 0.85: return merge(f"({cut(a.text)} {R.choice(['&', '|', '^'])} {cut(b.text)})", "I", a, b)
    return merge(f"({a.text} {R.choice(['<', '>', '==', '!=', '<=', '>='])} {b.text})", "I", a, b)

def cond(d, env):
    r = R.random()
    if d > 0 and r < 0.3:
        a, b = cond(d - 1, env), cond(d - 1, env)
        return merge(f"({a.text} {R.choice(['&&', '||'])} {b.text})", "I", a, b)
    if d > 0 and r < 0.38:
        a = cond(d - 1, env)
        return merge(f"!{a.text}", "I", a)
    a, b = iexp(max(d - 1, 0), env), iexp(max(d - 1, 0), env)
    if not unsequenced(a, b): b = ileaf_const()
    if R.random() < 0.15:
        return merge(f"((U){a.text} {R.choice(['<', '>', '<=', '>='])} (U){b.text})", "I", a, b)
    return merge(f"({a.text} {R.choice(['<', '>', '==', '!=', '<=', '>='])} {b.text})", "I", a, b)

def normalize(out, sp):
    for v in IV:
        out.append(f"{sp}{v} = {cut(v)};")
    out.append(f"{sp}p = arr + ((p - arr) & 7);")

def stmt(env, depth, out, ind):
    sp = "    " * ind
    env["ptr"] = 0
    r = R.random()
    if depth >= 2: r = R.random() * 0.6
    if r < 0.3:
        e = iexp(3, env)
        out.append(f"{sp}r = {cut(e.text)};")
        out.append(f'{sp}printf("%d %d %d %d %d %u %u %d\\n", r, a, b, c, d, u, v, (int)(p - arr));')
    elif r < 0.4:
        w = R.choice(UV)
        e = iexp(2, env)
        if w in e.writes or w in e.reads: out.append(f"{sp}{w} += (U){R.randrange(65536)}U;")
        else: out.append(f"{sp}{w} = (U)({w} * 3U + (U){e.text});")
    elif r < 0.5:
        e = iexp(3, env)
        if "io" in e.writes:
            # A callee changes h too: the call is done first.
            out.append(f"{sp}r = {cut(e.text)};")
            out.append(f"{sp}h = h * 31UL + (UL)(U)r;")
        else:
            out.append(f"{sp}h = h * 31UL + (UL)(U){e.text};")
    elif r < 0.7:
        c = cond(2, env)
        out.append(f"{sp}if ({c.text}) {{")
        for _ in range(R.randrange(1, 3)): stmt(env, depth + 1, out, ind + 1)
        if R.random() < 0.5:
            out.append(f"{sp}}} else {{")
            for _ in range(R.randrange(1, 3)): stmt(env, depth + 1, out, ind + 1)
        out.append(f"{sp}}}")
    elif r < 0.8:
        g = f"g{depth}"
        c = cond(1, env)
        out.append(f"{sp}{g} = 0;")
        out.append(f"{sp}while ({g}++ < {R.randrange(1, 6)} && {c.text}) {{")
        for _ in range(R.randrange(1, 3)): stmt(env, depth + 1, out, ind + 1)
        out.append(f"{sp}}}")
    elif r < 0.9:
        g = f"g{depth}"
        e1, e2 = side(1, env), side(1, env)
        c = cond(1, env)
        out.append(f"{sp}for ({g} = 0, {e1.text}; {g} < {R.randrange(1, 5)} && ({c.text} || {g} < 2); {g}++, {e2.text}) {{")
        for _ in range(R.randrange(1, 3)): stmt(env, depth + 1, out, ind + 1)
        out.append(f"{sp}}}")
    else:
        e = iexp(2, env)
        free = [v for v in IV if v not in e.writes]
        if not free: e = ileaf_const(); free = IV
        x = R.choice(free)
        g = f"g{depth}"
        out.append(f"{sp}{g} = 0;")
        out.append(f"{sp}do {{")
        out.append(f"{sp}    {x} = {cut(e.text)};")
        out.append(f"{sp}}} while ({x}-- > 0 && {x} < 20 && {g}++ < 4);")
    normalize(out, sp)

out = []
out.append("""#include <stdio.h>
#ifdef HOST
#include <stdint.h>
typedef int16_t I; typedef uint16_t U; typedef int32_t L; typedef uint32_t UL;
#else
typedef int I; typedef unsigned U; typedef long L; typedef unsigned long UL;
#endif
UL h = 1;
U arr[16] = {""" + ", ".join(f"{R.randrange(65536)}U" for _ in range(16)) + """};
I calls;
""")
for k in range(NFN):
    out.append(f"I f{k}(I n, I m);")
for k in range(NFN):
    env = {"fn": k, "ptr": 0}
    body = []
    for _ in range(R.randrange(3, 8)): stmt(env, 0, body, 1)
    out.append(f"I f{k}(I n, I m)\n{{")
    out.append(f"    I a = n, b = m, c = {R.randrange(-1024, 1024)}, d = {R.randrange(-1024, 1024)}, r = 0, g0, g1, g2;")
    out.append(f"    U u = (U)n * 7U, v = {R.randrange(65536)}U, *p = arr + (n & 7);")
    out.append("    calls++;")
    out.append("    n = " + cut("n") + ";")
    out += body
    env["ptr"] = 0
    e = iexp(2, env)
    out.append(f'    printf("f{k} %d %d %d %d %u %u\\n", a, b, c, d, u, v);')
    out.append(f"    return {cut(e.text)};")
    out.append("}")
out.append("int main(void)\n{")
out.append("    I i;")
for k in range(NFN):
    for _ in range(R.randrange(1, 3)):
        out.append(f'    printf("%d\\n", f{k}({R.randrange(-1024, 1024)}, {R.randrange(-1024, 1024)}));')
out.append('    for (i = 0; i < 16; i++) printf("%u ", arr[i]);')
out.append('    printf("\\n%lu %d\\n", (unsigned long)h, calls);')
out.append("    return 0;\n}")
print("\n".join(out))
