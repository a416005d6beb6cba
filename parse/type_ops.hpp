// Operations on types: size, alignment, class, derivation, qualification,
// compatibility, composite type and promotions.
#pragma once

#include <cstdint>

#include "parse/type_tables.hpp"
#include "parse/types.hpp"

namespace kv::parse {

struct Options;

inline std::uint32_t basic_of(std::uint32_t t) { return t & 0xF; }
// Derivation code at level k (0 = outermost).
inline std::uint32_t derivation(std::uint32_t t, int k) { return (t >> (4 + 2 * k)) & 3; }
inline std::uint32_t top_derivation(std::uint32_t t) { return derivation(t, 0); }
inline bool is_error(const TypeDesc& d) { return d.type_word == kErrorType; }
inline bool is_pointer(const TypeDesc& d) { return !is_error(d) && top_derivation(d.type_word) == D_POINTER; }
inline bool is_function(const TypeDesc& d) { return !is_error(d) && top_derivation(d.type_word) == D_FUNCTION; }
inline bool is_array(const TypeDesc& d) { return !is_error(d) && top_derivation(d.type_word) == D_ARRAY; }
// Qualifiers of the type as a whole.
inline unsigned top_quals(const TypeDesc& d) {
    return d.type_word < 16 ? (d.qual_word & 3) : ((d.qual_word >> 4) & 3);
}

struct StandardTypes {
    static TypeDesc int_type();
    static TypeDesc void_type();
    static TypeDesc error_type();
    static TypeDesc basic(std::uint32_t code);
};

std::uint32_t type_size(const TypeDesc& d);
std::uint32_t type_align(const TypeDesc& d);
unsigned type_class(const TypeDesc& d);
// Recomputes the size after a change of the type word; false when it does
// not fit 32 bits.
bool recompute_size(TypeDesc& d);
// The most bits an object may take: 65,535 words, as many as the 16-bit
// size_t counts.
inline constexpr std::uint64_t kMaxObjectBits = 0xFFFFull * 16;
// True when an array at some level of the type holds more words than the
// 16-bit size_t can count.
bool has_oversized_array(const TypeDesc& d);

// False when there were already 12 levels (the caller reports message 12).
bool add_pointer(TypeDesc& d);
void dereference(TypeDesc& d);
void decay(TypeDesc& d);
// 0 for a duplicate qualifier or a passed function level, else 1.
int qualify(TypeDesc& d, unsigned q);
std::uint32_t array_quals(const TypeDesc& d);
bool is_const_object(const TypeDesc& d);

bool same_tag(const Options& o, const ParserSymbol* a, const ParserSymbol* b);
// 0 or message 88, 89, 90, 91. Mode 0: redeclarations and parameter lists;
// 1: assignment-like uses (b is the target: it may add qualifiers below the
// first pointer, never drop one); 2: mode 0 without comparing the first
// pointed-to level.
int compatible(const Options& o, const TypeDesc& a, const TypeDesc& b, int mode);
int quals_agree(const Options& o, const TypeDesc& a, const TypeDesc& b, int mode);
// 0, 111 or 124: the node's type against the target's.
int assign_check(const Options& o, const TypeDesc& node, bool null_pointer, const TypeDesc& target);
void composite(const Options& o, const TypeDesc& from, TypeDesc& into);

std::uint32_t int_promote(const Options& o, std::uint32_t code, std::uint32_t bits);
std::uint32_t arg_promote(const Options& o, std::uint32_t code, std::uint32_t bits);
// The common type of the usual arithmetic conversions: code and size.
struct Arith {
    std::uint32_t code;
    std::uint32_t bits;
};
Arith usual_arithmetic(const Options& o, std::uint32_t a, std::uint32_t abits, std::uint32_t b, std::uint32_t bbits);

// Adds derivation `code` inside the levels present; returns 0, or the
// message to report (12: too many levels, 77: illegal combination); the
// type has become the error type then (12 keeps it when `keep_13th`).
int add_derivation(TypeDesc& d, std::uint32_t code, unsigned quals);

}  // namespace kv::parse
