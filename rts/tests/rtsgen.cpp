// rtsgen: writes the simulator cases of the run-time routines.
//
//   rtsgen OUTDIR
//
// For every group of routines and every processor version (45, 4xx, 70) it
// writes OUTDIR/<group>_<version>.case: an assembly driver that calls each
// routine on a table of operands exactly as compiled code does (operands on
// the software stack and in ACC), checks that AR0, AR2-AR7, DP, ARP and the
// stack depth came back, and prints the result words in hex; the link
// command; and the expected output, worked out here from C semantics for
// the target (16-bit int, 32-bit long, IEEE single float, with the
// library's documented choices for division by zero, out-of-range
// conversions and denormals).  A failing case shows the row comments in
// the case file next to the line that differs.

#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "float_ref.hpp"

namespace {

using namespace rtsref;

// ---------------------------------------------------------------- driver

struct Row {
    std::string comment;  // what the row computes
    // Starts with start(), loads or pushes the operands, then calls the routine and prints; the
    // lines are pasted into _main one row after another.
    std::string code;     // the driver lines of the row
    // Without a final newline, which case_text adds. Rows that print two values hold two lines
    // separated by a newline.
    std::string expect;   // the expected output line
};

std::string hex8(uint32_t v) {
    char b[12];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}
// Masks to 16 bits, so callers can pass a whole 32-bit value to get its low half. The leading 0
// keeps a constant such as 0A5A0h from starting with a letter.
std::string asm_hex(uint32_t v) {  // a 16-bit assembler constant
    char b[12];
    std::snprintf(b, sizeof b, "0%04Xh", v & 0xFFFFu);
    return b;
}
std::string fdesc(uint32_t u) {
    std::ostringstream o;
    o << hex8(u) << " (" << static_cast<double>(float_of(u)) << ")";
    return o.str();
}

// ACC = the 32-bit value v (its high half built first).
std::string load32(uint32_t v) {
    // The shift by 15 and the SFL together move the high half up 16 places, and ORK fills in the
    // low half. For 0x12345678 ACC goes 0x091A0000, 0x12340000, 0x12345678.
    return "        LALK    " + asm_hex(v >> 16) + ",15\n        SFL\n        ORK     " + asm_hex(v) + "\n";
}
// ACC = junk high half, low half = v: routines taking 16 bits look at the
// low half only.
std::string load16(uint32_t v) { return load32(0x5A5A0000u | (v & 0xFFFFu)); }
// The row starts: registers set to known values, the expected AR1 after
// the call (the entry AR1 plus delta) noted.
std::string start(int delta) {
    // Must come first in a row: setr records AR1 before any operand is pushed, and the lines after
    // it overwrite ACC, so operands in ACC have to be loaded later. delta is in words, 2 when the
    // row leaves a 32-bit value on the stack and 0 when everything pushed is popped.
    std::string s = "        CALL    setr\n";
    if (delta > 0) s += "        LACK    " + std::to_string(delta) + "\n        ADD     dsp0\n        SACL    dspx\n";
    else s += "        LAC     dsp0\n        SACL    dspx\n";
    return s;
}
// Relies on ARP selecting AR1, which setr arranges. AR1 points at the next free word and grows
// upward, so the high word ends on top, where pop32 expects it.
std::string push_lo_hi(uint32_t v) {  // a 32-bit value pushed low word first
    return "        LALK    " + asm_hex(v) + "\n        SACL    *+\n        LALK    " + asm_hex(v >> 16) +
           "\n        SACL    *+\n";
}
// chk hands ACC back unchanged, so a print line can follow directly and still see the routine's
// result.
std::string call(const std::string& r) { return "        CALL    " + r + "\n        CALL    chk\n"; }
const char* kPrintAcc = "        CALL    p32\n";
// Takes two words off, bringing AR1 back to the row's starting depth when start was given 2.
const char* kPrintPop = "        CALL    pop32\n";

// chk stores ST0 before its own LDPK changes the DP field. It compares DP with the address of dv
// shifted right by 7, as a page is 128 words: dv at 0x2800 gives page 0x50. Deviations print '!D'
// for DP, '!P' for ARP and '!S' for the stack depth, each on its own line, and a wrong AR1 is
// reset to dspx so that later rows still run. The text stops inside chk, at chkar, so driver_tail
// has to follow immediately.
const char* kDriverHead = R"(* The driver: calls each routine as compiled code does and prints the
* results in hex, one row a line; chk reports registers that did not come
* back (a line starting with '!').
        .def    _main
dv      .usect  "dvars", 32, 1          ; a page of its own: DP is checked
        .asg    dv+0, dch               ; character out
        .asg    dv+1, dwd               ; word to print
        .asg    dv+2, daccl             ; ACC after the call
        .asg    dv+3, dacch
        .asg    dv+4, dsp0              ; AR1 at the row's start
        .asg    dv+5, dspx              ; AR1 expected after the call
        .asg    dv+6, dst0              ; ST0 after the call
        .asg    dv+7, dtmp
        .asg    dv+8, dar0
        .asg    dv+9, dar1
        .asg    dv+10, dar2
        .asg    dv+11, dar3
        .asg    dv+12, dar4
        .asg    dv+13, dar5
        .asg    dv+14, dar6
        .asg    dv+15, dar7
        .asg    dv+16, dlo
        .asg    062h, DST0              ; ST0 saved on page 0

        .text
* pch: ACC low byte to port 0.  pnl: a newline.
pnl:    LACK    10
pch:    LDPK    dv
        SACL    dch
        OUT     dch, 0
        RET
* hdig: ACC's low 4 bits as a hex digit.
hdig:   ANDK    0Fh
        SUBK    10
        BLZ     hdec
        ADDK    'A'
        B       pch
hdec:   ADDK    10+'0'
        B       pch
* p16: ACC's low half as 4 hex digits; ACC not kept.
p16:    LDPK    dv
        SACL    dwd
        ZALS    dwd
        RPTK    11
        SFR
        CALL    hdig
        ZALS    dwd
        RPTK    7
        SFR
        CALL    hdig
        ZALS    dwd
        RPTK    3
        SFR
        CALL    hdig
        ZALS    dwd
        B       hdig
* p32: ACC as 8 hex digits and a newline.
p32:    LDPK    dv
        SACH    dtmp
        SACL    dlo
        LAC     dtmp
        CALL    p16
        LDPK    dv
        LAC     dlo
        CALL    p16
        B       pnl
* pop32: pops a 32-bit value (high word on top) and prints it.
pop32:  LARP    AR1
        MAR     *-
        ZALH    *-
        ADDS    *
        B       p32
* setr: known values into AR0 and AR2-AR7, DP on the driver's page,
* ARP = AR1, SXM = 1; dsp0 = AR1.
setr:   LDPK    dv
        SAR     AR1, dsp0
        LRLK    AR0, 0A5A0h
        LRLK    AR2, 0A5A2h
        LRLK    AR3, 0A5A3h
        LRLK    AR4, 0A5A4h
        LRLK    AR5, 0A5A5h
        LRLK    AR6, 0A5A6h
        LRLK    AR7, 0A5A7h
        LARP    AR1
        SSXM
        RET
* chk: after a routine; ACC kept.
chk:    SST0    DST0
        LDPK    dv
        SACH    dacch
        SACL    daccl
        SAR     AR0, dar0
        SAR     AR1, dar1
        SAR     AR2, dar2
        SAR     AR3, dar3
        SAR     AR4, dar4
        SAR     AR5, dar5
        SAR     AR6, dar6
        SAR     AR7, dar7
        LARP    AR1
        LDPK    0
        LAC     DST0
        LDPK    dv
        SACL    dst0
        ANDK    01FFh                   ; DP
        SACL    dtmp
        LALK    dv
        RPTK    6
        SFR
        ANDK    01FFh
        SUB     dtmp
        BZ      chkarp
        LACK    '!'
        CALL    pch
        LACK    'D'
        CALL    pch
        CALL    pnl
chkarp: LDPK    dv
        ZALS    dst0
        ANDK    0E000h
        XORK    02000h                  ; ARP = 1
        BZ      chkar1
        LACK    '!'
        CALL    pch
        LACK    'P'
        CALL    pch
        CALL    pnl
chkar1: LDPK    dv
        LAC     dar1
        SUB     dspx
        BZ      chkar
        LACK    '!'
        CALL    pch
        LACK    'S'
        CALL    pch
        CALL    pnl
        LDPK    dv
        LAR     AR1, dspx               ; go on from the right depth
chkar:  LDPK    dv
)";

std::string driver_tail() {
    std::string s;
    // AR1 is absent because chkar1 has already compared it with dspx. The expected values repeat
    // those of setr, 0A5A0h plus the register number, so both places must change together; a
    // damaged AR3 prints '!3'.
    for (int r : {0, 2, 3, 4, 5, 6, 7}) {
        std::string n = std::to_string(r);
        s += "        LDPK    dv\n        ZALS    dar" + n + "\n        XORK    0A5A" + n +
             "h\n        BZ      chk" + n + "\n        LACK    '!'\n        CALL    pch\n        LACK    '" + n +
             "'\n        CALL    pch\n        CALL    pnl\nchk" + n + ":\n";
    }
    // Rebuilds ACC from the copy chk saved on entry. ADDS adds the low half without sign
    // extension, so a low half of 8000h or more does not disturb the high half.
    s += "        LDPK    dv\n        ZALH    dacch\n        ADDS    daccl\n        RET\n";
    return s;
}

struct Group {
    std::string name;
    // Becomes the .ref line of the driver, so every routine that a row calls has to be listed
    // here.
    std::vector<std::string> refs;
    // The order fixes the row numbers, the order of the calls and the order of the expected lines.
    std::vector<Row> rows;
};

// Goes through the rows three times: for the numbered list at the top, for the driver code and for
// the expected output. The three passes must keep the same order, or the output would be compared
// with the wrong rows. Only the version text differs between the files of one group.
std::string case_text(const Group& g, const std::string& ver) {
    std::ostringstream o;
    o << "=== # Generated by rtsgen: the " << g.name << " routines on version " << ver << ".\n";
    o << "=== # Expected lines worked out from C semantics by the generator.\n";
    int n = 0;
    // A row comment has to stay on one line: a newline in it would end the '# ' line here and the
    // '* ' comment line in the assembly below.
    for (auto& r : g.rows) o << "=== # " << ++n << ": " << r.comment << "\n";
    o << "=== copy rts" << ver << ".lib\n";
    o << "=== file drv.asm\n" << kDriverHead << driver_tail();
    o << "        .ref    ";
    for (size_t i = 0; i < g.refs.size(); ++i) o << (i ? ", " : "") << g.refs[i];
    o << "\n_main:\n";
    // Counting restarts so that the number beside the code equals the one in the list at the top.
    n = 0;
    for (auto& r : g.rows) o << "* " << ++n << ": " << r.comment << "\n" << r.code;
    // _main ends with zero in ACC as its return value.
    o << "        ZAC\n        RET\n";
    // dvars gets a range of its own, 0x80 words starting on a page boundary right after DATA, so
    // all driver variables share one page and a single LDPK dv reaches them.
    o << "=== file link.cmd\n-c\n-o drv.out\ndrv.obj\nrts" << ver << ".lib\n"
      << "MEMORY\n{\n   PAGE 0 : PROG : origin = 0x1000, length = 0x8000\n"
      << "   PAGE 1 : DATA : origin = 0x0800, length = 0x2000\n"
      << "   PAGE 1 : DRV  : origin = 0x2800, length = 0x0080\n}\n"
      << "SECTIONS\n{\n   .text   : > PROG PAGE 0\n   .cinit  : > PROG PAGE 0\n"
      << "   .data   : > DATA PAGE 1\n   .bss    : > DATA PAGE 1\n   .stack  : > DATA PAGE 1\n"
      << "   .sysmem : > DATA PAGE 1\n   dvars   : > DRV  PAGE 1\n}\n";
    // The -v option names the same version as the library copied above and linked in link.cmd.
    o << "=== run kvasm -q -v" << ver << " drv.asm drv.obj\n";
    o << "=== run kvbind -q link.cmd\n";
    o << "=== run vrxsim drv.out\n=== stdout\n";
    for (auto& r : g.rows) o << r.expect << "\n";
    return o.str();
}

// ---------------------------------------------------------------- groups

Group int16_group() {
    Group g{"16-bit division", {"I$$DIV", "I$$MOD", "I$$UDIV", "I$$UMOD"}, {}};
    const std::vector<std::pair<int16_t, int16_t>> pairs = {
        {100, 7},     {-100, 7},     {100, -7},     {-100, -7},   {7, 100},        {0, 5},
        {32767, 1},   {-32768, -1},  {-32768, 1},   {-32768, 2},  {-32768, 32767}, {32767, -32768},
        {-1, -32768}, {5, 0},        {-5, 0},       {0, 0},       {12345, 123},    {-12345, -123},
        {-7, 2},      {-1, 1},       {30000, -300}, {-3, 32767}};
    // Each pair serves both signed and unsigned routines, with the same 16 bits read in two ways.
    // For -100 and 7 the signed result is -14 remainder -2, while the unsigned one is 65436 / 7 =
    // 9348 remainder 0.
    for (auto [a, b] : pairs) {
        // Division by zero expects quotient 0 and the dividend as remainder. -32768 / -1 is set by
        // hand because the host's wider int would give +32768, which prints as 00008000 instead of
        // the wrapped FFFF8000.
        int q = b == 0 ? 0 : (a == -32768 && b == -1) ? -32768 : a / b;
        int r = b == 0 ? a : (a == -32768 && b == -1) ? 0 : a % b;
        uint16_t ua = static_cast<uint16_t>(a), ub = static_cast<uint16_t>(b);
        unsigned uq = ub == 0 ? 0 : ua / ub;
        unsigned ur = ub == 0 ? ua : ua % ub;
        // The divisor is pushed as one word before the dividend is loaded, as both pass through
        // ACC. start(0) means the routine must remove the divisor itself. Inside the lambda r is
        // the routine's name and hides the remainder r.
        auto row = [&](const char* r, uint32_t expect, const char* op) {
            std::ostringstream c;
            c << r << ": " << a << " " << op << " " << b << " (" << ua << " " << op << " " << ub << " unsigned)";
            g.rows.push_back({c.str(), start(0) + "        LALK    " + asm_hex(ub) + "\n        SACL    *+\n" +
                                           load16(ua) + call(r) + kPrintAcc,
                              hex8(expect)});
        };
        // The whole ACC is compared, so signed results are sign-extended (-14 is FFFFFFF2) and
        // unsigned ones have a zero high half.
        row("I$$DIV", static_cast<uint32_t>(static_cast<int32_t>(q)), "/");
        row("I$$MOD", static_cast<uint32_t>(static_cast<int32_t>(r)), "%");
        row("I$$UDIV", uq, "/");
        row("I$$UMOD", ur, "%");
    }
    return g;
}

Group long_group() {
    Group g{"32-bit multiply and division",
            {"L$$MPY", "L$$DIVS", "L$$DIVU", "L$$MODS", "L$$MODU"}, {}};
    const int32_t mn = INT32_MIN, mx = INT32_MAX;
    const std::vector<std::pair<int32_t, int32_t>> pairs = {
        {100, 7},        {-100, 7},          {100, -7},          {-100, -7},         {7, 100},
        {0, 5},          {mn, -1},           {mn, 1},            {mn, mn},           {mx, mn},
        {-1, mn},        {5, 0},             {-5, 0},            {mx, 2},            {-1, -1},
        {-1, 1},         {65536, 65536},     {0xFFFF, 0xFFFF},   {-70000, 3},        {123456, -654},
        {1000000000, 3}, {-1000000000, 65536}, {123456789, -12345}, {static_cast<int32_t>(0xDEADBEEF), 0x1234},
        {mn, static_cast<int32_t>(0xFFFFFFFF)}, {7, static_cast<int32_t>(0x80000001)},
        {static_cast<int32_t>(0x12345678), static_cast<int32_t>(0x9ABCDEF0)}, {46341, 46341},
        {static_cast<int32_t>(0xFFFFFFFE), static_cast<int32_t>(0xC0000000)}, {mx, mx}};
    for (auto [a, b] : pairs) {
        uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
        // The most negative value divided by -1 does not fit in 32 bits, so the expected quotient
        // wraps to that same value with remainder 0. A zero divisor gives quotient 0 and the
        // dividend as remainder.
        int64_t qa = b == 0 ? 0 : (a == mn && b == -1) ? mn : static_cast<int64_t>(a) / b;
        int64_t ra = b == 0 ? a : (a == mn && b == -1) ? 0 : static_cast<int64_t>(a) % b;
        uint32_t uq = ub == 0 ? 0 : ua / ub, ur = ub == 0 ? ua : ua % ub;
        std::ostringstream d;
        d << a << " and " << b << " (" << ua << ", " << ub << " unsigned)";
        // The operand is pushed low word first, then its low word is stored once more and MAR
        // steps back over it. That leaves a copy just above the top of the stack which does not
        // count in the depth. The unsigned product keeps the low 32 bits, the same for signed
        // operands: 46341 squared expects 80001219.
        g.rows.push_back({"L$$MPY " + d.str(),
                          start(0) + load32(ub) + "        SACL    *+\n        SACH    *+\n        SACL    *+\n"
                                     "        MAR     *-\n" + load32(ua) + call("L$$MPY") + kPrintAcc,
                          hex8(ua * ub)});
        // The divisor goes on the stack low word first and the dividend stays in ACC; the routine
        // has to pop both words, as start(0) expects the entry depth back.
        auto row = [&](const char* r, uint32_t expect) {
            g.rows.push_back({std::string(r) + " " + d.str(),
                              start(0) + load32(ub) + "        SACL    *+\n        SACH    *+\n" + load32(ua) +
                                  call(r) + kPrintAcc,
                              hex8(expect)});
        };
        row("L$$DIVS", static_cast<uint32_t>(qa));
        row("L$$MODS", static_cast<uint32_t>(ra));
        row("L$$DIVU", uq);
        row("L$$MODU", ur);
    }
    return g;
}

Group shift_group() {
    Group g{"32-bit shift", {"L$$SL", "L$$SRS", "L$$SRU"}, {}};
    const std::vector<uint32_t> values = {0x80000001u, 0x12345678u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0xC0000000u};
    // Chosen around the word size and the full width: 16 moves a whole word, 31 is the last count
    // that keeps a bit, and 32 and above shift everything out.
    const std::vector<uint16_t> counts = {0, 1, 4, 15, 16, 17, 31, 32, 33, 100, 0xFFFF};
    for (uint32_t v : values)
        for (uint16_t c : counts) {
            // A C++ shift by 32 or more is undefined, so those counts are handled apart and expect
            // zero.
            uint32_t sl = c >= 32 ? 0 : v << c;
            uint32_t sru = c >= 32 ? 0 : v >> c;
            int32_t sv = static_cast<int32_t>(v);
            // From 32 on only copies of the sign remain. Shifting 0x80000001 by 4 gives F8000000
            // here, against 08000000 for the unsigned shift.
            uint32_t srs = static_cast<uint32_t>(c >= 32 ? (sv < 0 ? -1 : 0) : sv >> c);
            std::string d = hex8(v) + " by " + std::to_string(c);
            // The value is pushed low word first, and the count is written to the word just above
            // it without staying pushed, since MAR steps back over it.
            g.rows.push_back({"L$$SL " + d,
                              start(0) + load32(v) + "        SACL    *+\n        SACH    *+\n        LALK    " +
                                  asm_hex(c) + "\n        SACL    *+\n        MAR     *-\n" + call("L$$SL") +
                                  kPrintAcc,
                              hex8(sl)});
            // The right shifts take the value with its high word pushed first, the reverse of
            // L$$SL, and the count in ACC under a junk high half. The sixth character of the name
            // tells which expected value applies.
            for (const char* r : {"L$$SRS", "L$$SRU"})
                g.rows.push_back({std::string(r) + " " + d,
                                  start(0) + load32(v) + "        SACH    *+\n        SACL    *+\n" +
                                      load16(c) + call(r) + kPrintAcc,
                                  hex8(r[5] == 'S' ? srs : sru)});
        }
    return g;
}

// Reproducible operands: finite floats of moderate exponent.
std::vector<uint32_t> random_floats(uint32_t seed, int n, int emin, int emax) {
    std::vector<uint32_t> out;
    uint32_t x = seed;
    for (int i = 0; i < n; ++i) {
        // A linear congruential step modulo 2^32, so a given seed yields the same operands, and
        // the same case files, on every run.
        x = x * 1664525u + 1013904223u;
        // Keeps a random sign and the 23 fraction bits; the exponent field is cleared to be filled
        // from the next step.
        uint32_t m = x & 0x807FFFFFu;
        x = x * 1664525u + 1013904223u;
        // Limits are biased exponents, both included: 127 stands for values from 1 up to 2.
        // Staying within 1 to 254 avoids denormals, infinities and NaNs. The low 8 bits of x are
        // dropped because they repeat with short periods in such a generator.
        uint32_t e = static_cast<uint32_t>(emin + static_cast<int>((x >> 8) % static_cast<uint32_t>(emax - emin + 1)));
        out.push_back(m | (e << 23));
    }
    return out;
}

// Operands are kept as bit patterns rather than floats, so the host cannot alter a NaN's payload
// or a denormal on the way into the case file.
const uint32_t P0 = 0x00000000u, N0 = 0x80000000u, ONE = 0x3F800000u, MONE = 0xBF800000u, INF = 0x7F800000u,
               NINF = 0xFF800000u, QNAN = 0x7FC00000u, SIGNAN = 0x7F800001u, MAXF = 0x7F7FFFFFu,
               MINF = 0x00800000u, DEN = 0x00400000u, NDEN = 0x80000001u;

uint32_t fb(float f) { return bits_of(f); }

Group farith_group() {
    Group g{"float arithmetic", {"F$$ADD", "F$$SUB", "F$$MUL", "F$$DIV"}, {}};
    // Every pair is run through all four operations, so a pair picked for one of them, such as a
    // tie in the addition, also tests the other three.
    std::vector<std::pair<uint32_t, uint32_t>> pairs = {
        {ONE, ONE},
        {ONE, 0x33800000u},            // 1 + 2^-24: a tie, stays 1
        {0x3F800001u, 0x33800000u},    // odd last place: the tie rounds up
        {ONE, 0x33800001u},            // just above the tie
        {0x4B800000u, fb(3.0f)},       // 2^24 + 3: a tie to 2^24 + 4
        {0x4B800000u, ONE},            // 2^24 + 1: a tie to 2^24
        {fb(3.0f), fb(5.5f)},
        {fb(0.1f), fb(0.2f)},
        {fb(1e10f), fb(-1e-10f)},
        {0x3F800001u, MONE},           // cancellation
        {fb(1.5f), fb(-1.5f)},         // x - x = +0
        {N0, N0},
        {P0, N0},
        {N0, fb(2.5f)},
        {DEN, ONE},                    // a denormal counts as zero
        {NDEN, N0},
        {INF, NINF},
        {INF, INF},
        {INF, fb(-7.0f)},
        {QNAN, ONE},
        {ONE, SIGNAN},
        {MAXF, MAXF},                  // overflow to infinity
        {0xFF7FFFFFu, MAXF},
        {0x00C00000u, 0x80800000u},    // 1.5 MIN - MIN: too small, flushed
        {MINF, MINF},
        {MINF, fb(0.5f)},
        {fb(1.0f / 3.0f), fb(3.0f)},
        {0x3F800800u, 0x3F800800u},    // (1 + 2^-12)^2: a product tie
        {fb(10.0f), fb(4.0f)},
        {fb(1.0f), fb(7.0f)},
        {fb(-2.0f), P0},
        {P0, P0},
        {P0, INF},
        {MAXF, 0x00800001u},
        {MINF, MAXF},
        {0x1F800000u, 0x1F800000u},    // 2^-64 squared: flushed
        {0x5F800000u, 0x5F800000u},    // 2^64 squared: infinity
    };
    // Biased exponents 100 to 154 mean magnitudes from 2^-27 to just under 2^28, so neither
    // products nor quotients leave the normal range. The 24 values are used in twos and give 12
    // pairs.
    auto rnd = random_floats(12345u, 24, 100, 154);
    for (size_t i = 0; i + 1 < rnd.size(); i += 2) pairs.push_back({rnd[i], rnd[i + 1]});
    // Close exponents and random signs: cancellations with sticky bits.
    auto close = random_floats(4242u, 16, 126, 129);
    // Exponents 126 to 129 keep the magnitudes between 0.5 and 8, at most three binary places
    // apart.
    for (size_t i = 0; i + 1 < close.size(); i += 2) pairs.push_back({close[i], close[i + 1]});
    // Covers the whole normal range, so products and quotients may overflow or underflow, and sums
    // may leave the larger operand unchanged.
    auto wide = random_floats(777u, 8, 1, 254);
    for (size_t i = 0; i + 1 < wide.size(); i += 2) pairs.push_back({wide[i], wide[i + 1]});
    for (auto [a, b] : pairs) {
        struct Op {
            const char* r;
            const char* sym;
            uint32_t (*f)(uint32_t, uint32_t);
        };
        // b is pushed first and a ends on top, an order that matters for subtraction and division.
        // Four words go in and the two-word result comes back on the stack, hence start(2) and a
        // popped print.
        for (Op op : {Op{"F$$ADD", "+", fadd}, Op{"F$$SUB", "-", fsub}, Op{"F$$MUL", "*", fmul},
                      Op{"F$$DIV", "/", fdiv}})
            g.rows.push_back({std::string(op.r) + " " + fdesc(a) + " " + op.sym + " " + fdesc(b),
                              start(2) + push_lo_hi(b) + push_lo_hi(a) + call(op.r) + kPrintPop,
                              hex8(op.f(a, b))});
    }
    return g;
}

Group fcmp_group() {
    Group g{"float compare", {"F$$EQ", "F$$NE", "F$$LT", "F$$LE", "F$$GT", "F$$GE", "F$$COMPARE"}, {}};
    const std::vector<std::pair<uint32_t, uint32_t>> pairs = {
        {ONE, fb(2.0f)},  {fb(2.0f), ONE}, {ONE, ONE},        {N0, P0},         {QNAN, ONE},
        {ONE, QNAN},      {QNAN, QNAN},    {SIGNAN, SIGNAN},      {fb(-1.0f), fb(-2.0f)}, {fb(-2.0f), fb(-1.0f)},
        {INF, MAXF},      {NINF, 0xFF7FFFFFu}, {DEN, P0},     {NDEN, DEN},      {MAXF, 0xFF7FFFFFu},
        {0xFF7FFFFFu, MAXF}, {ONE, MONE},  {ONE, 0x3F800001u}, {fb(-1e-30f), fb(1e-30f)}, {INF, INF},
        {0x40000000u, 0x3FFFFFFFu}, {0xC0000000u, 0xBFFFFFFFu}, {MINF, P0}, {0x80800000u, N0}};
    for (auto [a, b] : pairs) {
        // Both operands go through flush before any comparison, so all seven expected values rest
        // on the same pair of numbers.
        float fa = flush(a), fbv = flush(b);
        bool un = std::isnan(fa) || std::isnan(fbv);
        // F$$COMPARE has four outcomes: -1, 0, 1, and 2 when either operand is a NaN. The -1 is
        // printed as FFFFFFFF.
        int cmp = un ? 2 : fa < fbv ? -1 : fa > fbv ? 1 : 0;
        struct Op {
            const char* r;
            const char* sym;
            uint32_t v;
        };
        // The host's own comparisons supply the 0 or 1, including the NaN rules: != is true and
        // the other five are false, even for a NaN against itself. The result is in ACC and all
        // four operand words must be gone.
        for (Op op : {Op{"F$$EQ", "==", fa == fbv}, Op{"F$$NE", "!=", fa != fbv}, Op{"F$$LT", "<", fa < fbv},
                      Op{"F$$LE", "<=", fa <= fbv}, Op{"F$$GT", ">", fa > fbv}, Op{"F$$GE", ">=", fa >= fbv},
                      Op{"F$$COMPARE", "<=>", static_cast<uint32_t>(cmp)}})
            g.rows.push_back({std::string(op.r) + " " + fdesc(a) + " " + op.sym + " " + fdesc(b),
                              start(0) + push_lo_hi(b) + push_lo_hi(a) + call(op.r) + kPrintAcc, hex8(op.v)});
    }
    return g;
}

Group fconv_group() {
    Group g{"float conversion",
            {"F$$ITOF", "F$$UTOF", "F$$LTOF", "F$$ULTOF", "F$$FTOI", "F$$FTOU", "F$$FTOL"}, {}};
    // The operand arrives in ACC under a junk high half, and the result is left on the stack as
    // two words.
    for (int v : {0, 1, -1, 32767, -32768, 12345, -300}) {
        g.rows.push_back({"F$$ITOF " + std::to_string(v), start(2) + load16(static_cast<uint16_t>(v)) + call("F$$ITOF") + kPrintPop,
                          hex8(round_single(v))});
    }
    for (unsigned v : {0u, 1u, 65535u, 40000u, 32768u}) {
        g.rows.push_back({"F$$UTOF " + std::to_string(v), start(2) + load16(v) + call("F$$UTOF") + kPrintPop,
                          hex8(round_single(v))});
    }
    // 16777217 lies halfway between the floats 16777216 and 16777218, and 16777219 halfway between
    // 16777218 and 16777220, so both directions of ties-to-even are covered. A double holds any
    // 32-bit integer exactly, so the cast adds no rounding of its own.
    for (int32_t v : {0, 1, -1, INT32_MAX, INT32_MIN, 16777217, 16777219, -16777217, 33554435, 70000, -123456789}) {
        g.rows.push_back({"F$$LTOF " + std::to_string(v),
                          start(2) + load32(static_cast<uint32_t>(v)) + call("F$$LTOF") + kPrintPop,
                          hex8(round_single(static_cast<double>(v)))});
    }
    // Floats are 256 apart in this range. 0x80000080 and 0x80000180 are ties, 0xFFFFFF80 is a tie
    // between 0xFFFFFF00 and 2^32, and 0xFFFFFF7F lies just below that one.
    for (uint32_t v : {0u, 0xFFFFFFFFu, 0x80000001u, 0xFFFFFF7Fu, 0xFFFFFF80u, 0x80000080u, 0x80000180u, 12345678u}) {
        g.rows.push_back({"F$$ULTOF " + std::to_string(v), start(2) + load32(v) + call("F$$ULTOF") + kPrintPop,
                          hex8(round_single(static_cast<double>(v)))});
    }
    const std::vector<uint32_t> fl = {P0,          N0,          ONE,         MONE,        fb(1.5f),    fb(-1.5f),
                                      fb(0.9999f), fb(-0.9999f), 0x4F000000u, fb(3e9f),    fb(-3e9f),   0x4F800000u,
                                      0x53800000u, fb(1e20f),   fb(65537.75f), fb(40000.0f), fb(-40000.0f),
                                      fb(16777215.0f), fb(-2147483648.0f), fb(-32768.5f), QNAN, INF, NINF, DEN,
                                      fb(123.456f), fb(8388608.5f)};
    for (uint32_t a : fl) {
        uint32_t l = ftol(a);
        // The 16-bit results are the low half of the 32-bit conversion, not a clamp to the int
        // range. 40000 is 9C40h, so F$$FTOI expects FFFF9C40 and F$$FTOU 00009C40.
        uint32_t i = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(l & 0xFFFF)));
        uint32_t u = l & 0xFFFF;
        for (auto [r, v] : {std::pair<const char*, uint32_t>{"F$$FTOI", i}, {"F$$FTOU", u}, {"F$$FTOL", l}})
            g.rows.push_back({std::string(r) + " " + fdesc(a), start(0) + push_lo_hi(a) + call(r) + kPrintAcc,
                              hex8(v)});
    }
    return g;
}

Group fmisc_group() {
    Group g{"float sign, zero test, increment", {"F$$NEG", "F$$ZERO", "F$$INCR", "F$$DECR"}, {}};
    const std::vector<uint32_t> fl = {P0,        N0,   ONE,  MONE,        fb(1.5f),    QNAN, INF,
                                      NINF,      DEN,  NDEN, 0x4B800000u, MAXF,        fb(-0.5f),
                                      fb(0.5f),  fb(1e-10f), 0x4B7FFFFFu, fb(-1e30f)};
    for (uint32_t a : fl) {
        // The expected value flips the sign bit and nothing else, so NaNs keep their payload,
        // denormals are not flushed and +0 becomes -0.
        g.rows.push_back({"F$$NEG " + fdesc(a), start(2) + push_lo_hi(a) + call("F$$NEG") + kPrintPop,
                          hex8(a ^ 0x80000000u)});
        // Expects 1 for a nonzero operand and 0 for a zero of either sign. A NaN compares unequal
        // to zero and so expects 1.
        g.rows.push_back({"F$$ZERO " + fdesc(a), start(0) + push_lo_hi(a) + call("F$$ZERO") + kPrintAcc,
                          hex8(flush(a) == 0.0f ? 0 : 1)});
        // These routines return the new value in ACC and leave the operand on the stack, so
        // start(2) accounts for the operand, not for a result. ACC is printed first because pop32
        // overwrites it; the row therefore expects two lines.
        for (auto [r, one] : {std::pair<const char*, uint32_t>{"F$$INCR", ONE}, {"F$$DECR", MONE}})
            g.rows.push_back({std::string(r) + " " + fdesc(a) + " (then the operand, unchanged)",
                              start(2) + push_lo_hi(a) + call(r) + kPrintAcc + kPrintPop,
                              hex8(fadd(a, one)) + "\n" + hex8(a)});
    }
    return g;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rtsgen OUTDIR\n");
        return 2;
    }
    // Set before any group is built, because the expected values come from host floating-point
    // arithmetic, which follows the current rounding mode.
    std::fesetround(FE_TONEAREST);
    namespace fs = std::filesystem;
    fs::path dir = argv[1];
    std::error_code ec;
    // ec is not looked at here; a directory that could not be made shows up below as a file that
    // cannot be written.
    fs::create_directories(dir, ec);
    // The first member is the start of the file name and the second builds the group, so a new
    // group of routines needs an entry here to be written at all.
    const std::vector<std::pair<std::string, std::function<Group()>>> groups = {
        {"idiv", int16_group}, {"ldiv", long_group},  {"lshift", shift_group}, {"farith", farith_group},
        {"fcmp", fcmp_group},  {"fconv", fconv_group}, {"fmisc", fmisc_group}};
    for (auto& [name, make] : groups) {
        // Built once and used for all three versions, which therefore share the same rows and
        // expected values.
        Group g = make();
        for (const char* ver : {"45", "4xx", "70"}) {
            fs::path p = dir / (name + "_" + ver + ".case");
            std::string text = case_text(g, ver);
            // Keep the file (and its time stamp) when nothing changed.
            std::ifstream in(p, std::ios::binary);
            std::stringstream old;
            old << in.rdbuf();
            // A file that does not exist leaves in false and is written. Both streams are binary,
            // so the comparison is byte for byte.
            if (in && old.str() == text) continue;
            std::ofstream out(p, std::ios::binary | std::ios::trunc);
            out << text;
            // Closing flushes the buffer, so the test after it also catches a write that fails at
            // the very end, as on a full disk.
            out.close();
            if (!out) {
                std::fprintf(stderr, "rtsgen: cannot write %s\n", p.string().c_str());
                // Stops at the first failure; case files written before it stay in place.
                return 1;
            }
        }
    }
    return 0;
}
