/*
 * Evaluates the $-named math functions through the kv::sf_ routines instead of host floating
 * point. mb_call_float and mb_call_int pick a function by name. The trigonometric, exponential and
 * logarithm functions reduce the argument to a small range, evaluate a polynomial or a quotient of
 * polynomials, and then undo the reduction. Flags gather in the caller's fp_status, where this
 * code itself only sets bits. exp_core serves mb_exp, mb_sinh and mb_cosh, and through mb_exp also
 * mb_pow and mb_tanh.
 */
#include "asm/math_builtins.hpp"

namespace kvasm {

namespace {

using kv::FP_INVALID;
using kv::FP_OVERFLOW;
using kv::FP_UNDERFLOW;

// Constants are converted from their texts on every call.
SoftFloat K(std::string_view text) {
    // The conversion has a status of its own that is dropped, so flags raised by converting a
    // constant never reach the caller.
    SoftFloat r;
    fp_status s = 0;
    kv::sf_from_text(text, r, s);
    return r;
}

// Sends the flags of nested calls to one status. Each call gives a rounded value, so regrouping a
// formula can change its last bits.
struct Ops {
    fp_status& st;
    SoftFloat add(const SoftFloat& a, const SoftFloat& b) {
        SoftFloat r;
        kv::sf_add(a, b, r, st);
        return r;
    }
    SoftFloat sub(const SoftFloat& a, const SoftFloat& b) {
        SoftFloat r;
        kv::sf_sub(a, b, r, st);
        return r;
    }
    SoftFloat mul(const SoftFloat& a, const SoftFloat& b) {
        SoftFloat r;
        kv::sf_mul(a, b, r, st);
        return r;
    }
    SoftFloat div(const SoftFloat& a, const SoftFloat& b) {
        SoftFloat r;
        kv::sf_div(a, b, r, st);
        return r;
    }
    bool gt(const SoftFloat& a, const SoftFloat& b) { return kv::sf_gt(a, b, st) != 0; }
    bool le(const SoftFloat& a, const SoftFloat& b) { return kv::sf_le(a, b, st) != 0; }
};

SoftFloat from_int(std::int32_t v) {
    SoftFloat r;
    kv::sf_from_int(v, r);
    return r;
}

SoftFloat abs_of(const SoftFloat& x) {
    SoftFloat r;
    kv::sf_abs(x, r);
    return r;
}

// The odd-function rule: zero, infinities and NaNs keep their sign.
SoftFloat negate(const SoftFloat& x) {
    if (kv::sf_is_zero(x) || kv::sf_is_infinity(x) || kv::sf_is_nan(x)) return x;
    SoftFloat r;
    kv::sf_neg(x, r);
    return r;
}

bool negative(const SoftFloat& x) { return x.sign != 0; }

std::int32_t round_half(const SoftFloat& v, Ops& o) {
    SoftFloat h = K("0.5");
    return kv::sf_to_int(negative(v) ? o.sub(v, h) : o.add(v, h));
}

SoftFloat ldexp_of(const SoftFloat& x, int n, fp_status& st) {
    SoftFloat r;
    kv::sf_ldexp(x, n, r, st);
    return r;
}

// Steps 2 to 5 of the exponential: R and N, the result being R * 2^(N + add).
SoftFloat exp_core(const SoftFloat& x, int add, fp_status& st) {
    Ops o{st};
    // The constant is 1/ln 2, so n is the nearest whole power of two. For x = 1, n is 1 and g is 1
    // - 0.693147 = 0.306853; R is e^g / 2 = 0.679570, and R * 2^2 with add 1 gives 2.71828.
    std::int32_t n = round_half(o.mul(x, K("1.4426950408889634074")), o);
    SoftFloat xn = from_int(n);
    // ln 2 is split into 0.693359375, whose few bits make its product with n exact, and a small
    // correction. One rounded constant would lose low bits of g when n is large.
    SoftFloat g = o.sub(o.sub(x, o.mul(xn, K("0.693359375"))), o.mul(xn, K("-2.121944400546905827679e-4")));
    SoftFloat z = o.mul(g, g);
    SoftFloat gp = o.mul(o.add(o.mul(o.add(o.mul(K("3.1555192765684646356e-5"), z), K("7.5753180159422776666e-3")), z),
                               K("0.25")),
                         g);
    SoftFloat q = o.add(
        o.mul(o.add(o.mul(o.add(o.mul(K("7.5104028399870046114e-7"), z), K("6.3121894374398503557e-4")), z),
                    K("5.6817302698551221787e-2")),
              z),
        K("0.5"));
    SoftFloat r = o.add(K("0.5"), o.div(gp, o.sub(q, gp)));
    return ldexp_of(r, n + add, st);
}

// Just below 129 * ln 2 = 89.4159863, so an accepted argument keeps e^x under 2^129.
constexpr std::string_view kBigX = "89.41598624";

}  // namespace

SoftFloat mb_trunc(const SoftFloat& x) {
    if (x.exponent < 1) return kv::kSfZero;
    int k = x.exponent / 16;
    SoftFloat r = x;
    if (k < 11)
        for (int i = k; i < 11; ++i) r.mantissa[i] = 0;
    return r;
}

SoftFloat mb_round(const SoftFloat& x, fp_status& st) {
    Ops o{st};
    SoftFloat h = K("0.5");
    return mb_trunc(negative(x) ? o.sub(x, h) : o.add(x, h));
}

SoftFloat mb_floor(const SoftFloat& x, fp_status& st) {
    Ops o{st};
    // Clearing mantissa words moves a value toward zero, so a negative x that truncation changes
    // has one taken off before it is cut. When truncation changes nothing, x itself is the answer.
    SoftFloat t = mb_trunc(x);
    if (t == x) return x;
    return negative(x) ? mb_trunc(o.sub(x, kv::kSfOne)) : t;
}

SoftFloat mb_ceil(const SoftFloat& x, fp_status& st) {
    Ops o{st};
    SoftFloat t = mb_trunc(x);
    if (t == x) return x;
    return negative(x) ? t : mb_trunc(o.add(x, kv::kSfOne));
}

std::int32_t mb_int(const SoftFloat& x) {
    if (kv::sf_is_zero(x)) return 1;
    if (x.exponent < 1) return 0;
    int k = x.exponent / 16;
    if (k >= 11) return 1;
    for (int i = k; i < 11; ++i)
        if (x.mantissa[i]) return 0;
    return 1;
}

std::int32_t mb_sgn(const SoftFloat& x) {
    if (negative(x)) return -1;
    return kv::sf_is_zero(x) ? 0 : 1;
}

std::int32_t mb_cvi(const SoftFloat& x) { return kv::sf_to_int(x); }

// One routine for both $MAX and $MIN. An empty list gives zero, and of equal values the first is
// kept because the comparison is strict.
SoftFloat mb_max(const std::vector<SoftFloat>& v, bool max, fp_status& st) {
    if (v.empty()) return kv::kSfZero;
    SoftFloat r = v[0];
    for (std::size_t i = 1; i < v.size(); ++i) {
        int c = max ? kv::sf_gt(v[i], r, st) : kv::sf_lt(v[i], r, st);
        if (c != 0) r = v[i];
    }
    return r;
}

SoftFloat mb_exp(const SoftFloat& x, fp_status& st) {
    Ops o{st};
    if (o.gt(x, K(kBigX))) {
        st |= FP_OVERFLOW;
        return kv::kSfPlusInfinity;
    }
    return exp_core(x, 1, st);
}

SoftFloat mb_log(const SoftFloat& x, fp_status& st) {
    Ops o{st};
    if (o.le(x, kv::kSfZero)) {
        st |= FP_INVALID;
        return kv::kSfMinusInfinity;
    }
    SoftFloat f;
    int n = 0;
    kv::sf_frexp(x, f, n, st);
    SoftFloat half = K("0.5");
    SoftFloat znum, zden;
    // Keeps the reduced factor between sqrt(1/2) and sqrt(2). For x = 10, f is 0.625 and n is 4; f
    // is below the limit, so n becomes 3 and the factor is 2f = 1.25, giving 3 ln 2 + ln 1.25 =
    // 2.302585.
    if (o.gt(f, K("0.70710678118654752440"))) {
        znum = o.sub(o.sub(f, half), half);
        zden = o.add(o.mul(f, half), half);
    } else {
        n = n - 1;
        znum = o.sub(f, half);
        zden = o.add(o.mul(znum, half), half);
    }
    SoftFloat z = o.div(znum, zden);
    SoftFloat w = o.mul(z, z);
    SoftFloat a = o.add(o.mul(o.add(o.mul(K("-0.78956112887491257267"), w), K("0.16383943563021534222e2")), w),
                        K("-0.64124943423745581147e2"));
    SoftFloat b = o.add(
        o.mul(o.add(o.mul(o.add(w, K("-0.35667977739034646171e2")), w), K("0.31203222091924532844e3")), w),
        K("-0.76949932108494879777e3"));
    SoftFloat r = o.add(z, o.mul(o.mul(z, w), o.div(a, b)));
    SoftFloat xn = from_int(n);
    return o.add(o.add(o.mul(xn, K("-2.121944400546905827679e-4")), r), o.mul(xn, K("0.693359375")));
}

SoftFloat mb_log10(const SoftFloat& x, fp_status& st) {
    Ops o{st};
    if (o.le(x, kv::kSfZero)) {
        st |= FP_INVALID;
        return kv::kSfMinusInfinity;
    }
    return o.mul(mb_log(x, st), K("0.4342944819032518"));
}

SoftFloat mb_pow(const SoftFloat& xin, const SoftFloat& y, fp_status& st) {
    Ops o{st};
    SoftFloat x = xin;
    bool x_zero = kv::sf_is_zero(x);
    // The general case is e^(y ln x). The easy cases fall through to the end: exponent 1 gives x,
    // a zero base gives zero even for exponent zero, and a nonzero base to the power zero gives
    // one.
    if (!x_zero && !kv::sf_is_zero(y) && !(y == kv::kSfOne)) {
        bool flip = false;
        if (negative(x)) {
            // A negative base needs a whole exponent, tested by converting y to an integer and
            // back. An odd one flips the sign at the end: (-2)^3 is computed as 2^3 = 8 and
            // returned as -8.
            std::int32_t n = kv::sf_to_int(y);
            if (!kv::sf_is_zero(o.sub(y, from_int(n)))) {
                st |= FP_INVALID;
                return kv::kSfZero;
            }
            x = abs_of(x);
            flip = (n & 1) != 0;
        }
        // A separate status shows whether this exponential overflowed or underflowed; st may
        // already carry such flags from earlier work.
        fp_status es = 0;
        SoftFloat r = mb_exp(o.mul(y, mb_log(x, st)), es);
        st |= es;
        if (es & (FP_OVERFLOW | FP_UNDERFLOW)) return r;
        return flip ? negate(r) : r;
    }
    if (y == kv::kSfOne) return x;
    if (!x_zero) return kv::kSfOne;
    return kv::kSfZero;
}

SoftFloat mb_fmod(const SoftFloat& x, const SoftFloat& y, fp_status& st) {
    Ops o{st};
    if (kv::sf_eq(x, y)) return kv::kSfZero;
    SoftFloat ax = abs_of(x);
    // True when y is zero or too small to change x in a subtraction. Returning here also keeps a
    // zero y out of the division below.
    if (o.sub(ax, abs_of(y)) == ax) return kv::kSfZero;
    SoftFloat q = o.div(x, y), t, frac;
    kv::sf_modf(q, t, frac, st);
    return o.sub(x, o.mul(t, y));
}

namespace {

SoftFloat sin_cos(const SoftFloat& x, bool cosine, fp_status& st) {
    Ops o{st};
    bool s = cosine ? false : negative(x);
    SoftFloat ax = abs_of(x);
    SoftFloat y = cosine ? o.add(ax, K("1.57079632679489661923")) : ax;
    // n is the nearest multiple of pi; for the cosine |x| is first moved by pi/2 and n lowered by
    // one half afterwards. For cos 3, y is 4.570796, n is 1, f is 3 - 0.5 pi = 1.429204, and the
    // odd n turns sin f = 0.989992 into -0.989992.
    std::int32_t n = kv::sf_to_int(o.add(o.mul(y, K("0.31830988618379067154")), K("0.5")));
    SoftFloat xn = from_int(n);
    if (cosine) xn = o.sub(xn, K("0.5"));
    if (n & 1) s = !s;
    SoftFloat f = o.sub(o.sub(ax, o.mul(xn, K("3.1416015625"))), o.mul(xn, K("-8.908910206761537356617e-6")));
    SoftFloat g = o.mul(f, f);
    static constexpr std::string_view r[] = {
        "-0.16666666666666665052", "0.83333333333331650314e-2", "-0.19841269841201840457e-3",
        "0.27557319210152756119e-5", "-0.25052106798274584544e-7", "0.16058936490371589114e-9",
        "-0.76429178068910467734e-12", "0.27204790957888846175e-14"};
    SoftFloat acc = K(r[7]);
    for (int i = 6; i >= 0; --i) acc = o.add(o.mul(acc, g), K(r[i]));
    acc = o.mul(acc, g);
    SoftFloat res = o.add(f, o.mul(f, acc));
    return s ? negate(res) : res;
}

SoftFloat atan_steps(const SoftFloat& x, fp_status& st) {
    Ops o{st};
    bool s = negative(x);
    SoftFloat f = abs_of(x);
    int n = 0;
    if (o.gt(f, kv::kSfOne)) {
        f = o.div(kv::kSfOne, f);
        n = 2;
    }
    SoftFloat sqrt3 = K("1.73205080756887729353");
    if (o.gt(f, K("0.26794919243112270647"))) {
        f = o.div(o.sub(o.mul(f, sqrt3), kv::kSfOne), o.add(sqrt3, f));
        ++n;
    }
    SoftFloat g = o.mul(f, f);
    SoftFloat p = o.mul(
        o.add(o.mul(o.add(o.mul(o.add(o.mul(K("-0.83758299368150059274"), g), K("-0.84946240351320683534e1")), g),
                          K("-0.20505855195861651981e2")),
                    g),
              K("-0.13688768894191926929e2")),
        g);
    SoftFloat q = o.add(
        o.mul(o.add(o.mul(o.add(o.mul(o.add(g, K("0.15024001160028576121e2")), g), K("0.59578436142597344465e2")), g),
                    K("0.86157349597130242515e2")),
              g),
        K("0.41066306682575781263e2"));
    SoftFloat r = o.add(f, o.mul(f, o.div(p, q)));
    if (n >= 2) r = negate(r);
    static constexpr std::string_view a[] = {"0", "0.52359877559829887308", "1.57079632679489661923",
                                             "1.04719755119659774615"};
    if (n > 0) r = o.add(r, K(a[n]));
    return s ? negate(r) : r;
}

SoftFloat asin_acos(const SoftFloat& x, bool acos, fp_status& st) {
    Ops o{st};
    SoftFloat y = abs_of(x);
    SoftFloat half = K("0.5");
    SoftFloat g;
    int i = 0;
    // Near 1 the arcsine gets steep, so the half-angle identity asin y = pi/2 - 2 asin(sqrt((1 -
    // y)/2)) is used. y becomes -2 sqrt(g), already carrying the minus sign and the factor two.
    if (o.gt(y, half)) {
        if (o.gt(y, kv::kSfOne)) {
            st |= FP_INVALID;
            return kv::kSfZero;
        }
        g = o.mul(o.sub(kv::kSfOne, y), half);
        SoftFloat root;
        kv::sf_sqrt(g, root, st);
        y = o.mul(kv::kSfMinusTwo, root);
        i = acos ? 0 : 1;
    } else {
        g = o.mul(y, y);
        i = acos ? 1 : 0;
    }
    SoftFloat p = K("-0.69674573447350646411");
    for (std::string_view c : {"0.10152522233806463645e2", "-0.39688862997504877339e2", "0.57208227877891731407e2",
                               "-0.27368494524164255994e2"})
        p = o.add(o.mul(p, g), K(c));
    p = o.mul(p, g);
    SoftFloat q = o.add(g, K("-0.23823859153670238830e2"));
    for (std::string_view c : {"0.15095270841030604719e3", "-0.38186303361750149284e3", "0.41714430248260412556e3",
                               "-0.16421096714498560795e3"})
        q = o.add(o.mul(q, g), K(c));
    SoftFloat t = o.div(o.mul(y, p), q);
    // pi/2 enters as two additions of pi/4, one before and one after the small terms. i selects
    // it: for the arcsine when |x| is above one half, for the arccosine when it is not.
    SoftFloat quarter_pi = K("0.78539816339744830962");
    SoftFloat a = i ? quarter_pi : kv::kSfZero;
    if (!acos) {
        SoftFloat r = o.add(o.add(o.add(a, y), t), a);
        return negative(x) ? negate(r) : r;
    }
    if (!negative(x)) return o.add(o.sub(o.sub(a, y), t), a);
    SoftFloat b = i ? quarter_pi : K("1.57079632679489661923");
    return o.add(o.add(o.add(b, y), t), b);
}

}  // namespace

SoftFloat mb_sin(const SoftFloat& x, fp_status& st) { return sin_cos(x, false, st); }
SoftFloat mb_cos(const SoftFloat& x, fp_status& st) { return sin_cos(x, true, st); }

SoftFloat mb_tan(const SoftFloat& x, fp_status& st) {
    Ops o{st};
    std::int32_t n = round_half(o.mul(x, K("0.63661977236758134308")), o);
    SoftFloat xn = from_int(n);
    SoftFloat f = o.sub(o.sub(x, o.mul(xn, K("1.57080078125"))), o.mul(xn, K("-4.454455103380768678308e-6")));
    SoftFloat g = o.mul(f, f);
    SoftFloat p = o.mul(o.add(o.mul(o.add(o.mul(K("-0.17861707342254426711e-4"), g), K("0.34248878235890589960e-2")), g),
                              K("-0.13338350006421960681")),
                        g);
    SoftFloat xnum = o.add(f, o.mul(f, p));
    SoftFloat xden = K("0.49819433993786512270e-6");
    for (std::string_view c : {"-0.31181531907010027307e-3", "0.25663832289440112864e-1", "-0.46671683339755294240"})
        xden = o.add(o.mul(xden, g), K(c));
    xden = o.add(o.mul(xden, g), kv::kSfOne);
    // n is the nearest multiple of pi/2. After an odd number of them tan x is -1/tan f: for x = 2,
    // n is 1, f is 0.429204 with tangent 0.45766, and the result is -2.1850.
    if ((n & 1) == 0) return o.div(xnum, xden);
    SoftFloat neg;
    kv::sf_neg(xnum, neg);
    return o.div(xden, neg);
}

SoftFloat mb_asin(const SoftFloat& x, fp_status& st) { return asin_acos(x, false, st); }
SoftFloat mb_acos(const SoftFloat& x, fp_status& st) { return asin_acos(x, true, st); }
SoftFloat mb_atan(const SoftFloat& x, fp_status& st) { return atan_steps(x, st); }

SoftFloat mb_atan2(const SoftFloat& y, const SoftFloat& x, fp_status& st) {
    Ops o{st};
    // Handled apart because y / x is impossible: the angle is pi/2 with the sign of y, and with
    // both zero there is no angle, so FP_INVALID is set.
    if (kv::sf_is_zero(x)) {
        if (kv::sf_is_zero(y)) {
            st |= FP_INVALID;
            return kv::kSfZero;
        }
        SoftFloat r = K("1.57079632679489661923");
        return negative(y) ? negate(r) : r;
    }
    SoftFloat r = atan_steps(o.div(y, x), st);
    // The arctangent of the quotient lies between -pi/2 and pi/2. For y = 1 and x = -1 it is
    // -0.785398, and adding pi moves it to 2.356194, the quadrant of the point.
    if (negative(x)) {
        SoftFloat pi = K("3.14159265358979323846");
        r = negative(y) ? o.sub(r, pi) : o.add(r, pi);
    }
    return r;
}

SoftFloat mb_sinh(const SoftFloat& x, fp_status& st) {
    Ops o{st};
    bool s = negative(x);
    SoftFloat y = abs_of(x);
    // Up to 1 a quotient of polynomials is used, because e^y and e^-y are close there and their
    // difference would lose digits.
    if (!o.gt(y, kv::kSfOne)) {
        SoftFloat g = o.mul(y, y);
        SoftFloat p = K("-0.78966127417357099479");
        for (std::string_view c : {"-0.16375798202630751372e3", "-0.11563521196851768270e5", "-0.35181283430177117881e6"})
            p = o.add(o.mul(p, g), K(c));
        SoftFloat q = o.add(g, K("-0.27773523119650701667e3"));
        for (std::string_view c : {"0.36162723109421836460e5", "-0.21108770058106271242e7"}) q = o.add(o.mul(q, g), K(c));
        SoftFloat r = o.add(y, o.mul(y, o.div(o.mul(g, p), q)));
        return s ? negate(r) : r;
    }
    if (o.gt(y, K(kBigX))) {
        st |= FP_OVERFLOW;
        return kv::kSfPlusInfinity;
    }
    // add is 0, so w is e^y / 2 and 0.25 / w is e^-y / 2. For y = 2 that is 3.694528 - 0.067668 =
    // 3.626860.
    SoftFloat w = exp_core(y, 0, st);
    SoftFloat r = o.sub(w, o.div(kv::kSfQuarter, w));
    return s ? negate(r) : r;
}

SoftFloat mb_cosh(const SoftFloat& x, fp_status& st) {
    Ops o{st};
    SoftFloat y = abs_of(x);
    if (o.gt(y, K(kBigX))) {
        st |= FP_OVERFLOW;
        return kv::kSfPlusInfinity;
    }
    SoftFloat w = exp_core(y, 0, st);
    return o.add(w, o.div(kv::kSfQuarter, w));
}

SoftFloat mb_tanh(const SoftFloat& x, fp_status& st) {
    Ops o{st};
    bool s = negative(x);
    SoftFloat y = abs_of(x);
    // Above this limit, 12.5 ln 2, the result differs from one by less than 2^-24 and is taken as
    // one.
    if (o.gt(y, K("8.664339757"))) {
        SoftFloat one = kv::kSfOne;
        return s ? negate(one) : one;
    }
    SoftFloat r;
    // The limit is ln(3)/2, where tanh is one half. For y = 1 the formula gives 1 - 2/(7.389056 +
    // 1) = 0.761594.
    if (o.gt(y, K("0.54930614433405484570"))) {
        r = o.sub(kv::kSfOne, o.div(kv::kSfTwo, o.add(mb_exp(o.mul(kv::kSfTwo, y), st), kv::kSfOne)));
    } else {
        SoftFloat g = o.mul(y, y);
        SoftFloat p = o.mul(
            o.add(o.mul(o.add(o.mul(K("-0.96437492777225469787"), g), K("-0.99225929672236083313e2")), g),
                  K("-0.16134119023996228053e4")),
            g);
        SoftFloat q = o.add(
            o.mul(o.add(o.mul(o.add(g, K("0.11274474380534949335e3")), g), K("0.22337720718962312926e4")), g),
            K("0.48402357071988688686e4"));
        r = o.add(y, o.mul(y, o.div(p, q)));
    }
    return s ? negate(r) : r;
}

SoftFloat mb_sqrt(const SoftFloat& x, fp_status& st) {
    SoftFloat r;
    kv::sf_sqrt(x, r, st);
    return r;
}

SoftFloat mb_ldexp(const SoftFloat& x, std::int32_t n, fp_status& st) {
    // Counts beyond the exponent range saturate the same way.
    int c = n > 40000 ? 40000 : n < -40000 ? -40000 : static_cast<int>(n);
    return ldexp_of(x, c, st);
}

// Missing arguments count as zero, and surplus ones are ignored except by $MAX and $MIN, which
// take the whole list. Names must match exactly, in capitals. For a name not in the chain out
// stays as it was and the result is false.
bool mb_call_float(std::string_view name, const std::vector<SoftFloat>& a, SoftFloat& out, fp_status& st) {
    auto one = [&]() -> const SoftFloat& { return a.empty() ? kv::kSfZero : a[0]; };
    auto two = [&]() -> const SoftFloat& { return a.size() < 2 ? kv::kSfZero : a[1]; };
    if (name == "$TRUNC") out = mb_trunc(one());
    else if (name == "$ROUND") out = mb_round(one(), st);
    else if (name == "$FLOOR") out = mb_floor(one(), st);
    else if (name == "$CEIL") out = mb_ceil(one(), st);
    else if (name == "$CVF") out = one();
    else if (name == "$FABS") out = abs_of(one());
    else if (name == "$SQRT") out = mb_sqrt(one(), st);
    else if (name == "$EXP") out = mb_exp(one(), st);
    else if (name == "$LOG") out = mb_log(one(), st);
    else if (name == "$LOG10") out = mb_log10(one(), st);
    else if (name == "$SIN") out = mb_sin(one(), st);
    else if (name == "$COS") out = mb_cos(one(), st);
    else if (name == "$TAN") out = mb_tan(one(), st);
    else if (name == "$ASIN") out = mb_asin(one(), st);
    else if (name == "$ACOS") out = mb_acos(one(), st);
    else if (name == "$ATAN") out = mb_atan(one(), st);
    else if (name == "$SINH") out = mb_sinh(one(), st);
    else if (name == "$COSH") out = mb_cosh(one(), st);
    else if (name == "$TANH") out = mb_tanh(one(), st);
    else if (name == "$ATAN2") out = mb_atan2(one(), two(), st);
    else if (name == "$POW") out = mb_pow(one(), two(), st);
    else if (name == "$FMOD") out = mb_fmod(one(), two(), st);
    else if (name == "$LDEXP") out = mb_ldexp(one(), kv::sf_to_int(two()), st);
    else if (name == "$MAX") out = mb_max(a, true, st);
    else if (name == "$MIN") out = mb_max(a, false, st);
    else return false;
    return true;
}

bool mb_call_int(std::string_view name, const SoftFloat& x, std::int32_t& out) {
    if (name == "$CVI") out = mb_cvi(x);
    else if (name == "$INT") out = mb_int(x);
    else if (name == "$SGN") out = mb_sgn(x);
    else return false;
    return true;
}

}  // namespace kvasm
