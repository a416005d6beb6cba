#!/usr/bin/env python3
# Random C programs of initialized data: structures nesting structures,
# arrays and unions, bit-fields, char arrays given string literals (exact
# size, shorter, no room for the terminator, braced), arrays whose size the
# initializer gives, pointers to elements of a global array and to
# functions, initializers fully bracketed or with inner braces left out and
# cut short (the rest is zero); at file scope, static in a function, and
# automatic (constant initializers, as C89 asks, and scalars from the
# function's arguments). The program prints every scalar it holds, so a
# value put in the wrong place shows. Built with -DHOST, it runs on the host
# with int16_t and int32_t for int and long, float for double: the
# reference.
#
#   initprog.py SEED > prog.c
import random, sys
seed = int(sys.argv[1]); R = random.Random(seed)

# Scalar kinds: C type, printf format, cast for printing, value maker.
SCALARS = {
    "I": ("I", "%d", "(int)", lambda: str(R.choice([0, 1, -1, 7, 100, -300, 32767, -32767, R.randrange(-1000, 1000)]))),
    "U": ("U", "%u", "(unsigned)", lambda: str(R.choice([0, 1, 255, 40000, 65535, R.randrange(65536)])) + "u"),
    "L": ("L", "%ld", "(long)", lambda: str(R.choice([0, -1, 65536, -70000, 2147483647, R.randrange(-10**9, 10**9)])) + "L"),
    "UL": ("UL", "%lu", "(unsigned long)", lambda: str(R.choice([0, 1, 4294967295, 65535, R.randrange(2**32)])) + "UL"),
    "C": ("char", "%d", "(int)", lambda: R.choice(["'a'", "'Z'", "'0'", "0", "'\\n'", str(R.randrange(1, 127))])),
    "SC": ("signed char", "%d", "(int)", lambda: str(R.randrange(-100, 100))),
    "F": ("D", "%ld", "(long)8 *", lambda: R.choice(["0.0", "1.5", "-2.25", "100.0", "0.125", str(R.randrange(-800, 800) / 8)])),
    "P": ("I *", "%d", "", None),
    "FP": ("I (*)(I)", "%d", "", None),
}

class Struct:
    def __init__(self, name, members, union=False):
        self.name, self.members, self.union = name, members, union

# Types: ("s", kind) scalar; ("a", elem, n) array; ("t", Struct); ("b", signed, width)
# bit-field (members only); ("str", n) char array given a string.
structs = []

def rand_scalar():
    return ("s", R.choice(list(SCALARS)))

def rand_member_type(depth):
    r = R.random()
    if r < 0.35: return rand_scalar()
    if r < 0.5: return ("b", R.random() < 0.3, R.randrange(1, 16))
    if r < 0.62: return ("str", R.randrange(1, 7))
    if r < 0.78: return ("a", rand_scalar(), R.randrange(1, 4))
    if structs and depth < 2:
        t = ("t", R.choice(structs))
        return ("a", t, R.randrange(1, 3)) if R.random() < 0.3 else t
    return rand_scalar()

for k in range(R.randrange(2, 5)):
    union = k > 0 and R.random() < 0.25
    ms = []
    for j in range(R.randrange(1, 5)):
        t = rand_member_type(1)
        if union and t[0] == "b": t = rand_scalar()
        ms.append((f"m{j}", t))
    structs.append(Struct(f"T{k}", ms, union))

def decl(t, name):
    if t[0] == "s":
        c = SCALARS[t[1]][0]
        if t[1] == "FP": return f"I (*{name})(I)"
        return f"{c} {name}"
    if t[0] == "a": return decl(t[1], f"{name}[{t[2]}]")
    if t[0] == "t": return f"{'union' if t[1].union else 'struct'} {t[1].name} {name}"
    if t[0] == "b": return f"{'signed int' if t[1] else 'unsigned'} {name} : {t[2]}"
    if t[0] == "str": return f"char {name}[{t[1]}]"

def scalar_value(kind):
    if kind == "P":
        return R.choice(["0", f"&G[{R.randrange(8)}]", f"G + {R.randrange(8)}", "G"])
    if kind == "FP":
        return R.choice(["0", "fa", "fb", "&fa"])
    return SCALARS[kind][3]()

def string_value(n):
    # Up to n characters: the terminator fits or, at exactly n, is left out.
    m = R.randrange(0, n + 1)
    return '"' + "".join(R.choice("abcxyz019") for _ in range(m)) + '"'

def leaves(t):
    # The initializer of t as a flat list of items (inner braces left out);
    # a string stays one item.
    if t[0] == "s": return [scalar_value(t[1])]
    if t[0] == "b":
        return [str(R.randrange(-(1 << (t[2] - 1)), 1 << (t[2] - 1))) if t[1] else str(R.randrange(0, 1 << t[2]))]
    if t[0] == "str": return [string_value(t[1])]
    if t[0] == "a": return [x for _ in range(t[2]) for x in leaves(t[1])]
    s = t[1]
    if s.union: return leaves(s.members[0][1])
    return [x for _, m in s.members for x in leaves(m)]

def init(t, top=True):
    # An initializer for t: braced, sometimes cut short; inner aggregates
    # braced or (at the end of nothing) given flat.
    if t[0] in ("s", "b"):
        v = leaves(t)[0]
        return "{" + v + "}" if R.random() < 0.1 else v
    if t[0] == "str":
        r = R.random()
        if r < 0.6: return string_value(t[1])
        if r < 0.8: return "{" + string_value(t[1]) + "}"
        return "{" + ", ".join(SCALARS["C"][3]() for _ in range(R.randrange(1, t[1] + 1))) + "}"
    if t[0] == "a": subs = [t[1]] * t[2]
    elif t[1].union: subs = [t[1].members[0][1]]
    else: subs = [m for _, m in t[1].members]
    items = []
    for st in subs:
        if st[0] in ("a", "t") and R.random() < 0.4:
            items.extend(leaves(st))
        else:
            items.append(init(st, False))
    if R.random() < 0.3 and len(items) > 1:
        items = items[:R.randrange(1, len(items))]
    return "{" + ", ".join(items) + "}"

def paths(t, base):
    # Every scalar of an object: (access path, kind).
    if t[0] == "s": return [(base, t[1])]
    if t[0] == "b": return [(base, "I")]
    if t[0] == "str": return [(f"{base}[{i}]", "C") for i in range(t[1])]
    if t[0] == "a": return [p for i in range(t[2]) for p in paths(t[1], f"{base}[{i}]")]
    s = t[1]
    ms = s.members[:1] if s.union else s.members
    return [p for n, m in ms for p in paths(m, f"{base}.{n}")]

def printer(path, kind):
    if kind == "P": return f'printf("%d\\n", (int)({path} ? {path} - G : -1));'
    if kind == "FP": return f'printf("%d\\n", (int)({path} ? {path}(3) : -1));'
    c, f, cast, _ = SCALARS[kind]
    if kind == "F": return f'printf("%ld\\n", (long)(8 * ({path})));'
    return f'printf("{f}\\n", {cast}({path}));'

out = ["""#include <stdio.h>
#ifdef HOST
#include <stdint.h>
typedef int16_t I; typedef uint16_t U; typedef int32_t L; typedef uint32_t UL; typedef float D;
#else
typedef int I; typedef unsigned U; typedef long L; typedef unsigned long UL; typedef double D;
#endif
I G[8] = {10, 11, 12, 13, 14, 15, 16, 17};
I fa(I x) { return x + 100; }
I fb(I x) { return x * 7; }
"""]
for s in structs:
    out.append(f"{'union' if s.union else 'struct'} {s.name} {{")
    for n, m in s.members: out.append(f"    {decl(m, n)};")
    out.append("};")

def rand_object_type():
    r = R.random()
    if r < 0.2: return rand_scalar()
    if r < 0.3: return ("str", R.randrange(1, 9))
    if r < 0.5: return ("a", rand_scalar(), R.randrange(1, 6))
    if r < 0.75: return ("t", R.choice(structs))
    return ("a", ("t", R.choice(structs)), R.randrange(1, 4))

objects = []  # (name, type, where, unsized)
def has_fp(t):
    if t[0] == "s": return t[1] == "FP"
    if t[0] == "a": return has_fp(t[1])
    if t[0] == "t": return any(has_fp(m) for _, m in t[1].members)
    return False

for k in range(R.randrange(4, 9)):
    t = rand_object_type()
    where = R.choice(["global", "static"] if has_fp(t) else ["global", "static", "const"])
    objects.append((f"g{k}", t, where, False))

body_checks = []
for k, (name, t, where, _) in enumerate(objects):
    prefix = {"global": "", "static": "static ", "const": "const "}[where]
    unsized = t[0] == "a" and R.random() < 0.3
    if unsized:
        # The size comes from a fully braced initializer of every element.
        n = R.randrange(1, 5)
        items = [init(t[1], False) if t[1][0] != "t" or R.random() < 0.7 else "{" + ", ".join(leaves(t[1])) + "}" for _ in range(n)]
        t = ("a", t[1], n)
        objects[k] = (name, t, where, True)
        d = decl(t[1], f"{name}[]")
        out.append(f"{prefix}{d} = {{{', '.join(items)}}};")
        body_checks.append(f'printf("n %d\\n", (int)(sizeof {name} / sizeof {name}[0]));')
    elif R.random() < 0.15:
        out.append(f"{prefix}{decl(t, name)};" if where != "const" else f"{prefix}{decl(t, name)} = {init(t)};")
    else:
        out.append(f"{prefix}{decl(t, name)} = {init(t)};")

funcs = []
for k in range(R.randrange(1, 4)):
    locs = [(f"l{j}", rand_object_type(), R.choice(["auto", "auto", "static"])) for j in range(R.randrange(1, 5))]
    lines = [f"void f{k}(I a, L b)", "{"]
    for n, t, where in locs:
        lines.append(f"    {'static ' if where == 'static' else ''}{decl(t, n)} = {init(t)};")
    extra = []
    if R.random() < 0.7:
        lines.append(f"    I v = a * 3 - {R.randrange(100)};")
        lines.append(f"    L w = b + a;")
        lines.append(f"    I *pv = &G[a & 7];")
        extra = ['printf("%d %ld %d\\n", (int)v, (long)w, (int)(pv - G));']
    for n, t, where in locs:
        for p, kind in paths(t, n): lines.append("    " + printer(p, kind))
        if where == "static" and t[0] == "s" and t[1] in ("I", "L", "U"):
            lines.append(f"    {n} += 1;")
    lines += ["    " + e for e in extra]
    lines.append("}")
    out += lines
    funcs.append(k)

out.append("int main(void)\n{")
for name, t, where, _ in objects:
    for p, kind in paths(t, name): out.append("    " + printer(p, kind))
out += ["    " + c for c in body_checks]
for k in funcs:
    for _ in range(R.randrange(1, 3)):
        out.append(f"    f{k}({R.randrange(-50, 50)}, {R.randrange(-100000, 100000)}L);")
out.append("    return 0;\n}")
print("\n".join(out))
