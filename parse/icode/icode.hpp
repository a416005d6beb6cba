// The icode file: constants shared by every program that reads or writes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv::icode {

// Blocks, filler and the end mark.
inline constexpr std::size_t kBlockSize = 4096;
inline constexpr std::uint8_t kBlockFiller = 0xFE;
inline constexpr std::uint8_t kEndOfStream = 0xFF;
// The longest record or node that fits an empty block (one byte stays free).
inline constexpr std::size_t kMaxRecordLength = kBlockSize - 1;

// The 11 bytes every icode file opens with.
inline constexpr std::array<std::uint8_t, 11> kHeader = {
    0x08, 0xFF, 0x20, 'Q', '4', '5', 0x20, '1', '1', 0xFF, 0x00};

// Record kinds: the first byte of each record.
enum RecordKind : std::uint8_t {
    kControl = '%',
    kSymbol = '#',
    kInitSymbol = '?',
    kStatement = '.',
    kAsmText = '$',
    kComment = '/',
    kLabel = '*',
    kCaseLabel = '+',
    kLiveRegs = '!',
    kAttribute = '@',
    kPragma = '^',
    kFileName = '~',
};

// Sub-kinds of a control record.
enum ControlKind : std::uint8_t {
    kBF = 1,  // begin function
    kEF = 2,  // end function
    kBB = 3,  // begin block
    kEB = 4,  // end block
    kEA = 5,  // end of arguments
    kEL = 6,  // end of a block's locals
};

// The only attribute of an attribute record: the function makes no call.
inline constexpr std::uint8_t kLeafAttribute = 'L';

// Storage classes (shared with COFF symbols).
enum StorageClass : std::uint8_t {
    C_NULL = 0,
    C_AUTO = 1,
    C_EXT = 2,
    C_STAT = 3,
    C_REG = 4,
    C_EXTREF = 5,
    C_LABEL = 6,
    C_ULABEL = 7,
    C_MOS = 8,
    C_ARG = 9,
    C_STRTAG = 10,
    C_MOU = 11,
    C_UNTAG = 12,
    C_TPDEF = 13,
    C_USTATIC = 14,
    C_ENTAG = 15,
    C_MOE = 16,
    C_REGPARM = 17,
    C_FIELD = 18,
    C_UEXT = 19,
    C_LOADLABEL = 20,
    C_EXTLOADLABEL = 21,
    C_VREG = 22,
    C_TASKENTRY = 23,
    C_EXTREGSYM = 25,
    C_VARARG = 27,
    C_EXTDEF = 28,
    C_BLOCK = 100,
    C_FCN = 101,
    C_EOS = 102,
    C_FILE = 103,
};

// The class a symbol record carries for a class held in memory.
constexpr std::uint8_t class_as_written(std::uint8_t cls) {
    switch (cls) {
        case C_UEXT: return C_EXTREF;
        case C_EXTDEF: return C_EXT;
        case C_ULABEL: return C_LABEL;
        default: return cls;
    }
}

// Attribute bits of a symbol (scqual).
enum ScQual : std::uint16_t {
    SCQ_near = 0x1,
    SCQ_far = 0x2,
    SCQ_inline = 0x4,
    SCQ_static_inline = 0x8,
    SCQ_cregister = 0x10,
    SCQ_interrupt = 0x20,
    SCQ_trap = 0x40,
    SCQ_register = 0x80,
    SCQ_port = 0x100,
    SCQ_system = 0x200,
    SCQ_systempp = 0x400,
    SCQ_reentrant = 0x800,
};

// Type words: basic type in bits 0-3, then two bits per derivation.
enum BasicType : std::uint32_t {
    T_VOID = 0,
    T_SCHAR = 1,
    T_CHAR = 2,
    T_SHORT = 3,
    T_INT = 4,
    T_LONG = 5,
    T_FLOAT = 6,
    T_DOUBLE = 7,
    T_STRUCT = 8,
    T_UNION = 9,
    T_ENUM = 10,
    T_LDOUBLE = 11,
    T_UCHAR = 12,
    T_USHORT = 13,
    T_UINT = 14,
    T_ULONG = 15,
};

enum Derivation : std::uint32_t { D_PTR = 1, D_FCN = 2, D_ARY = 3 };

inline constexpr std::uint32_t kBasicMask = 0xF;
inline constexpr int kMaxDerivations = 12;

constexpr std::uint32_t basic_type(std::uint32_t t) { return t & kBasicMask; }
constexpr bool has_tag(std::uint32_t t) {
    std::uint32_t b = basic_type(t);
    return b == T_STRUCT || b == T_UNION || b == T_ENUM;
}
// Signed char is written as char; the derivations stay.
constexpr std::uint32_t written_type(std::uint32_t t) {
    return basic_type(t) == T_SCHAR ? (t & ~kBasicMask) | T_CHAR : t;
}

// Qualifier bits of one level of a qualifier word.
inline constexpr std::uint32_t Q_CONST = 0x1;
inline constexpr std::uint32_t Q_VOLATILE = 0x2;

// The qualifier byte of a NAME, UMULT, STDOT or STREF node: const and
// volatile of the node's own level.
constexpr std::uint8_t node_qualifier(std::uint32_t type_word, std::uint32_t qual_word) {
    if (type_word < 16) return static_cast<std::uint8_t>(qual_word & 0x3);
    return static_cast<std::uint8_t>((qual_word >> 4) & 0x3);
}

// Pragma ids: the 1-based row of a pragma in the parser's pragma table.
enum PragmaId : std::uint8_t {
    PRAGMA_DATA_SECTION = 2,
    PRAGMA_FUNC_NEVER_RETURNS = 3,
    PRAGMA_FUNC_CANNOT_INLINE = 4,
    PRAGMA_FUNC_NO_GLOBAL_ASG = 5,
    PRAGMA_FUNC_NO_IND_ASG = 6,
    PRAGMA_FUNC_IS_PURE = 7,
    PRAGMA_FUNC_IS_SYSTEM = 8,
    PRAGMA_INTERRUPT = 12,
    PRAGMA_FUNC_EXT_CALLED = 23,
    PRAGMA_CODE_SECTION = 27,
};

// Sentinel of a missing tag reference.
inline constexpr std::uint16_t kNoRef = 0xFFFF;

}  // namespace kv::icode
