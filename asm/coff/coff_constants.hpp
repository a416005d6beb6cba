// Numbers of the object-file format: magics, header flags, section flags,
// storage classes, relocation types and relocation-expression operators.
#pragma once

#include <cstdint>

namespace kv::coff {

using CoffFileFlags = std::uint16_t;     // f_flags
using CoffSectionFlags = std::uint32_t;  // s_flags
using CoffStorageClass = std::uint8_t;   // n_sclass
using CoffTypeWord = std::uint16_t;      // n_type
using CoffRelocType = std::uint16_t;     // r_type of a plain entry
using RelocOp = std::uint16_t;           // r_type of a relocation-expression entry

// Magic numbers (f_magic) and the target id.
inline constexpr std::uint16_t TARGET_ID = 0x0092;
// Default of f_target_id in a new file header. Version 0 has no field for it, but carries the same
// value as its magic.
inline constexpr std::uint16_t kTargetId = TARGET_ID;
inline constexpr std::uint16_t kMagicCoff0 = 0x0092;     // the target id itself
// Accepted on input by detect_magic; magic_of gives 0x0092 for version 0, so this value is an
// alias for reading.
inline constexpr std::uint16_t kMagicCoff0Alt = 0x00C0;  // read as version 0 too
inline constexpr std::uint16_t kMagicCoff1 = 0x00C1;
inline constexpr std::uint16_t kMagicCoff2 = 0x00C2;
inline constexpr std::uint16_t kOptionalMagic = 0x0108;

// Sizes in bytes.
inline constexpr int kFileHeaderSizeV0 = 20;
// The fields f_magic through f_flags take 20 bytes; the two extra bytes hold f_target_id.
inline constexpr int kFileHeaderSize = 22;  // versions 1 and 2
// Two 16-bit and six 32-bit fields: 4 + 24 = 28. An f_opthdr of this size selects the decoded form
// in CoffObject; a header of another size is kept raw.
inline constexpr int kOptionalHeaderSize = 28;
inline constexpr int kSectionHeaderSizeV01 = 40;
// The eight bytes over the narrow form come from widening both counts and the flags from 2 to 4
// bytes (6 more) and the reserved and page fields from 1 to 2 (2 more).
inline constexpr int kSectionHeaderSizeV2 = 48;
inline constexpr int kRelocSizeV0 = 10;
// r_symndx grows from 2 to 4 bytes here, which accounts for the difference from version 0.
inline constexpr int kRelocSize = 12;  // versions 1 and 2
inline constexpr int kLinenoSize = 6;
inline constexpr int kSymbolSize = 18;
// Equal to kSymbolSize because auxiliary entries share the symbol table and its numbering: a
// symbol at index 5 with two auxiliary entries is followed by the symbol at index 8.
inline constexpr int kAuxSize = 18;
inline constexpr int kNameSize = 8;
inline constexpr int kAuxFileNameSize = 14;

// File header flags (f_flags).
inline constexpr CoffFileFlags F_RELFLG = 0x0001;
inline constexpr CoffFileFlags F_EXEC = 0x0002;
inline constexpr CoffFileFlags F_LNNO = 0x0004;
inline constexpr CoffFileFlags F_LSYMS = 0x0008;
// Mask first, then compare for equality: flags 0x0181 give 0x0080, F_PROC_Q4XX. F_PROC_Q3X is
// zero, so testing it with a bitwise AND could never succeed.
inline constexpr CoffFileFlags F_PROC_MASK = 0x00F0;
inline constexpr CoffFileFlags F_PROC_Q3X = 0x0000;   // first generation
inline constexpr CoffFileFlags F_PROC_Q40 = 0x0010;
inline constexpr CoffFileFlags F_PROC_Q45 = 0x0020;   // Q45 and Q46
inline constexpr CoffFileFlags F_PROC_Q7X = 0x0040;   // sibling generation
inline constexpr CoffFileFlags F_PROC_Q4XX = 0x0080;  // target generation
inline constexpr CoffFileFlags F_BYTES_LE = 0x0100;
// The dump tests this bit alone, so with neither order bit set it reads words low byte first.
// Bytes 12 34 print as 1234 when it is set and as 3412 otherwise.
inline constexpr CoffFileFlags F_BYTES_BE = 0x0200;
inline constexpr CoffFileFlags F_TAGSMERGED = 0x1000;

// Section flags (s_flags).
inline constexpr CoffSectionFlags STYP_DSECT = 0x0001;
inline constexpr CoffSectionFlags STYP_NOLOAD = 0x0002;
inline constexpr CoffSectionFlags STYP_COPY = 0x0010;
inline constexpr CoffSectionFlags STYP_TEXT = 0x0020;
inline constexpr CoffSectionFlags STYP_DATA = 0x0040;
inline constexpr CoffSectionFlags STYP_BSS = 0x0080;
// A four-bit field in bits 8-11, not a single flag: flags 0x0420 hold the value 4 there beside
// STYP_TEXT.
inline constexpr CoffSectionFlags STYP_ALIGN_MASK = 0x0F00;
inline constexpr CoffSectionFlags STYP_BLOCK = 0x1000;
inline constexpr CoffSectionFlags STYP_PASS = 0x2000;
// Every flag defined here lies below bit 16, so these flags alone survive narrowing to the 40-byte
// section header.
inline constexpr CoffSectionFlags STYP_COND = 0x4000;

// Section numbers with a meaning of their own (n_scnum).
inline constexpr std::int16_t N_UNDEF = 0;
inline constexpr std::int16_t N_ABS = -1;
inline constexpr std::int16_t N_DEBUG = -2;

// Storage classes (n_sclass).
inline constexpr CoffStorageClass C_NULL = 0;
inline constexpr CoffStorageClass C_AUTO = 1;
inline constexpr CoffStorageClass C_EXT = 2;
inline constexpr CoffStorageClass C_STAT = 3;
inline constexpr CoffStorageClass C_REG = 4;
inline constexpr CoffStorageClass C_EXTREF = 5;
inline constexpr CoffStorageClass C_LABEL = 6;
inline constexpr CoffStorageClass C_ULABEL = 7;
inline constexpr CoffStorageClass C_MOS = 8;
inline constexpr CoffStorageClass C_ARG = 9;
inline constexpr CoffStorageClass C_STRTAG = 10;
inline constexpr CoffStorageClass C_MOU = 11;
inline constexpr CoffStorageClass C_UNTAG = 12;
inline constexpr CoffStorageClass C_TPDEF = 13;
inline constexpr CoffStorageClass C_USTATIC = 14;
inline constexpr CoffStorageClass C_ENTAG = 15;
inline constexpr CoffStorageClass C_MOE = 16;
inline constexpr CoffStorageClass C_REGPARM = 17;
inline constexpr CoffStorageClass C_FIELD = 18;
inline constexpr CoffStorageClass C_UEXT = 19;
inline constexpr CoffStorageClass C_LOADLABEL = 20;
inline constexpr CoffStorageClass C_EXTLOADLABEL = 21;
inline constexpr CoffStorageClass C_VREG = 22;
inline constexpr CoffStorageClass C_TASKENTRY = 23;
inline constexpr CoffStorageClass C_EXTREGSYM = 25;
inline constexpr CoffStorageClass C_VARARG = 27;
inline constexpr CoffStorageClass C_EXTDEF = 28;
inline constexpr CoffStorageClass C_BLOCK = 100;
inline constexpr CoffStorageClass C_FCN = 101;
inline constexpr CoffStorageClass C_EOS = 102;
inline constexpr CoffStorageClass C_FILE = 103;

struct StorageClassName {
    std::uint8_t value;
    const char* name;
};

// The values have gaps (24, 26 and 29-99), so a row's position is not its class: C_EXTREGSYM is 25
// but sits at position 24. Match on the value field. A new class needs its own row here to have a
// name in this table.
inline constexpr StorageClassName kStorageClassNames[] = {
    {C_NULL, "C_NULL"},       {C_AUTO, "C_AUTO"},
    {C_EXT, "C_EXT"},         {C_STAT, "C_STAT"},
    {C_REG, "C_REG"},         {C_EXTREF, "C_EXTREF"},
    {C_LABEL, "C_LABEL"},     {C_ULABEL, "C_ULABEL"},
    {C_MOS, "C_MOS"},         {C_ARG, "C_ARG"},
    {C_STRTAG, "C_STRTAG"},   {C_MOU, "C_MOU"},
    {C_UNTAG, "C_UNTAG"},     {C_TPDEF, "C_TPDEF"},
    {C_USTATIC, "C_USTATIC"}, {C_ENTAG, "C_ENTAG"},
    {C_MOE, "C_MOE"},         {C_REGPARM, "C_REGPARM"},
    {C_FIELD, "C_FIELD"},     {C_UEXT, "C_UEXT"},
    {C_LOADLABEL, "C_LOADLABEL"}, {C_EXTLOADLABEL, "C_EXTLOADLABEL"},
    {C_VREG, "C_VREG"},       {C_TASKENTRY, "C_TASKENTRY"},
    {C_EXTREGSYM, "C_EXTREGSYM"}, {C_VARARG, "C_VARARG"},
    {C_EXTDEF, "C_EXTDEF"},   {C_BLOCK, "C_BLOCK"},
    {C_FCN, "C_FCN"},         {C_EOS, "C_EOS"},
    {C_FILE, "C_FILE"},
};

// Relocation types written by the assembler (r_type).
inline constexpr CoffRelocType R_FIELD8 = 15;   // bits 0-7 of the word
inline constexpr CoffRelocType R_WORD16 = 16;   // the whole word
inline constexpr CoffRelocType R_DADDR7 = 40;   // address & 0x7F into bits 0-6
// Together with R_DADDR7 this covers a 16-bit address, 9 + 7 bits: 0x1234 splits into page 0x24
// and offset 0x34, and 0x24 * 128 + 0x34 gives it back.
inline constexpr CoffRelocType R_DPAGE9 = 41;   // address >> 7 into bits 0-8
inline constexpr CoffRelocType R_FIELD13 = 42;  // bits 0-12 of the word

// Relocation-expression operators (r_type of a RelocOp entry).
inline constexpr RelocOp RELOP_ADD = 0x4000;
inline constexpr RelocOp RELOP_SUB = 0x4001;
inline constexpr RelocOp RELOP_NEG = 0x4002;
inline constexpr RelocOp RELOP_MUL = 0x4003;
inline constexpr RelocOp RELOP_DIV = 0x4004;
inline constexpr RelocOp RELOP_MOD = 0x4005;
inline constexpr RelocOp RELOP_SHR = 0x4006;
inline constexpr RelocOp RELOP_SAR = 0x4007;
inline constexpr RelocOp RELOP_SHL = 0x4008;
inline constexpr RelocOp RELOP_AND = 0x4009;
inline constexpr RelocOp RELOP_OR = 0x400A;
inline constexpr RelocOp RELOP_XOR = 0x400B;
inline constexpr RelocOp RELOP_NOT = 0x400C;
// The four field operators must stay consecutive, since is_field_operator is defined by their
// range. Their r_symndx is a packed operand, not a symbol: 0x00100804 means bit offset 4, width 8,
// container 16.
inline constexpr RelocOp RELOP_LOAD_UFIELD = 0x400D;
inline constexpr RelocOp RELOP_LOAD_SFIELD = 0x400E;
inline constexpr RelocOp RELOP_STORE_UFIELD = 0x400F;
inline constexpr RelocOp RELOP_STORE_SFIELD = 0x4010;
inline constexpr RelocOp RELOP_PUSH_SYM = 0x4011;
// For this push and the next two, r_symndx is a 32-bit operand and must not be looked up in the
// symbol table.
inline constexpr RelocOp RELOP_PUSH_SCONST = 0x4012;
inline constexpr RelocOp RELOP_PUSH_UCONST = 0x4013;
inline constexpr RelocOp RELOP_PUSH_PC = 0x4014;
// Bit 15 of r_type marks a reference to a section (0xC011: push section).
inline constexpr std::uint16_t RELOC_SECTION_REF = 0x8000;
// Test for this value before using r_symndx as an index; it stands for the section that holds the
// relocation and the dump prints it as -1.
inline constexpr std::uint32_t RELOC_HOLDING_SECTION = 0xFFFFFFFFu;  // r_symndx -1
inline constexpr int kRelocProgramLimit = 246;

struct RelocTypeName {
    std::uint16_t type;
    const char* name;
};

// Types jump from 42 to 0x4000, so rows are found by their type field, not by position. Plain
// types and operators share the table without clashing because their ranges are disjoint.
inline constexpr RelocTypeName kRelocTypeNames[] = {
    {R_FIELD8, "R_FIELD8"},
    {R_WORD16, "R_WORD16"},
    {R_DADDR7, "R_DADDR7"},
    {R_DPAGE9, "R_DPAGE9"},
    {R_FIELD13, "R_FIELD13"},
    {RELOP_ADD, "RELOP_ADD"},
    {RELOP_SUB, "RELOP_SUB"},
    {RELOP_NEG, "RELOP_NEG"},
    {RELOP_MUL, "RELOP_MUL"},
    {RELOP_DIV, "RELOP_DIV"},
    {RELOP_MOD, "RELOP_MOD"},
    {RELOP_SHR, "RELOP_SHR"},
    {RELOP_SAR, "RELOP_SAR"},
    {RELOP_SHL, "RELOP_SHL"},
    {RELOP_AND, "RELOP_AND"},
    {RELOP_OR, "RELOP_OR"},
    {RELOP_XOR, "RELOP_XOR"},
    {RELOP_NOT, "RELOP_NOT"},
    {RELOP_LOAD_UFIELD, "RELOP_LOAD_UFIELD"},
    {RELOP_LOAD_SFIELD, "RELOP_LOAD_SFIELD"},
    {RELOP_STORE_UFIELD, "RELOP_STORE_UFIELD"},
    {RELOP_STORE_SFIELD, "RELOP_STORE_SFIELD"},
    {RELOP_PUSH_SYM, "RELOP_PUSH_SYM"},
    {RELOP_PUSH_SCONST, "RELOP_PUSH_SCONST"},
    {RELOP_PUSH_UCONST, "RELOP_PUSH_UCONST"},
    {RELOP_PUSH_PC, "RELOP_PUSH_PC"},
};

// Derivations of a type word (2 bits each from bit 4 upward).
inline constexpr std::uint16_t DT_NON = 0;
inline constexpr std::uint16_t DT_PTR = 1;
inline constexpr std::uint16_t DT_FCN = 2;
inline constexpr std::uint16_t DT_ARY = 3;

}  // namespace kv::coff
