// coeffs.cpp: derives the polynomial coefficients of the <math.h> members
// (rts/libc/math/*.c) on the host.  Each kernel approximates a function F(z)
// on [a, b] by a polynomial P(z) of degree n whose weighted error
// W(z) * (F(z) - P(z)) is minimax; the Remez exchange runs in long double
// on a dense grid.  The coefficients are then rounded to single (the
// target's float and double) and printed with nine digits, a text that
// converts to the same single whether read directly or through double.
// The last column is the weighted error of the rounded polynomial, i.e.
// the relative error the approximation adds to the function's result.
//
//     g++ -O2 -o coeffs coeffs.cpp && ./coeffs
//
// It also prints the tables of pow.c (log2 of 1 + j/32 split into a short
// high part and a low part) and of the argument reduction of the
// trigonometric functions (the bits of 2/pi).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

typedef long double LD;
typedef std::function<LD(LD)> Fn;

static const LD kPi = 3.141592653589793238462643383279502884L;

// Solves a (m x m) system in place by elimination with partial pivoting.
static std::vector<LD> solve(std::vector<std::vector<LD>> a, std::vector<LD> rhs) {
    size_t m = rhs.size();
    for (size_t c = 0; c < m; ++c) {
        size_t p = c;
        for (size_t r = c + 1; r < m; ++r)
            if (fabsl(a[r][c]) > fabsl(a[p][c])) p = r;
        std::swap(a[c], a[p]);
        std::swap(rhs[c], rhs[p]);
        for (size_t r = c + 1; r < m; ++r) {
            LD f = a[r][c] / a[c][c];
            for (size_t k = c; k < m; ++k) a[r][k] -= f * a[c][k];
            rhs[r] -= f * rhs[c];
        }
    }
    std::vector<LD> x(m);
    for (size_t c = m; c-- > 0;) {
        LD s = rhs[c];
        for (size_t k = c + 1; k < m; ++k) s -= a[c][k] * x[k];
        x[c] = s / a[c][c];
    }
    return x;
}

static LD horner(const std::vector<LD>& c, LD z) {
    LD s = 0;
    for (size_t i = c.size(); i-- > 0;) s = s * z + c[i];
    return s;
}

// Minimax polynomial of degree n for F on [a, b] under the weight W.
static std::vector<LD> remez(const Fn& F, const Fn& W, LD a, LD b, int n) {
    const int grid = 40000;
    std::vector<LD> xs(grid + 1);
    for (int i = 0; i <= grid; ++i)
        xs[i] = (a + b) / 2 - (b - a) / 2 * cosl(kPi * i / grid);
    std::vector<LD> fx(grid + 1), wx(grid + 1);
    for (int i = 0; i <= grid; ++i) {
        fx[i] = F(xs[i]);
        wx[i] = W(xs[i]);
    }
    int m = n + 2;
    std::vector<int> ref(m);
    for (int i = 0; i < m; ++i) ref[i] = static_cast<int>(lroundl(grid * (LD)i / (m - 1)));
    std::vector<LD> c;
    for (int iter = 0; iter < 60; ++iter) {
        std::vector<std::vector<LD>> A(m, std::vector<LD>(m));
        std::vector<LD> rhs(m);
        for (int i = 0; i < m; ++i) {
            LD x = xs[ref[i]], p = 1;
            for (int j = 0; j <= n; ++j) {
                A[i][j] = p;
                p *= x;
            }
            A[i][n + 1] = (i % 2 ? -1 : 1) / wx[ref[i]];
            rhs[i] = fx[ref[i]];
        }
        std::vector<LD> sol = solve(A, rhs);
        c.assign(sol.begin(), sol.begin() + n + 1);
        // The extrema of the error, one per run of equal sign.
        std::vector<int> ext;
        std::vector<LD> ev(grid + 1);
        for (int i = 0; i <= grid; ++i) ev[i] = wx[i] * (fx[i] - horner(c, xs[i]));
        int best = 0;
        for (int i = 1; i <= grid + 1; ++i) {
            if (i == grid + 1 || (ev[i] >= 0) != (ev[best] >= 0)) {
                ext.push_back(best);
                best = i;
            } else if (fabsl(ev[i]) > fabsl(ev[best])) {
                best = i;
            }
        }
        while ((int)ext.size() > m) {
            // Drop the smallest extremum; merge neighbours of one sign.
            size_t k = 0;
            for (size_t i = 1; i < ext.size(); ++i)
                if (fabsl(ev[ext[i]]) < fabsl(ev[ext[k]])) k = i;
            ext.erase(ext.begin() + k);
            for (size_t i = 1; i < ext.size();) {
                if ((ev[ext[i]] >= 0) == (ev[ext[i - 1]] >= 0)) {
                    if (fabsl(ev[ext[i]]) > fabsl(ev[ext[i - 1]])) ext[i - 1] = ext[i];
                    ext.erase(ext.begin() + i);
                } else {
                    ++i;
                }
            }
        }
        if ((int)ext.size() < m) break;  // degenerate: keep what we have
        LD lo = 1e30L, hi = 0;
        for (int i : ext) {
            lo = fminl(lo, fabsl(ev[i]));
            hi = fmaxl(hi, fabsl(ev[i]));
        }
        ref = ext;
        if (hi / lo - 1 < 1e-9L) break;
    }
    return c;
}

// Weighted error of the polynomial with coefficients rounded to single.
static LD rounded_error(const Fn& F, const Fn& W, LD a, LD b, const std::vector<LD>& c) {
    std::vector<LD> r(c.size());
    for (size_t i = 0; i < c.size(); ++i) r[i] = (float)c[i];
    LD worst = 0;
    for (int i = 0; i <= 200000; ++i) {
        LD x = a + (b - a) * i / 200000;
        worst = fmaxl(worst, fabsl(W(x) * (F(x) - horner(r, x))));
    }
    return worst;
}

// The shortest text of nine significant digits that reads back as f both
// directly and through double (the compiler reads constants through
// double).
static void print_float(const char* name, float f) {
    char buf[64];
    for (int d = 9; d <= 12; ++d) {
        snprintf(buf, sizeof buf, "%.*e", d - 1, (double)f);
        if (strtof(buf, nullptr) == f && (float)strtod(buf, nullptr) == f) break;
    }
    printf("    %s = %s\n", name, buf);
}

static void fit(const char* name, const Fn& F, const Fn& W, LD a, LD b, int n) {
    std::vector<LD> c = remez(F, W, a, b, n);
    LD e = rounded_error(F, W, a, b, c);
    printf("%s: degree %d on [%.6Lg, %.6Lg], error %.3Lg (2^%.2Lf)\n", name, n, a, b, e,
           log2l(e));
    for (size_t i = 0; i < c.size(); ++i) {
        char nm[16];
        snprintf(nm, sizeof nm, "c%zu", i);
        print_float(nm, (float)c[i]);
    }
}

// Series of f(z) for small z: sum of t[i] z^i.
static LD series(const std::vector<LD>& t, LD z) { return horner(t, z); }

int main() {
    const LD small = 1e-6L;
    // sin r = r + r z S(z), z = r^2, |r| <= pi/4.
    fit("sin S(z)",
        [&](LD z) {
            if (z < small) return series({-1.0L / 6, 1.0L / 120, -1.0L / 5040}, z);
            LD r = sqrtl(z);
            return (sinl(r) - r) / (r * z);
        },
        [](LD z) { LD r = sqrtl(z); return z < 1e-30L ? z : r * z / sinl(r); }, 1e-12L,
        kPi * kPi / 16, 3);
    // cos r = 1 - z/2 + z^2 C(z).
    fit("cos C(z)",
        [&](LD z) {
            if (z < small) return series({1.0L / 24, -1.0L / 720, 1.0L / 40320}, z);
            LD r = sqrtl(z);
            return (cosl(r) - 1 + z / 2) / (z * z);
        },
        [](LD z) { return z * z / cosl(sqrtl(z)); }, 1e-12L, kPi * kPi / 16, 3);
    // tan r = r + r z T(z).
    for (int n = 6; n <= 9; ++n)
        fit("tan T(z)",
            [&](LD z) {
                if (z < small) return series({1.0L / 3, 2.0L / 15, 17.0L / 315}, z);
                LD r = sqrtl(z);
                return (tanl(r) - r) / (r * z);
            },
            [](LD z) { LD r = sqrtl(z); return z < 1e-30L ? z : r * z / tanl(r); }, 1e-12L,
            kPi * kPi / 16, n);
    // asin s = s + s z A(z), z = s^2 <= 1/4.
    for (int n = 4; n <= 6; ++n)
        fit("asin A(z)",
            [&](LD z) {
                if (z < small) return series({1.0L / 6, 3.0L / 40, 15.0L / 336}, z);
                LD r = sqrtl(z);
                return (asinl(r) - r) / (r * z);
            },
            [](LD z) { LD r = sqrtl(z); return z < 1e-30L ? z : r * z / asinl(r); }, 1e-12L, 0.25L,
            n);
    // atan t = t + t z B(z), |t| <= 7/16.
    for (int n = 4; n <= 6; ++n)
        fit("atan B(z)",
            [&](LD z) {
                if (z < small) return series({-1.0L / 3, 1.0L / 5, -1.0L / 7}, z);
                LD r = sqrtl(z);
                return (atanl(r) - r) / (r * z);
            },
            [](LD z) { LD r = sqrtl(z); return z < 1e-30L ? z : r * z / atanl(r); }, 1e-12L,
            49.0L / 256, n);
    // sinh x = x + x z H(z), |x| <= 1.
    fit("sinh H(z)",
        [&](LD z) {
            if (z < small) return series({1.0L / 6, 1.0L / 120, 1.0L / 5040}, z);
            LD r = sqrtl(z);
            return (sinhl(r) - r) / (r * z);
        },
        [](LD z) { LD r = sqrtl(z); return z < 1e-30L ? z : r * z / sinhl(r); }, 1e-12L, 1, 4);
    // cosh x = 1 + z K(z), |x| <= 1.
    fit("cosh K(z)",
        [&](LD z) {
            if (z < small) return series({0.5L, 1.0L / 24, 1.0L / 720}, z);
            return (coshl(sqrtl(z)) - 1) / z;
        },
        [](LD z) { return z / coshl(sqrtl(z)); }, 1e-12L, 1, 4);
    // tanh x = x + x z Th(z), |x| <= 0.55.
    for (int n = 5; n <= 7; ++n)
        fit("tanh Th(z)",
            [&](LD z) {
                if (z < small) return series({-1.0L / 3, 2.0L / 15, -17.0L / 315}, z);
                LD r = sqrtl(z);
                return (tanhl(r) - r) / (r * z);
            },
            [](LD z) { LD r = sqrtl(z); return z < 1e-30L ? z : r * z / tanhl(r); }, 1e-12L,
            0.3025L, n);
    // e^r - 1 = r + r^2 E(r), |r| <= ln2/2 (and a little).
    for (int n = 4; n <= 5; ++n)
        fit("expm1 E(r)",
            [&](LD r) {
                if (fabsl(r) < small) return series({0.5L, 1.0L / 6, 1.0L / 24}, r);
                return (expm1l(r) - r) / (r * r);
            },
            [](LD r) { return r * r / expl(r); }, -0.3466L, 0.3466L, n);
    // log(1+f) = f - f^2/2 + s (f^2/2 + z L(z)), s = f/(2+f), z = s^2.
    for (int n = 2; n <= 4; ++n)
        fit("log L(z)",
            [&](LD z) {
                if (z < small) return series({2.0L / 3, 2.0L / 5, 2.0L / 7}, z);
                LD s = sqrtl(z);
                return (2 * atanhl(s) - 2 * s) / (s * z);
            },
            [](LD z) { LD s = sqrtl(z); return z < 1e-30L ? z : s * z / (2 * atanhl(s)); }, 1e-12L,
            0.0295L, n);
    // 2^f = 1 + f Q(f), |f| <= 0.5 (and a little).
    for (int n = 5; n <= 6; ++n)
        fit("exp2 Q(f)",
            [&](LD f) {
                if (fabsl(f) < small) return series({logl(2), logl(2) * logl(2) / 2}, f);
                return (exp2l(f) - 1) / f;
            },
            [](LD f) { return f / exp2l(f); }, -0.502L, 0.502L, n);

    // pow: log2(1 + j/32) = hi + lo, hi a multiple of 2^-15.
    printf("pow table: log2(1 + j/32) as hi (multiple of 2^-15) + lo\n");
    for (int j = 0; j <= 32; ++j) {
        LD v = log2l(1 + j / 32.0L);
        LD hi = roundl(v * 32768) / 32768;
        float lo = (float)(v - hi);
        char b1[64], b2[64];
        snprintf(b1, sizeof b1, "%.9e", (double)(float)hi);
        snprintf(b2, sizeof b2, "%.9e", (double)lo);
        if ((float)strtod(b2, nullptr) != lo || strtof(b2, nullptr) != lo) printf("!! ");
        printf("    %s, %s,\n", b1, b2);
    }
    // 2/pi in hexadecimal (the first 240 bits after the binary point).
    printf("2/pi bits:\n   ");
    {
        // 2/pi by long division of 2 by pi, pi from its digits in base
        // 2^16 worked out with integer arithmetic: pi = 4 atan(1) by
        // Machin's formula, 16 * atan(1/5) - 4 * atan(1/239).
        const int W = 24;  // words of 16 bits after the point
        const int N = W + 4;
        auto atan_inv = [&](unsigned k, std::vector<unsigned>& out) {
            // out = atan(1/k) in fixed point base 2^16 with N words.
            std::vector<unsigned> term(N + 1, 0), sum(N + 1, 0);
            auto divide = [&](std::vector<unsigned>& v, unsigned d) {
                unsigned long long rem = 0;
                for (int i = 0; i <= N; ++i) {
                    unsigned long long cur = (rem << 16) | v[i];
                    v[i] = static_cast<unsigned>(cur / d);
                    rem = cur % d;
                }
            };
            auto add = [&](std::vector<unsigned>& a, const std::vector<unsigned>& b, bool sub) {
                long long carry = 0;
                for (int i = N; i >= 0; --i) {
                    long long s = (long long)a[i] + (sub ? -(long long)b[i] : (long long)b[i]) + carry;
                    carry = 0;
                    while (s < 0) { s += 65536; --carry; }
                    while (s >= 65536) { s -= 65536; ++carry; }
                    a[i] = static_cast<unsigned>(s);
                }
            };
            term[0] = 1;
            divide(term, k);  // 1/k
            std::vector<unsigned> t(term);
            for (unsigned n = 0;; ++n) {
                std::vector<unsigned> q(t);
                divide(q, 2 * n + 1);
                bool zero = true;
                for (unsigned w : q) if (w) zero = false;
                if (zero) break;
                add(sum, q, n % 2);
                divide(t, k);
                divide(t, k);
            }
            out = sum;
        };
        std::vector<unsigned> a5, a239;
        atan_inv(5, a5);
        atan_inv(239, a239);
        // pi = 16 a5 - 4 a239, in base 2^16 with word 0 the integer part.
        std::vector<long long> pi(N + 1);
        for (int i = 0; i <= N; ++i) pi[i] = 16LL * a5[i] - 4LL * a239[i];
        for (int i = N; i > 0; --i) {
            while (pi[i] < 0) { pi[i] += 65536; pi[i - 1] -= 1; }
            pi[i - 1] += pi[i] >> 16;
            pi[i] &= 0xFFFF;
        }
        // 2/pi by binary long division (bits): remainder r, divisor pi.
        auto ge = [&](const std::vector<long long>& x) {
            for (int i = 0; i <= N; ++i)
                if (x[i] != pi[i]) return x[i] > pi[i];
            return true;
        };
        std::vector<long long> r(N + 1, 0);
        r[0] = 2;
        for (int w = 0; w < W - 2; ++w) {
            unsigned word = 0;
            for (int b = 0; b < 16; ++b) {
                // r *= 2
                for (int i = 0; i <= N; ++i) r[i] *= 2;
                for (int i = N; i > 0; --i) { r[i - 1] += r[i] >> 16; r[i] &= 0xFFFF; }
                word <<= 1;
                if (ge(r)) {
                    word |= 1;
                    for (int i = N; i >= 0; --i) {
                        r[i] -= pi[i];
                        if (r[i] < 0 && i > 0) { r[i] += 65536; r[i - 1] -= 1; }
                    }
                }
            }
            printf(" 0x%04X,", word);
            if (w % 8 == 7) printf("\n   ");
        }
        printf("\n");
        printf("(check: 2/pi = %.20Lf)\n", 2 / kPi);
    }
    return 0;
}
