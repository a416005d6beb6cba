#!/usr/bin/env python3
# Random C programs of the fixed-point arithmetic signal code is made of:
# sums of 16 x 16 products in a long (signed, unsigned, by a constant,
# through walking pointers, with the indices of a circular buffer), Q15
# products shifted down with and without rounding, saturation to an int,
# narrowing back into arrays, small products in int, long shifts and
# masks, loops counted up, down and with while (n--). The arrays of a
# program have random amplitudes and lengths chosen so that no signed sum
# leaves a long (a sum of unsigned longs wraps, as C defines); a value
# narrowed into an int is saturated or masked first. Built with -DHOST, the
# program runs on the host with int16_t and int32_t for int and long: the
# reference.
#
#   dspprog.py SEED > prog.c
import random, sys
seed = int(sys.argv[1]); R = random.Random(seed)

# Arrays: name -> (signed?, length, amplitude bits)
arrays = {}
for k in range(R.randrange(3, 7)):
    signed = R.random() < 0.7
    n = R.choice([4, 8, 16, 16, 32])
    bits = R.choice([7, 8, 12, 14, 15] if signed else [7, 8, 15, 16])
    arrays[f"x{k}"] = (signed, n, bits)

def values(signed, n, bits):
    if signed:
        lo, hi = -(1 << bits), (1 << bits) - 1
        if bits == 15: lo, hi = -32768, 32767
        pool = [lo, hi, 0, 1, -1]
    else:
        lo, hi = 0, (1 << bits) - 1
        pool = [0, hi, 1]
    return [R.choice(pool) if R.random() < 0.2 else R.randrange(lo, hi + 1) for _ in range(n)]

def pick(signed=None, maxbits=None):
    c = [a for a, (s, n, b) in arrays.items()
         if (signed is None or s == signed) and (maxbits is None or b <= maxbits)]
    return R.choice(c) if c else None

def fits(a, b, n):
    # A signed sum of n products of a and b stays in a long.
    ba, bb = arrays[a][2], arrays[b][2]
    return (1 << (ba + bb)) * n < (1 << 31)

def kernel(fn, out):
    r = R.random()
    a = pick(True); b = pick(True)
    ua = pick(False); ub = pick(False)
    if r < 0.14 and a and b:
        n = min(arrays[a][1], arrays[b][1])
        sh = 0 if fits(a, b, n) else R.randrange(8, 16)
        prod = f"(L){a}[i] * {b}[i]" if sh == 0 else f"(((L){a}[i] * {b}[i]) >> {sh})"
        out.append(f"    acc = {R.randrange(-1000, 1000)}L;")
        out.append(f"    for (i = 0; i < {n}; i++) acc += {prod};")
    elif r < 0.24 and a:
        n = arrays[a][1]; k = R.choice([R.randrange(-32768, 32768), 32767, -32768, 16384, 3, -1, 2])
        bits = arrays[a][2]
        sh = 0 if (1 << (bits + 15)) * n < (1 << 31) else 15
        prod = f"(L){a}[i] * {k}" if sh == 0 else f"(((L){a}[i] * ({k})) >> 15)"
        out.append(f"    acc = 0L;")
        out.append(f"    for (i = {n}; i-- > 0; ) acc += {prod};")
    elif r < 0.34 and ua and ub:
        n = min(arrays[ua][1], arrays[ub][1])
        out.append(f"    uacc = {R.randrange(1 << 32)}UL & 0xFFFFFFFFUL;")
        out.append(f"    for (i = 0; i < {n}; i++) uacc += (UL){ua}[i] * {ub}[i];")
    elif r < 0.44 and a and b:
        # Through walking pointers.
        n = min(arrays[a][1], arrays[b][1])
        sh = 0 if fits(a, b, n) else 15
        out.append(f"    pa = {a}; pb = {b}; n = {n}; acc = 0L;")
        if sh: out.append(f"    while (n--) acc += ((L)*pa++ * *pb++) >> 15;")
        else: out.append(f"    while (n--) acc += (L)*pa++ * *pb++;")
    elif r < 0.54 and a and b:
        # Q15 products, rounded, narrowed into an array.
        n = min(arrays[a][1], arrays[b][1])
        rnd = R.choice(["", " + 16384L"])
        out.append(f"    for (i = 0; i < {n}; i++) {{")
        out.append(f"        acc = ((L){a}[i] * {b}[i]{rnd}) >> 15;")
        out.append(f"        if (acc > 32767L) acc = 32767L; else if (acc < -32768L) acc = -32768L;")
        out.append(f"        y[i] = (I)acc;")
        out.append("    }")
        out.append(f"    for (i = 0; i < {n}; i++) h = h * 31UL + (U)y[i];")
    elif r < 0.62 and a:
        # Circular buffer: a sum over the last taps from a moving start.
        n = arrays[a][1]; b2 = pick(True)
        taps = min(n, arrays[b2][1])
        sh = 0 if fits(a, b2, taps) else 15
        prod = f"(L){a}[(s + j) & {n - 1}] * {b2}[j]"
        if sh: prod = f"(({prod}) >> 15)"
        out.append(f"    for (s = 0; s < {R.randrange(1, 4)}; s++) {{")
        out.append(f"        acc = 0L;")
        out.append(f"        for (j = 0; j < {taps}; j++) acc += {prod};")
        out.append(f"        h = h * 31UL + (UL)acc;")
        out.append("    }")
    elif r < 0.7:
        sa = pick(True, 7); sb = pick(True, 7)
        if sa and sb:
            n = min(arrays[sa][1], arrays[sb][1])
            out.append(f"    t = 0;")
            out.append(f"    for (i = 0; i < {n}; i++) t += ({sa}[i] * {sb}[i]) >> 5;")
            out.append(f"    acc = t;")
        else:
            out.append(f"    acc = {R.randrange(-100000, 100000)}L;")
    elif r < 0.78 and ua:
        n = arrays[ua][1]
        out.append(f"    u = 0;")
        out.append(f"    for (i = 0; i < {n}; i++) u += (U)({ua}[i] * ({ua}[{n - 1} - i] & 0x7FFF));")
        out.append(f"    uacc = u;")
    elif r < 0.86:
        k = R.randrange(0, 16)
        op = R.choice([f"acc >> {k}", f"(L)((UL)acc << {k})", f"acc & 0x{R.randrange(1 << 31):X}L",
                       f"(L)((UL)acc >> {R.randrange(0, 32)})", f"-acc", f"(acc < 0 ? -acc : acc)",
                       f"acc / {R.choice([3, 7, 100, -5, 32768, 65536])}L", f"acc % {R.choice([3, 7, 100, -5, 32768])}L"])
        out.append(f"    acc = {op};")
    elif r < 0.93 and a:
        # Saturating add into an int.
        n = arrays[a][1]
        out.append(f"    t = {R.randrange(-32768, 32768)};")
        out.append(f"    for (i = 0; i < {n}; i++) {{")
        out.append(f"        acc = (L)t + {a}[i];")
        out.append(f"        t = acc > 32767L ? 32767 : acc < -32768L ? -32768 : (I)acc;")
        out.append("    }")
        out.append(f"    acc = t;")
    else:
        # An int and an unsigned product in a long by one 16 x 16 multiply.
        if a and ua and arrays[ua][2] <= 15:
            n = min(arrays[a][1], arrays[ua][1])
            sh = 0 if (1 << (arrays[a][2] + 15)) * n < (1 << 31) else 15
            prod = f"(L){ua}[i] * {a}[i]" if sh == 0 else f"(((L){ua}[i] * {a}[i]) >> 15)"
            out.append(f"    acc = 0L;")
            out.append(f"    for (i = 0; i < {n}; i++) acc += {prod};")
        else:
            out.append(f"    uacc = uacc * 2654435761UL;")
    out.append(f'    printf("%ld %lu\\n", (long)acc, (unsigned long)uacc);')
    out.append(f"    h = h * 31UL + (UL)acc + uacc;")

out = []
out.append("""#include <stdio.h>
#ifdef HOST
#include <stdint.h>
typedef int16_t I; typedef uint16_t U; typedef int32_t L; typedef uint32_t UL;
#else
typedef int I; typedef unsigned U; typedef long L; typedef unsigned long UL;
#endif
UL h = 1;
I y[32];
""")
for name, (s, n, bits) in arrays.items():
    vals = values(s, n, bits)
    t = "I" if s else "U"
    lits = ", ".join((f"({v})" if v >= 0 else f"(-{-v - 1} - 1)") if s else f"{v}U" for v in vals)
    out.append(f"{t} {name}[{n}] = {{{lits}}};")
NFN = R.randrange(2, 5)
for f in range(NFN):
    out.append(f"void f{f}(void)\n{{")
    out.append("    I i, j, s, n, t, *pa, *pb;")
    out.append("    U u;")
    out.append("    L acc = 0L;")
    out.append("    UL uacc = 0UL;")
    body = []
    for _ in range(R.randrange(3, 9)): kernel(f, body)
    out += body
    out.append("}")
out.append("int main(void)\n{")
for f in range(NFN):
    out.append(f"    f{f}();")
out.append('    printf("%lu\\n", (unsigned long)h);')
out.append("    return 0;\n}")
print("\n".join(out))
