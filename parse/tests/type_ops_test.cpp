/*
 * Checks the operations on type descriptors against tables of expected values: sizes, encoded
 * words, classes, promotions, compatibility and assignment. Types are built by make from a basic
 * code, derivation levels and array dimensions, then passed to the function under test. Functions
 * that can reject a type return 0 for success and a nonzero number otherwise, and the tables fix
 * which number. Descriptors point to tag and prototype records owned by the test, so those records
 * must live as long as the rows that use them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "parse/context.hpp"
#include "parse/symbols.hpp"
#include "parse/type_ops.hpp"

using namespace kv::parse;

namespace {

// A type built from the basic code and derivations listed outside in;
// `dims` gives the array dimensions in the same order.
TypeDesc make(std::uint32_t basic, std::initializer_list<std::uint32_t> levels = {},
              std::initializer_list<std::uint32_t> dims = {}) {
    TypeDesc t = StandardTypes::basic(basic);
    // Each call adds a level inside the previous ones, so {D_POINTER, D_ARRAY} is a pointer to an
    // array. A nonzero result fails the test, so illegal types are not built here;
    // IllegalDerivations adds the bad level itself.
    for (std::uint32_t c : levels) EXPECT_EQ(add_derivation(t, c, 0), 0);
    for (std::uint32_t d : dims) t.dims[t.ndims++] = d;
    // The size depends on the dimensions, so it is computed after they are stored.
    recompute_size(t);
    return t;
}

TEST(TypeWords, SizesAndAlignments) {
    ParserSymbol tag;
    tag.type.size_bits = 48;
    tag.align = 16;
    TypeDesc st = make(T_STRUCT);
    st.tag = &tag;
    // make ran before the tag was attached, so the size has to be computed again to pick up the
    // tag's 48 bits.
    recompute_size(st);
    TypeDesc st3 = st;
    // The array level goes on the finished struct type, and its dimension is stored by hand before
    // the size is refreshed: 3 * 48 = 144 bits.
    add_derivation(st3, D_ARRAY, 0);
    st3.dims[st3.ndims++] = 3;
    recompute_size(st3);
    struct Row {
        const char* what;
        TypeDesc t;
        std::uint32_t size, align;
    } rows[] = {
        {"void", make(T_VOID), 0, 0},
        {"char", make(T_CHAR), 16, 16},
        {"signed char", make(T_SCHAR), 16, 16},
        {"unsigned", make(T_UNSIGNED), 16, 16},
        {"long", make(T_LONG), 32, 16},
        {"float", make(T_FLOAT), 32, 16},
        {"double", make(T_DOUBLE), 32, 16},
        {"long double", make(T_LDOUBLE), 32, 16},
        {"unsigned long", make(T_ULONG), 32, 16},
        {"int *", make(T_INT, {D_POINTER}), 16, 16},
        {"long *", make(T_LONG, {D_POINTER}), 16, 16},
        {"int a[2][3]", make(T_INT, {D_ARRAY, D_ARRAY}, {2, 3}), 96, 16},
        {"long a[5]", make(T_LONG, {D_ARRAY}, {5}), 160, 16},
        {"int f()", make(T_INT, {D_FUNCTION}), 16, 16},
        {"long f()", make(T_LONG, {D_FUNCTION}), 32, 16},
        {"int *a[3]", make(T_INT, {D_ARRAY, D_POINTER}, {3}), 48, 16},
        {"int (*p)[8]", make(T_INT, {D_POINTER, D_ARRAY}, {8}), 16, 16},
        {"int a[]", make(T_INT, {D_ARRAY}, {0}), 0, 16},
        {"struct of 48 bits", st, 48, 16},
        {"3 structs of 48 bits", st3, 144, 16},
        {"error type", StandardTypes::error_type(), 16, 0},
    };
    // The size is checked twice, as computed by type_size and as stored in size_bits by
    // recompute_size, so the two cannot drift apart. An array without a dimension has size 0 but
    // keeps its element's alignment, and a function has the size of its return type.
    for (const auto& r : rows) {
        EXPECT_EQ(type_size(r.t), r.size) << r.what;
        EXPECT_EQ(r.t.size_bits, r.size) << r.what;
        EXPECT_EQ(type_align(r.t), r.align) << r.what;
    }
}

TEST(TypeWords, DerivationWords) {
    TypeDesc p = make(T_INT, {D_POINTER, D_ARRAY}, {8});
    // The low four bits hold the basic code, here 4 for int, and each level takes two bits above
    // it, outermost lowest: 1 pointer, 2 function, 3 array. Pointer then array gives binary 1101,
    // hence 0xD4.
    EXPECT_EQ(p.type_word, 0xD4u);
    EXPECT_EQ(p.levels, 2);
    dereference(p);
    // Removing the pointer shifts the levels down by two bits, 0xD4 to 0x34, and leaves an array
    // of 8 ints, 8 * 16 = 128 bits. A pointer owns no dimension, so the 8 stays until the array
    // level is removed too.
    EXPECT_EQ(p.type_word, 0x34u);
    EXPECT_EQ(p.size_bits, 128u);
    EXPECT_EQ(p.ndims, 1);
    EXPECT_EQ(p.dims[0], 8u);
    dereference(p);
    EXPECT_EQ(p.type_word, 4u);
    EXPECT_EQ(p.ndims, 0);

    TypeDesc a = make(T_INT, {D_ARRAY, D_ARRAY}, {2, 3});
    EXPECT_EQ(a.type_word, 0xF4u);
    // The outermost array level becomes a pointer and its dimension 2 is dropped, so the 3 moves
    // to the front.
    decay(a);
    EXPECT_EQ(a.type_word, 0xD4u);  // pointer to int[3]
    EXPECT_EQ(a.size_bits, 16u);
    EXPECT_EQ(a.ndims, 1);
    EXPECT_EQ(a.dims[0], 3u);

    TypeDesc f = make(T_VOID, {D_FUNCTION});
    EXPECT_EQ(f.type_word, 0x20u);
    decay(f);
    // A function level is kept and a pointer is put outside it, so the level count grows to 2; an
    // array level is replaced instead.
    EXPECT_EQ(f.type_word, 0x90u);  // pointer to function returning void
    EXPECT_EQ(f.levels, 2);

    // Adding a pointer moves the qualifiers of the levels up.
    TypeDesc c = make(T_INT, {D_POINTER});
    c.qual_word = 0x1 | 0x20;  // const int *volatile
    add_pointer(c);
    EXPECT_EQ(c.type_word, 0x54u);
    // The const of the int stays in the lowest bits, while the volatile of the old pointer moves
    // up two bits, 0x20 to 0x80, along with its level.
    EXPECT_EQ(c.qual_word, 0x1u | 0x80u);
}

TEST(TypeWords, IllegalDerivations) {
    TypeDesc t = make(T_INT, {D_FUNCTION});
    // A refused derivation also overwrites the descriptor with the error type, so t has to be
    // rebuilt before the next case.
    EXPECT_EQ(add_derivation(t, D_ARRAY, 0), 77);  // function returning an array
    EXPECT_EQ(t.type_word, kErrorType);
    t = make(T_INT, {D_ARRAY}, {2});
    EXPECT_EQ(add_derivation(t, D_FUNCTION, 0), 77);  // array of functions
    t = make(T_INT, {D_FUNCTION});
    EXPECT_EQ(add_derivation(t, D_FUNCTION, 0), 77);  // function returning a function
    t = make(T_INT, {D_POINTER});
    EXPECT_EQ(add_derivation(t, D_FUNCTION, 0), 0);  // pointer to function
    t = StandardTypes::basic(T_INT);
    // Twelve levels fit. ASSERT stops the test at the first failure, since the checks below rely
    // on a full type.
    for (int i = 0; i < 12; ++i) ASSERT_EQ(add_derivation(t, D_POINTER, 0), 0);
    EXPECT_EQ(t.levels, 12);
    EXPECT_EQ(add_derivation(t, D_POINTER, 0), 12);  // the 13th level
    EXPECT_EQ(t.type_word, kErrorType);
    // Nothing more is added to the error type.
    EXPECT_EQ(add_derivation(t, D_POINTER, 0), 0);
    EXPECT_EQ(t.type_word, kErrorType);
}

// The class is a set of bits, so one type can belong to several. In these rows 0x1 marks integers,
// 0x2 arithmetic types, 0x4 scalars, 0x8 void, 0x10 structs and unions and 0x80 pointers. Pointers
// add 0x200 for a complete object or 0x400 for an incomplete one, and void * also has 0x100: 0x400
// + 0x100 + 0x80 + 0x4 = 0x584. Arrays and functions have no class until they decay.
TEST(TypeWords, Classes) {
    ParserSymbol tag;
    TypeDesc incomplete = make(T_STRUCT, {D_POINTER});
    // This tag is never given a size, which is what makes the struct incomplete.
    incomplete.tag = &tag;
    struct Row {
        const char* what;
        TypeDesc t;
        unsigned cls;
    } rows[] = {
        {"int", make(T_INT), 0x7},
        {"enum", make(T_ENUM), 0x7},
        {"unsigned long", make(T_ULONG), 0x7},
        {"float", make(T_FLOAT), 0x6},
        {"long double", make(T_LDOUBLE), 0x6},
        {"void", make(T_VOID), 0x8},
        {"struct", make(T_STRUCT), 0x10},
        {"union", make(T_UNION), 0x10},
        {"int *", make(T_INT, {D_POINTER}), 0x284},
        {"void *", make(T_VOID, {D_POINTER}), 0x584},
        {"pointer to incomplete struct", incomplete, 0x484},
        {"pointer to function", make(T_INT, {D_POINTER, D_FUNCTION}), 0x84},
        {"array", make(T_INT, {D_ARRAY}, {3}), 0},
        {"function", make(T_INT, {D_FUNCTION}), 0},
        {"error", StandardTypes::error_type(), 0},
    };
    for (const auto& r : rows) EXPECT_EQ(type_class(r.t), r.cls) << r.what;
}

TEST(TypeWords, Qualify) {
    TypeDesc t = make(T_INT, {D_ARRAY}, {4});
    // qualify returns 1 when it adds the qualifier and 0 when it does not.
    EXPECT_EQ(qualify(t, 1), 1);
    EXPECT_EQ(t.qual_word, 0x1u);  // an array's qualifier is its elements'
    EXPECT_EQ(qualify(t, 1), 0);   // duplicate
    TypeDesc p = make(T_INT, {D_POINTER});
    EXPECT_EQ(qualify(p, 2), 1);
    // Qualifiers use two bits per level, 1 for const and 2 for volatile, with the basic type in
    // the lowest pair. The first level starts at bit 4, so volatile on the pointer is 2 << 4 =
    // 0x20.
    EXPECT_EQ(p.qual_word, 0x20u);
    TypeDesc f = make(T_INT, {D_FUNCTION});
    EXPECT_EQ(qualify(f, 1), 0);  // a function level was passed
    TypeDesc a = make(T_INT, {D_ARRAY, D_ARRAY}, {2, 2});
    a.qual_word = 1;
    // The const of the elements is repeated on both array levels, at 0x10 and 0x40, while the
    // original bit stays.
    EXPECT_EQ(array_quals(a), 0x1u | 0x10u | 0x40u);
}

// The width matters as well as the code. An unsigned short fills all 16 bits and does not fit int,
// so it becomes unsigned, but a 5-bit unsigned field fits and becomes int, except in kr_mode,
// which keeps it unsigned. Argument promotion differs in these rows by widening float to double.
TEST(TypeWords, Promotions) {
    Options plain, kr;
    kr.kr_mode = true;
    struct Row {
        std::uint32_t code, bits, promoted, promoted_kr, arg;
    } rows[] = {
        {T_CHAR, 16, T_INT, T_INT, T_INT},
        {T_SCHAR, 16, T_INT, T_INT, T_INT},
        {T_SHORT, 16, T_INT, T_INT, T_INT},
        {T_ENUM, 16, T_INT, T_INT, T_INT},
        {T_USHORT, 16, T_UNSIGNED, T_UNSIGNED, T_UNSIGNED},
        {T_UCHAR, 16, T_UNSIGNED, T_UNSIGNED, T_UNSIGNED},
        {T_UNSIGNED, 5, T_INT, T_UNSIGNED, T_INT},  // a 5-bit unsigned bit-field
        {T_LONG, 32, T_LONG, T_LONG, T_LONG},
        {T_FLOAT, 32, T_FLOAT, T_FLOAT, T_DOUBLE},
        {T_DOUBLE, 32, T_DOUBLE, T_DOUBLE, T_DOUBLE},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(int_promote(plain, r.code, r.bits), r.promoted) << r.code;
        EXPECT_EQ(int_promote(kr, r.code, r.bits), r.promoted_kr) << r.code;
        EXPECT_EQ(arg_promote(plain, r.code, r.bits), r.arg) << r.code;
    }
}

TEST(TypeWords, UsualArithmeticConversions) {
    Options plain, kr;
    kr.kr_mode = true;
    struct Row {
        std::uint32_t a, b, code, bits, code_kr;
    } rows[] = {
        {T_LONG, T_UNSIGNED, T_LONG, 32, T_ULONG},
        {T_UNSIGNED, T_LONG, T_LONG, 32, T_ULONG},
        {T_FLOAT, T_FLOAT, T_FLOAT, 32, T_FLOAT},
        {T_FLOAT, T_DOUBLE, T_DOUBLE, 32, T_DOUBLE},
        {T_LDOUBLE, T_INT, T_LDOUBLE, 32, T_LDOUBLE},
        {T_ULONG, T_LONG, T_ULONG, 32, T_ULONG},
        {T_INT, T_LONG, T_LONG, 32, T_LONG},
        {T_INT, T_UNSIGNED, T_UNSIGNED, 16, T_UNSIGNED},
        {T_CHAR, T_SHORT, T_INT, 16, T_INT},
        {T_USHORT, T_INT, T_UNSIGNED, 16, T_UNSIGNED},
        {T_FLOAT, T_ULONG, T_FLOAT, 32, T_FLOAT},
    };
    for (const auto& r : rows) {
        // The width argument is 32 for the two long codes and 16 for the others, floating types
        // included, so the 32 bits expected for float come from the result code and not from the
        // inputs.
        Arith x = usual_arithmetic(plain, r.a, 16 * (1 + (r.a == T_LONG || r.a == T_ULONG)), r.b,
                                   16 * (1 + (r.b == T_LONG || r.b == T_ULONG)));
        EXPECT_EQ(x.code, r.code) << r.a << " " << r.b;
        EXPECT_EQ(x.bits, r.bits) << r.a << " " << r.b;
        // This call passes 16 for both widths, even for long, so just the code is compared.
        EXPECT_EQ(usual_arithmetic(kr, r.a, 16, r.b, 16).code, r.code_kr) << r.a << " " << r.b;
    }
}

// A prototype record with the given parameter types.
struct Proto {
    ParserSymbol record;
    // Holds at most four parameters, and the constructor does not check the count. The record's
    // list points into this array, so a copied Proto would still refer to the original's
    // parameters.
    ParserSymbol params[4];
    Proto(std::initializer_list<std::uint32_t> types, bool ellipsis = false) {
        int i = 0;
        // tail points to the link to fill next, first the record's own and then that of the last
        // parameter, so the list keeps the order of types without a special first case.
        ParserSymbol** tail = &record.members;
        for (std::uint32_t t : types) {
            params[i].type = StandardTypes::basic(t);
            *tail = &params[i];
            tail = &params[i].next;
            ++i;
        }
        if (ellipsis) record.flags |= SF_ELLIPSIS;
    }
};

TypeDesc with_qual(TypeDesc t, std::uint32_t q) {
    t.qual_word = q;
    return t;
}

// A null p stands for a declaration without a prototype, f(). Otherwise the type refers to the
// record inside *p, which must outlive it.
TypeDesc function_with(Proto* p) {
    TypeDesc t = make(T_INT, {D_FUNCTION});
    t.protos = p ? &p->record : nullptr;
    return t;
}

// Mode 0 compares qualifiers at each level. Mode 1 goes from a to b: outer qualifiers do not count
// and the pointed-to type may gain const but not lose it. Mode 2 also ignores a qualifier directly
// below the outer pointer, but not one deeper, as the int ** row shows. The results are 88 for
// different types, 89 for array dimensions, 90 for prototypes and 91 for qualifiers.
TEST(TypeWords, Compatibility) {
    Options plain, tp, tf;
    tp.relaxed_pointers = true;
    tf.relaxed_prototypes = true;
    // char and the ellipsis conflict with f() because a call without a prototype passes promoted
    // arguments, char as int, while f(int) matches; relaxed_prototypes accepts both. It does not
    // excuse two prototypes that disagree.
    Proto chr({T_CHAR}), in({T_INT}), in_dots({T_INT}, true), two({T_INT, T_INT}), lng({T_LONG});
    TypeDesc cint = with_qual(make(T_INT, {D_POINTER}), 1);       // const int *
    TypeDesc ptr_const = with_qual(make(T_INT, {D_POINTER}), 0x10);  // int *const
    struct Row {
        const char* what;
        TypeDesc a, b;
        int mode;
        int plain, tp, tf;
    } rows[] = {
        {"int, int", make(T_INT), make(T_INT), 0, 0, 0, 0},
        {"int, long", make(T_INT), make(T_LONG), 0, 88, 88, 88},
        {"enum, int", make(T_ENUM), make(T_INT), 0, 0, 0, 0},
        {"error, long", StandardTypes::error_type(), make(T_LONG), 0, 0, 0, 0},
        {"int *, unsigned *", make(T_INT, {D_POINTER}), make(T_UNSIGNED, {D_POINTER}), 0, 88, 0, 88},
        {"int[3], int[4]", make(T_INT, {D_ARRAY}, {3}), make(T_INT, {D_ARRAY}, {4}), 0, 89, 89, 89},
        {"int[], int[4]", make(T_INT, {D_ARRAY}, {0}), make(T_INT, {D_ARRAY}, {4}), 0, 0, 0, 0},
        {"f(char), f()", function_with(&chr), function_with(nullptr), 0, 90, 90, 0},
        {"f(int, ...), f()", function_with(&in_dots), function_with(nullptr), 0, 90, 90, 0},
        {"f(int), f()", function_with(&in), function_with(nullptr), 0, 0, 0, 0},
        {"f(int), f(int, ...)", function_with(&in), function_with(&in_dots), 0, 90, 90, 90},
        {"f(int), f(int, int)", function_with(&in), function_with(&two), 0, 90, 90, 90},
        {"f(int), f(long)", function_with(&in), function_with(&lng), 0, 90, 90, 90},
        {"const int, int", with_qual(make(T_INT), 1), make(T_INT), 0, 91, 91, 91},
        {"const int * to int *", cint, make(T_INT, {D_POINTER}), 1, 91, 0, 91},
        {"int * to const int *", make(T_INT, {D_POINTER}), cint, 1, 0, 0, 0},
        {"const int *, int * (redeclaration)", make(T_INT, {D_POINTER}), cint, 0, 91, 0, 91},
        {"int *const, int *", ptr_const, make(T_INT, {D_POINTER}), 0, 91, 91, 91},
        {"int *const to int * (assignment)", ptr_const, make(T_INT, {D_POINTER}), 1, 0, 0, 0},
        {"const int *, int * (mode 2)", cint, make(T_INT, {D_POINTER}), 2, 0, 0, 0},
        {"int *const, int * (mode 2)", ptr_const, make(T_INT, {D_POINTER}), 2, 0, 0, 0},
        {"int **, const int ** (mode 2)", make(T_INT, {D_POINTER, D_POINTER}), with_qual(make(T_INT, {D_POINTER, D_POINTER}), 1), 2, 91, 0, 91},
    };
    // Each pair runs under three option sets. relaxed_pointers forgives differences in what is
    // pointed to, yet int against long stays 88 and a const on the pointer itself stays 91 in mode
    // 0.
    for (const auto& r : rows) {
        EXPECT_EQ(compatible(plain, r.a, r.b, r.mode), r.plain) << r.what;
        EXPECT_EQ(compatible(tp, r.a, r.b, r.mode), r.tp) << r.what << " (-tp)";
        EXPECT_EQ(compatible(tf, r.a, r.b, r.mode), r.tf) << r.what << " (-tf)";
    }
}

TEST(TypeWords, AssignmentChecks) {
    Options o;
    TypeDesc cint = make(T_INT, {D_POINTER});
    cint.qual_word = 1;
    // Both tags are left as constructed, so the two struct types differ in which tag they point
    // to.
    ParserSymbol tag_a, tag_b;
    TypeDesc sa = make(T_STRUCT), sb = make(T_STRUCT);
    sa.tag = &tag_a;
    sb.tag = &tag_b;
    struct Row {
        const char* what;
        TypeDesc node;
        bool null_pointer;
        TypeDesc target;
        int result;
    } rows[] = {
        {"int to long", make(T_INT), false, make(T_LONG), 0},
        {"const int * to int *", cint, false, make(T_INT, {D_POINTER}), 124},
        {"int * to const int *", make(T_INT, {D_POINTER}), false, cint, 0},
        {"long * to int *", make(T_LONG, {D_POINTER}), false, make(T_INT, {D_POINTER}), 124},
        {"void * to int *", make(T_VOID, {D_POINTER}), false, make(T_INT, {D_POINTER}), 0},
        {"int * to void *", make(T_INT, {D_POINTER}), false, make(T_VOID, {D_POINTER}), 0},
        {"null constant to int *", make(T_INT), true, make(T_INT, {D_POINTER}), 0},
        {"int to int *", make(T_INT), false, make(T_INT, {D_POINTER}), 111},
        {"struct a to struct a", sa, false, sa, 0},
        {"struct a to struct b", sa, false, sb, 111},
        {"struct to int", sa, false, make(T_INT), 111},
        {"error to struct", StandardTypes::error_type(), false, sa, 0},
    };
    // In these rows 124 means both sides are pointers but their targets do not agree, and 111 that
    // the types cannot be assigned at all. The null_pointer flag alone turns the int to int * case
    // from 111 into 0.
    for (const auto& r : rows) EXPECT_EQ(assign_check(o, r.node, r.null_pointer, r.target), r.result) << r.what;
}

TEST(TypeWords, Composite) {
    Options o;
    TypeDesc into = make(T_INT, {D_ARRAY}, {0});
    // The result is written into the last argument: the missing dimension is taken from the other
    // type and the size refreshed, 5 * 16 = 80 bits.
    composite(o, make(T_INT, {D_ARRAY}, {5}), into);
    EXPECT_EQ(into.dims[0], 5u);
    EXPECT_EQ(into.size_bits, 80u);
    Proto in({T_INT});
    TypeDesc f = function_with(nullptr);
    ParserSymbol rec;
    // Starts from a record with no parameters, not a null pointer, so there is a prototype to
    // complete.
    f.protos = &rec;
    composite(o, function_with(&in), f);
    // Compares addresses, not contents: the composite uses the same parameter list as in, so in
    // must outlive it.
    EXPECT_EQ(f.protos->members, in.record.members);
}

}  // namespace
