#!/usr/bin/env python3
# Random C programs of library calls, checked against the host's library:
# sprintf with every flag, width, precision and length of the integer,
# character and string conversions (and the float ones on values whose
# decimal digits the precision decides), %n; strtol and strtoul on strings
# with white space, signs, prefixes, digits of every base, junk and
# overflow; atoi and atol; sscanf with integer, string, scan-set, %n and
# suppressed conversions on inputs that match or stop part way; strtod and
# atof on short decimals (no hexadecimal ones, which C89 does not have);
# the string functions; malloc, calloc, realloc and free on blocks that
# must keep their bytes; div, ldiv, qsort and bsearch; the math functions
# (to four places where the last bits are the library's own) and their
# domain errors. Every other result is one C89 defines exactly. Built with
# -DHOST, the program runs on the host with 16- and 32-bit stand-ins for int
# and long (strtol and strtoul narrowed to 32 bits) and float for double:
# the reference.
#
#   libcprog.py SEED > prog.c
import random, re, sys
seed = int(sys.argv[1]); R = random.Random(seed)
out = []
out.append(r"""#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <errno.h>
#include <math.h>
#ifdef HOST
#include <stdint.h>
typedef int16_t I; typedef uint16_t U; typedef int32_t L; typedef uint32_t UL;
#define UI(x) ((unsigned)(U)(x))
#define ULA(x) ((unsigned long)(UL)(x))
#define FD(x) ((double)(float)(x))
/* strtol and strtoul of a 32-bit long */
static long n_strtol(const char *s, char **e, int b)
{
    long long v = strtoll(s, e, b);
    if (v > 2147483647LL) { errno = ERANGE; return 2147483647L; }
    if (v < -2147483647LL - 1) { errno = ERANGE; return -2147483647L - 1; }
    return (long)v;
}
static unsigned long n_strtoul(const char *s, char **e, int b)
{
    const char *p = s;
    unsigned long long v, m;
    int neg;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    neg = *p == '-';
    v = strtoull(s, e, b);
    if (errno == ERANGE) return 4294967295UL;
    m = neg ? -v : v;
    if (m > 4294967295ULL) { errno = ERANGE; return 4294967295UL; }
    return neg ? (unsigned long)(UL)(0 - (UL)m) : (unsigned long)m;
}
#define strtol n_strtol
#define strtoul n_strtoul
#define atol(s) n_strtol((s), (char **)0, 10)
#define FLT float
static int cmpi(const void *a, const void *b) { I x = *(const I *)a, y = *(const I *)b; return x < y ? -1 : x > y; }
#else
typedef int I; typedef unsigned U; typedef long L; typedef unsigned long UL;
#define UI(x) ((unsigned)(x))
#define ULA(x) ((unsigned long)(x))
#define FD(x) ((double)(x))
#define FLT double
static int cmpi(const void *a, const void *b) { I x = *(const I *)a, y = *(const I *)b; return x < y ? -1 : x > y; }
#endif
static char buf[240];
static unsigned char *P[8];
static int SZ[8], bad;
/* Block k's bytes from `from` on get its own values. */
static void fill(int k, int from)
{
    int i;
    for (i = from; i < SZ[k]; i++) P[k][i] = (unsigned char)((k * 37 + i * 11) & 0xFF);
}
static void zero(int k)
{
    int i;
    for (i = 0; i < SZ[k]; i++)
        if (P[k][i]) { printf("not zero %d\n", k); bad++; return; }
}
static void check(void)
{
    int k, i;
    for (k = 0; k < 8; k++)
        for (i = 0; i < SZ[k]; i++)
            if (P[k][i] != (unsigned char)((k * 37 + i * 11) & 0xFF)) { printf("lost %d %d\n", k, i); bad++; break; }
}
static void grow(int k, int m)
{
    int old = SZ[k] < 0 ? 0 : SZ[k];
    SZ[k] = old < m ? old : m;
    check();
    SZ[k] = m;
    fill(k, old < m ? old : m);
}
struct rec { I key, tag; L extra; };
static int cmprec(const void *a, const void *b)
{
    const struct rec *x = (const struct rec *)a, *y = (const struct rec *)b;
    return x->key < y->key ? -1 : x->key > y->key;
}
static int sgn(int v) { return v < 0 ? -1 : v > 0; }
static void show(int n) { printf("%d [%s]\n", n, buf); }
""")

def cstr(s):
    r = ""
    for ch in s:
        if ch == "\\": r += "\\\\"
        elif ch == '"': r += '\\"'
        elif ch == "\n": r += "\\n"
        elif ch == "\t": r += "\\t"
        elif ch == "\v": r += "\\v"
        elif ch == "\f": r += "\\f"
        elif ch == "\r": r += "\\r"
        else: r += ch
    return '"' + r + '"'

def i16():
    return R.choice([0, 1, -1, 7, -7, 10, 255, 256, 4095, 32767, -32768, -32767, 1000, -1000,
                     R.randrange(-32768, 32768), R.randrange(-100, 100), R.randrange(0, 16)])
def i32():
    return R.choice([0, 1, -1, 65535, 65536, -65536, 2147483647, -2147483648, 100000, -100000,
                     R.randrange(-2**31, 2**31), R.randrange(-70000, 70000), R.randrange(0, 16)])
def lit16(v):
    return "(I)(-32767-1)" if v == -32768 else f"(I)({v})"
def lit32(v):
    return "(L)(-2147483647L-1)" if v == -2**31 else f"(L)({v}L)"

STRS = ["", "a", "hello", "VRX dsp", "12345678901234567890", "x y", "%", "tab\there"]
# Floats whose decimal digits at a precision up to 6 are decided far from a tie.
def fval():
    c = R.random()
    if c < 0.3: return repr(R.randrange(-10**6, 10**6) / 16.0)
    if c < 0.5: return R.choice(["0.0", "1.0", "-1.0", "100.0", "1e10", "12345678.0", "0.5", "-0.25", "1024.0", "3.0"])
    if c < 0.7: return repr(float(R.randrange(-2**24, 2**24)))
    return repr(R.randrange(1, 2**20) / 2.0 ** R.randrange(0, 24))

def conv_spec():
    """One conversion: (text, [argument expressions])."""
    kind = R.choice("ddiouxXcs%%eEfgGnuxd")
    flags = "".join(sorted(set(R.choice(["", "-", "+", " ", "#", "0"]) for _ in range(R.randrange(0, 3)))))
    args = []
    width = ""
    c = R.random()
    if c < 0.4: width = str(R.randrange(1, 25))
    elif c < 0.5:
        width = "*"
        args.append(str(R.randrange(-20, 21)))
    prec = ""
    c = R.random()
    if c < 0.35: prec = "." + str(R.randrange(0, 13))
    elif c < 0.4: prec = "."
    elif c < 0.48:
        prec = ".*"
        args.append(str(R.randrange(-3, 13)))
    if kind == "%":
        return "%%", []
    if kind == "n":
        return "%n", ["&cnt"]
    length = ""
    if kind in "diouxX":
        length = R.choice(["", "", "h", "l", "l"])
        if kind in "di":
            if length == "l": args.append(f"(long){lit32(i32())}")
            else: args.append(f"(int){lit16(i16())}")
        else:
            if length == "l": args.append(f"ULA({i32()}L)")
            else: args.append(f"UI({i16()})")
        if "#" in flags and kind in "diu": flags = flags.replace("#", "")
    elif kind == "c":
        flags = flags.replace("#", "").replace("0", "").replace("+", "").replace(" ", "")
        prec = "" if not prec.startswith(".*") else prec
        if prec == ".*": args.pop()
        prec = ""
        args.append(str(R.randrange(32, 127)))
    elif kind == "s":
        flags = flags.replace("#", "").replace("0", "").replace("+", "").replace(" ", "")
        args.append(cstr(R.choice(STRS)))
    else:
        if kind in "eEgG" and R.random() < 0.4:
            # Any float from near the smallest normal one to near the
            # largest, to nine digits: the decimal digits of its exact value.
            if prec == ".*": args.pop()
            prec = R.choice(["", "." + str(R.randrange(0, 10))])
            v = R.uniform(1.0, 3.0) * 10.0 ** R.randrange(-37, 38)
            args.append(f"FD({-v if R.random() < 0.3 else v!r})")
            return "%" + flags + width + prec + length + kind, args
        if prec in ("", ".", ".*") or int(prec[1:] or 0) > 6:
            if prec == ".*": args.pop()
            prec = "." + str(R.randrange(0, 7))
        args.append(f"FD({fval()})")
    return "%" + flags + width + prec + length + kind, args

def do_sprintf():
    fmt, args = "", []
    for _ in range(R.randrange(1, 4)):
        if R.random() < 0.3: fmt += R.choice(["<", " ", "ab", ":", "="])
        t, a = conv_spec()
        fmt += t
        args += a
    if len(fmt) > 60: fmt = fmt[:0] + "%d"; args = ["3"]
    a = "".join(", " + x for x in args)
    out.append(f"    cnt = -1; n = sprintf(buf, {cstr(fmt)}{a}); show(n); printf(\"%d\\n\", cnt);")

DIG = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFXYZ"
def num_string():
    s = R.choice(["", "", " ", "  \t", "\n "])
    s += R.choice(["", "", "-", "+", "--", "+-"])
    s += R.choice(["", "", "", "0", "0x", "0X", "00", "0x0"])
    n = R.choice([0, 1, 2, 3, 5, 8, 10, 12, 20])
    s += "".join(R.choice(DIG if R.random() < 0.3 else "0123456789abcdef") for _ in range(n))
    s += R.choice(["", "", " 5", "z", ".5", "-"])
    return s

def do_strtol():
    s = num_string()
    b = R.choice([0, 0, 10, 16, 8, 2, 36, R.randrange(2, 37)])
    f = R.choice(["strtol", "strtoul"])
    if f == "strtol":
        out.append(f"    s = {cstr(s)}; errno = 0; lv = strtol(s, &e, {b}); "
                   f"printf(\"%ld %d %d\\n\", lv, (int)(e - s), errno == ERANGE);")
    else:
        out.append(f"    s = {cstr(s)}; errno = 0; ul = strtoul(s, &e, {b}); "
                   f"printf(\"%lu %d %d\\n\", ul, (int)(e - s), errno == ERANGE);")

def do_ato():
    v = i16() if R.random() < 0.5 else None
    if v is not None:
        s = R.choice(["", " ", "\t"]) + R.choice(["", "+"] if v >= 0 else [""]) + str(v) + R.choice(["", "x", " 9"])
        out.append(f"    printf(\"%d\\n\", atoi({cstr(s)}));")
    else:
        v = i32()
        s = R.choice(["", " "]) + str(v) + R.choice(["", ".7", "e2"])
        out.append(f"    printf(\"%ld\\n\", (long)atol({cstr(s)}));")

def scan_piece():
    """(format piece, input text, [(declared variable, printing)])."""
    k = R.choice(["d", "i", "o", "u", "x", "hd", "ld", "lu", "lx", "s", "c", "set", "nset", "n", "sup", "lit", "f", "e"])
    w = R.choice(["", "", "", str(R.randrange(1, 6))])
    sp = R.choice(["", "", " ", "  "])
    if k in ("d", "hd", "i", "u"):
        v = R.randrange(-32767, 32768) if k != "u" else R.randrange(0, 32768)
        if k == "i": txt = R.choice([str(v), hex(v).replace("0x", "0x") if v >= 0 else "-" + hex(-v), ("0" + oct(abs(v))[2:]) if v >= 0 else str(v)])
        else: txt = str(v) if R.random() < 0.8 else "+" + str(abs(v))
        if "x" in txt: w = ""
        if k == "u": return sp + "%" + w + "u", txt, [("unsigned", "%u", "UI(@)")]
        return sp + "%" + w + k, txt, [("int" if k != "hd" else "short", "%d", "(int)@")]
    if k == "o":
        return sp + "%" + w + "o", oct(R.randrange(0, 32768))[2:], [("unsigned", "%u", "UI(@)")]
    if k == "x":
        # A width that ends the field inside "0x" or an exponent leaves what
        # C libraries read differently: none then.
        pre = R.choice(["", "0x", "0X"])
        if pre: w = ""
        return sp + "%" + w + "x", pre + hex(R.randrange(0, 65536))[2:], [("unsigned", "%u", "UI(@)")]
    if k in ("ld", "lu", "lx"):
        v = R.randrange(0, 2**31)
        txt = str(v) if k != "lx" else hex(v)[2:]
        if k == "ld" and R.random() < 0.5: txt = "-" + txt
        if k == "ld": return sp + "%" + w + k, txt, [("long", "%ld", "(long)@")]
        return sp + "%" + w + k, txt, [("unsigned long", "%lu", "ULA(@)")]
    if k == "s":
        w = str(R.randrange(1, 12)) if w == "" else w
        return sp + "%" + w + "s", R.choice(["abc", "hello,world", "x", "tab\tz", "0123456789abcdef"]), [("char*", "%s", "@")]
    if k == "c":
        w = R.choice(["", "1", "2", "3"])
        return " %" + w + "c", "".join(R.choice("qabz,") for _ in range(int(w or 1))), [("char*c", "%s", "@")]
    if k in ("set", "nset"):
        # A text of the set's own characters, as wide as the field, so that
        # every later field reads its own text.
        st, t = R.choice([("a-z", "abc"), ("0-9", "123"), ("abc", "cab"), ("]a", "]a]"), ("-x", "x-x"),
                          ("a-", "-a"), ("^,", "ab c"), ("^ ", "x,y"), ("^0-9", "z z"), ("^]", "a-b")])
        return " %" + str(len(t)) + "[" + st + "]", t, [("char*", "%s", "@")]
    if k == "n":
        return sp + "%n", "", [("int", "%d", "@")]
    if k == "sup":
        return sp + "%*d", str(R.randrange(-999, 999)), []
    if k == "lit":
        c = R.choice([",", ":", "x", "%%"])
        return c, c.replace("%%", "%") if R.random() < 0.85 else "?", []
    v = R.choice(["1.5", "-0.25", "3", "1e3", "2.5e-2", "12345.5", "-7.125", ".5", "1."])
    return sp + "%" + k, v, [("float", "%.9g", "(double)@")]

def do_sscanf():
    fmt, texts, vars_ = "", [], []
    for k in range(R.randrange(1, 5)):
        f, t, v = scan_piece()
        while k == 0 and f.lstrip().startswith(("%*", "%n")):
            # Whether a failure after nothing but a suppressed conversion or a
            # %n returns EOF or 0 is read differently by C libraries.
            f, t, v = scan_piece()
        fmt += f
        # A field's text ends at its width and a space follows it, so that
        # no number runs into the next (an overflow is undefined).
        m = re.match(r"\s*%(\d+)", f)
        if m: t = t[:int(m.group(1))]
        texts.append((" " if k else R.choice(["", " "])) + t)
        vars_ += v
    # The input may end after any field: the conversions after it fail.
    txt = "".join(texts[:R.randrange(0, len(texts) + 1)] if R.random() < 0.2 else texts)
    decl, init, args, prints = [], [], [], []
    for k, (ty, pf, ex) in enumerate(vars_):
        name = f"v{k}"
        if ty == "char*":
            decl.append(f"char {name}[16];")
            init.append(f"strcpy({name}, \"-\");")
            args.append(name)
        elif ty == "char*c":
            decl.append(f"char {name}[16];")
            init.append(f"memset({name}, 0, sizeof {name}); {name}[0] = '-';")
            args.append(name)
        else:
            decl.append(f"{ty} {name} = {'-1' if ty != 'float' else '-1.0f'};")
            args.append("&" + name)
        prints.append((pf, ex.replace("@", name)))
    a = "".join(", " + x for x in args)
    pf = " ".join(p for p, _ in prints)
    pa = "".join(", " + e for _, e in prints)
    out.append("    {")
    for d in decl + init: out.append("        " + d)
    out.append(f"        n = sscanf({cstr(txt)}, {cstr(fmt)}{a});")
    out.append(f"        printf(\"%d {pf}\\n\", n{pa});")
    out.append("    }")

def do_strtod():
    s = R.choice(["", " ", "\t"]) + R.choice(["", "-", "+"])
    s += R.choice(["1", "0", "12", "3.5", "0.125", "100", "2.5e3", "1e-2", ".75", "7.", "65536", "1.5E+4",
                   "e5", ".", "-", "1e", "1e+", "9.75e-1"])
    if R.random() < 0.4:
        # Up to twelve digits and an exponent: the float nearest to it.
        digits = "".join(R.choice("0123456789") for _ in range(R.randrange(1, 13)))
        dot = R.randrange(0, len(digits) + 1)
        s = R.choice(["", "-"]) + digits[:dot] + "." + digits[dot:] + "e" + str(R.randrange(-30, 31))
    s += R.choice(["", "", "x", " 1", "e"])
    out.append(f"    s = {cstr(s)}; d = strtod(s, &e); printf(\"%.9g %d\\n\", (double)(FLT)d, (int)(e - s));")
    if R.random() < 0.3:
        out.append(f"    printf(\"%.9g\\n\", (double)(FLT)atof({cstr(s)}));")

ALPH = "ab, c"
def rstr(lo=0, hi=8):
    return "".join(R.choice(ALPH) for _ in range(R.randrange(lo, hi)))

def do_string():
    c = R.randrange(0, 12)
    a, b = rstr(), rstr(0, 4)
    if c == 0:
        out.append(f"    printf(\"%d %d %d\\n\", sgn(strcmp({cstr(a)}, {cstr(b)})), sgn(strncmp({cstr(a)}, {cstr(b)}, {R.randrange(0, 6)})), sgn(memcmp({cstr(a + 'zzzz')}, {cstr(b + 'zzzz')}, {R.randrange(0, 4)})));")
    elif c == 1:
        out.append(f"    s = {cstr(a)}; e = strchr(s, '{R.choice(ALPH)}'); printf(\"%d\\n\", e ? (int)(e - s) : -1); e = strrchr(s, '{R.choice(ALPH)}'); printf(\"%d\\n\", e ? (int)(e - s) : -1);")
        out.append(f"    e = strchr(s, 0); printf(\"%d\\n\", (int)(e - s));")
    elif c == 2:
        out.append(f"    s = {cstr(a)}; e = strstr(s, {cstr(b)}); printf(\"%d\\n\", e ? (int)(e - s) : -1); e = strpbrk(s, {cstr(b)}); printf(\"%d\\n\", e ? (int)(e - s) : -1);")
    elif c == 3:
        out.append(f"    printf(\"%d %d\\n\", (int)strspn({cstr(a)}, {cstr(b)}), (int)strcspn({cstr(a)}, {cstr(b)}));")
    elif c == 4:
        n = R.randrange(0, 12)
        out.append(f"    memset(buf, 'Z', 20); buf[20] = 0; strncpy(buf, {cstr(a)}, {n}); for (n = 0; n < 20; n++) putchar(buf[n] ? buf[n] : '0'); putchar('\\n');")
    elif c == 5:
        n = R.randrange(0, 6)
        out.append(f"    strcpy(buf, {cstr(a)}); strncat(buf, {cstr(b)}, {n}); strcat(buf, \"|\"); show((int)strlen(buf));")
    elif c == 6:
        src, dst, n = R.randrange(0, 10), R.randrange(0, 10), R.randrange(0, 10)
        out.append(f"    strcpy(buf, \"0123456789abcdefghij\"); memmove(buf + {dst}, buf + {src}, {n}); show(0);")
    elif c == 7:
        src = R.randrange(0, 10)
        n = R.randrange(0, 11 - src)
        out.append(f"    strcpy(buf, \"0123456789abcdefghij\"); memcpy(buf + 10, buf + {src}, {n}); memset(buf + {R.randrange(0, 5)}, '{R.choice('xy#')}', {R.randrange(0, 5)}); show(0);")
        out.append(f"    e = (char *)memchr(buf, '{R.choice('0123456789xy#')}', {R.randrange(0, 21)}); printf(\"%d\\n\", e ? (int)(e - buf) : -1);")
    elif c == 8:
        t = "".join(R.choice("ab, ;") for _ in range(R.randrange(0, 14)))
        d1, d2 = R.choice([",", " ", ", ", ";"]), R.choice([",", " ;", "b"])
        out.append(f"    strcpy(buf, {cstr(t)}); e = strtok(buf, {cstr(d1)}); while (e) {{ printf(\"<%s>\", e); e = strtok((char *)0, {cstr(d2)}); }} putchar('\\n');")
    elif c == 9:
        x, y = R.randrange(-32767, 32768), R.choice([1, -1, 2, -3, 7, -7, 100, R.randrange(1, 300), -R.randrange(1, 300)])
        out.append(f"    {{ div_t q = div({x}, {y}); printf(\"%d %d %d %d\\n\", q.quot, q.rem, (I){x} / (I)({y}), (I){x} % (I)({y})); }}")
        x, y = R.randrange(-2**31 + 1, 2**31), R.choice([1, -1, 3, -10, 65536, R.randrange(1, 10**6), -R.randrange(1, 10**6)])
        out.append(f"    {{ ldiv_t q = ldiv({x}L, {y}L); printf(\"%ld %ld\\n\", (long)q.quot, (long)q.rem); }}")
    elif c == 10:
        vals = [R.randrange(-40, 40) if R.random() < 0.7 else R.choice([-32768, 32767, 0]) for _ in range(R.randrange(1, 12))]
        init = ", ".join(lit16(v) for v in vals)
        key = R.choice(vals + [R.randrange(-40, 40)])
        out.append(f"    {{ I a[] = {{ {init} }}, k = {lit16(key)}, *p; int j; qsort(a, sizeof a / sizeof a[0], sizeof a[0], cmpi);")
        out.append(f"      for (j = 0; j < (int)(sizeof a / sizeof a[0]); j++) printf(\" %d\", (int)a[j]); p = (I *)bsearch(&k, a, sizeof a / sizeof a[0], sizeof a[0], cmpi);")
        out.append(f"      printf(\" : %d\\n\", p ? (int)*p : 99); }}")
    else:
        out.append(f"    printf(\"%d %d\\n\", (int)strlen({cstr(a)}), abs({lit16(R.randrange(-32767, 32768))}));")
        out.append(f"    printf(\"%ld\\n\", (long)labs({lit32(R.randrange(-2**31 + 1, 2**31))}));")

def do_alloc():
    # A run of malloc, calloc, realloc and free on eight slots, each block
    # filled with its own bytes; after every step each live block must
    # still hold them (a realloc its old bytes up to the smaller size).
    out.append("    for (n = 0; n < 8; n++) { if (P[n]) free(P[n]); P[n] = 0; SZ[n] = 0; }")
    for _ in range(R.randrange(5, 25)):
        k = R.randrange(8)
        c = R.randrange(5)
        m = R.randrange(1, 120)
        if c == 0:
            out.append(f"    if (!P[{k}]) {{ P[{k}] = (unsigned char *)malloc({m}); SZ[{k}] = P[{k}] ? {m} : -1; fill({k}, 0); }}")
        elif c == 1:
            q = R.randrange(1, 5)
            out.append(f"    if (!P[{k}]) {{ P[{k}] = (unsigned char *)calloc({m}, {q}); SZ[{k}] = P[{k}] ? {m * q} : -1; zero({k}); fill({k}, 0); }}")
        elif c == 2:
            out.append(f"    {{ unsigned char *q = (unsigned char *)realloc(P[{k}], {m}); if (q) {{ P[{k}] = q; grow({k}, {m}); }} else printf(\"null\\n\"); }}")
        else:
            out.append(f"    free(P[{k}]); P[{k}] = 0; SZ[{k}] = 0;")
        out.append("    check();")
    out.append("    printf(\"%d\\n\", bad);")

def do_qsort_records():
    # qsort of records by key: equal keys may come in any order, so the
    # keys print in order and the tags only as a sum per key.
    n = R.randrange(0, 40)
    keys = [R.randrange(-5, 6) for _ in range(n)]
    init = ", ".join(f"{{ {k}, {t}, {R.randrange(-99999, 99999)}L }}" for t, k in enumerate(keys)) or "{ 0, 0, 0L }"
    out.append(f"    {{ static struct rec r[] = {{ {init} }}; int j, m = {n}; long sum = 0;")
    out.append("      qsort(r, m, sizeof r[0], cmprec);")
    out.append("      for (j = 0; j < m; j++) { printf(\" %d\", (int)r[j].key); sum += (long)r[j].tag * (r[j].key + 7) + (r[j].extra & 127); }")
    out.append("      printf(\" : %ld\\n\", sum); }")

def rf(lo, hi):
    """A float literal in [lo, hi), sometimes a round one."""
    if R.random() < 0.3:
        return repr(float(R.randrange(int(lo * 4), int(hi * 4))) / 4.0)
    return repr(R.uniform(lo, hi))

def do_math():
    # Exact results at full precision; the others to 4 places or digits,
    # which a result a few units in the last place off does not change.
    c = R.randrange(0, 9)
    if c == 0:
        f = R.choice(["sin", "cos", "atan"])
        out.append(f"    printf(\"%.4f\\n\", (double)(FLT){f}(FD({rf(-60, 60)})));")
    elif c == 1:
        f = R.choice(["asin", "acos"])
        out.append(f"    printf(\"%.4f\\n\", (double)(FLT){f}(FD({rf(-1, 1)})));")
        y, x = R.choice(["0.0", "-0.5", "1.0", rf(-9, 9)]), R.choice(["0.0", "-2.0", "3.0", rf(-9, 9)])
        if y == x == "0.0": x = "1.0"
        out.append(f"    printf(\"%.4f\\n\", (double)(FLT)atan2(FD({y}), FD({x})));")
    elif c == 2:
        f, lo, hi = R.choice([("exp", -80, 80), ("sinh", -20, 20), ("cosh", -20, 20), ("tanh", -20, 20), ("tan", -1.5, 1.5)])
        out.append(f"    printf(\"%.4g\\n\", (double)(FLT){f}(FD({rf(lo, hi)})));")
    elif c == 3:
        x = repr(R.uniform(0.001, 1000.0)) if R.random() < 0.7 else repr(10.0 ** R.randrange(-30, 31))
        out.append(f"    printf(\"%.4g %.4g\\n\", (double)(FLT)log(FD({x})), (double)(FLT)log10(FD({x})));")
    elif c == 4:
        if R.random() < 0.6:
            x, y = rf(0.1, 100), rf(-9, 9)
        else:
            x, y = repr(-float(R.randrange(1, 12))), repr(float(R.randrange(-6, 8)))
        out.append(f"    printf(\"%.4g\\n\", (double)(FLT)pow(FD({x}), FD({y})));")
    elif c == 5:
        a, b = rf(-1000, 1000), R.choice([rf(-50, 50), "1.0", "-0.75", "3.0"])
        if float(b) == 0.0: b = "2.5"
        out.append(f"    printf(\"%.9g %.9g\\n\", (double)(FLT)fmod(FD({a}), FD({b})), (double)(FLT)sqrt(FD({rf(0, 1e6)})));")
    elif c == 6:
        x = R.choice([rf(-1e6, 1e6), rf(-3, 3), "-0.5", "2.5", "-2.5", "0.0"])
        out.append(f"    d = FD({x}); printf(\"%.9g %.9g %.9g\\n\", (double)(FLT)floor(d), (double)(FLT)ceil(d), (double)(FLT)fabs(d));")
    elif c == 7:
        x = R.choice([rf(-1e6, 1e6), rf(-3, 3), "0.0", "1.0", "-0.75"])
        out.append(f"    {{ double ip; int ex; d = FD({x}); printf(\"%.9g \", (double)(FLT)modf(d, &ip)); printf(\"%.9g \", (double)(FLT)ip);")
        out.append(f"      printf(\"%.9g \", (double)(FLT)frexp(d, &ex)); printf(\"%d %.9g\\n\", ex, (double)(FLT)ldexp(d, {R.randrange(-20, 21)})); }}")
    else:
        f, x = R.choice([("sqrt", "-1.0"), ("log", "-2.0"), ("log10", "-0.5"), ("acos", "2.0"), ("asin", "-3.0")])
        out.append(f"    errno = 0; d = {f}(FD({x})); printf(\"%d\\n\", errno == EDOM);")
        out.append(f"    errno = 0; d = pow(FD(-8.0), FD(0.5)); printf(\"%d\\n\", errno == EDOM);")

out.append("int main(void)\n{\n    int n, cnt;\n    long lv;\n    unsigned long ul;\n    double d;\n    const char *s;\n    char *e;")
out.append("    (void)d; (void)lv; (void)ul; (void)s; (void)e; (void)cnt;")
for k in range(R.randrange(30, 60)):
    out.append(f'    printf("#{k}\\n");')
    R.choice([do_sprintf, do_sprintf, do_sprintf, do_strtol, do_strtol, do_ato, do_sscanf, do_sscanf, do_strtod, do_string, do_string, do_math, do_math, do_alloc, do_qsort_records])()
out.append("    return 0;\n}")
print("\n".join(out))
