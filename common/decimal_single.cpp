/*
 * Converts decimal text to a single with exact integer arithmetic, so the only rounding is the
 * final one. The digits form one big integer with a power-of-ten exponent, which becomes a
 * fraction num/den; long division in binary then yields slightly more bits than the result needs,
 * and the remainder helps settle ties. Comparison and the zero tests rely on big integers having
 * no leading zero words, hence the trimming.
 */
#include "common/decimal_single.hpp"

#include <cmath>
#include <vector>

namespace kv {

namespace {

// An unsigned integer of any size, least significant word first, without
// leading zero words.
using Big = std::vector<std::uint32_t>;

void trim(Big& a) {
    while (!a.empty() && a.back() == 0) a.pop_back();
}

// Computes a = a * m + add in place; a 32-bit product plus a 32-bit carry always fits in 64 bits.
void mul_add(Big& a, std::uint32_t m, std::uint32_t add) {
    std::uint64_t carry = add;
    for (auto& w : a) {
        std::uint64_t t = static_cast<std::uint64_t>(w) * m + carry;
        w = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry) a.push_back(static_cast<std::uint32_t>(carry));
    trim(a);
}

void mul_pow10(Big& a, long n) {
    for (; n >= 9; n -= 9) mul_add(a, 1000000000u, 0);
    for (; n > 0; --n) mul_add(a, 10u, 0);
}

long bit_length(const Big& a) {
    if (a.empty()) return 0;
    long n = static_cast<long>(a.size() - 1) * 32;
    for (std::uint32_t top = a.back(); top; top >>= 1) ++n;
    return n;
}

Big shifted(const Big& a, long n) {
    Big out(static_cast<std::size_t>(n / 32), 0);
    const unsigned bits = static_cast<unsigned>(n % 32);
    std::uint32_t carry = 0;
    for (std::uint32_t w : a) {
        // The guard avoids shifting a 32-bit word by 32, which is undefined, when n is a multiple
        // of 32.
        out.push_back(bits ? (w << bits) | carry : w);
        carry = bits ? w >> (32 - bits) : 0;
    }
    if (carry) out.push_back(carry);
    trim(out);
    return out;
}

int compare(const Big& a, const Big& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

void subtract(Big& a, const Big& b) {  // a >= b
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::int64_t t = static_cast<std::int64_t>(a[i]) - (i < b.size() ? b[i] : 0) - borrow;
        borrow = t < 0;
        // A negative t gets 2^32 added back: 0 - 1 stores 0xFFFFFFFF and borrows 1 from the next
        // word.
        a[i] = static_cast<std::uint32_t>(t + (borrow << 32));
    }
    trim(a);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Significant digits kept; any non-zero digit beyond them only tells that
// the value lies above what they give (far below a single's precision).
constexpr std::size_t kMaxDigits = 800;

}  // namespace

std::size_t decimal_to_single(std::string_view text, std::uint32_t& bits, unsigned& flags) {
    std::size_t i = 0;
    std::uint32_t sign = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? 0x80000000u : 0;

    Big digits;
    std::size_t kept = 0;
    bool dropped = false;  // a non-zero digit beyond those kept
    long exponent = 0;     // of the last kept digit
    bool any = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!is_digit(c)) break;
        any = true;
        // Leading zeros are not counted as kept, but after the point they still move the exponent:
        // "0.05" gives digits 5, exponent -2.
        if (kept == 0 && c == '0') {
            if (point) --exponent;
            continue;
        }
        if (kept < kMaxDigits) {
            mul_add(digits, 10, static_cast<std::uint32_t>(c - '0'));
            ++kept;
            if (point) --exponent;
        } else {
            if (c != '0') dropped = true;
            if (!point) ++exponent;
        }
    }
    if (!any) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
        // An 'e' without a digit after it is left unread: "1e+" consumes one character.
        if (j < text.size() && is_digit(text[j])) {
            long e = 0;
            // Once e reaches 1000000 further digits are read but ignored, so it cannot overflow.
            for (; j < text.size() && is_digit(text[j]); ++j)
                if (e < 1000000) e = e * 10 + (text[j] - '0');
            exponent += negative ? -e : e;
            i = j;
        }
    }

    flags = 0;
    if (digits.empty()) {
        bits = sign;
        return i;
    }
    if (dropped) {
        // Something above the kept digits and below one unit of the last:
        // a digit 1 one place further stands for it.
        mul_add(digits, 10, 1);
        ++kept;
        --exponent;
    }
    // The value lies in [10^(lead-1), 10^lead).
    const long lead = static_cast<long>(kept) + exponent;
    // Values this far out of range are settled here, which also bounds the powers of ten built
    // below.
    if (lead > 40) {
        bits = sign | 0x7F800000u;
        flags = kSingleOverflow;
        return i;
    }
    if (lead < -40) {
        bits = sign;
        flags = kSingleUnderflow;
        return i;
    }

    // value = num / den exactly; q = floor(value * 2^shift) gets 26 or 27
    // bits: 24 of the result, a rounding bit and one more.
    Big num = digits;
    Big den{1};
    if (exponent > 0) mul_pow10(num, exponent);
    else mul_pow10(den, -exponent);
    long shift = 26 - (bit_length(num) - bit_length(den));
    if (shift > 0) num = shifted(num, shift);
    else if (shift < 0) den = shifted(den, -shift);
    std::uint32_t q = 0;
    for (int b = 27; b >= 0; --b) {
        Big part = shifted(den, b);
        if (compare(num, part) >= 0) {
            subtract(num, part);
            q |= 1u << b;
        }
    }
    bool sticky = !num.empty();
    // A 27-bit quotient is cut to 26 bits; the bit shifted out goes into sticky so that a tie is
    // not mistaken.
    if (q >= (1u << 26)) {
        sticky = sticky || (q & 1);
        q >>= 1;
        --shift;
    }
    std::uint32_t m = q >> 2;
    const bool half = (q & 2) != 0;
    sticky = sticky || (q & 1);
    // Exactly half goes to the even neighbour: 16777217 becomes 16777216, while 16777219 becomes
    // 16777220.
    if (half && (sticky || (m & 1))) ++m;
    // Rounding up 24 one bits carries into a 25th; halving loses only a zero, and the lower shift
    // raises the exponent.
    if (m == (1u << 24)) {
        m >>= 1;
        --shift;
    }
    // value = m * 2^(2 - shift), m in [2^23, 2^24).
    const long biased = 25 - shift + 127;
    if (biased >= 255) {
        bits = sign | 0x7F800000u;
        flags = kSingleOverflow;
    } else if (biased <= 0) {
        bits = sign;
        flags = kSingleUnderflow;
    } else {
        bits = sign | static_cast<std::uint32_t>(biased) << 23 | (m & 0x7FFFFFu);
    }
    return i;
}

// Denormals are decoded too, although decimal_to_single does not produce them. For 0x3F800000 the
// biased exponent is 127, so the result is 0x800000 * 2^-23 = 1.
double single_bits_value(std::uint32_t bits) {
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    const std::uint32_t fraction = bits & 0x7FFFFFu;
    double v = 0;
    if (biased == 255) v = fraction ? NAN : INFINITY;
    else if (biased == 0) v = std::ldexp(static_cast<double>(fraction), -149);
    else v = std::ldexp(static_cast<double>(fraction | 0x800000u), biased - 150);
    return (bits & 0x80000000u) ? -v : v;
}

}  // namespace kv
