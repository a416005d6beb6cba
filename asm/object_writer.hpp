// The object's symbol-table entries collected during pass 2, the string
// table, and the writing of the COFF2 object file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "asm/coff/coff.hpp"

namespace kvasm {

struct AsmContext;
struct SectionRecord;
struct SymbolEntry;

inline constexpr std::uint8_t kClassExt = 2;
inline constexpr std::uint8_t kClassStat = 3;
inline constexpr std::uint8_t kClassLabel = 6;
inline constexpr std::uint8_t kClassLoadLabel = 20;
inline constexpr std::uint8_t kClassExtLoadLabel = 21;
inline constexpr std::uint8_t kClassExtRegSym = 25;
inline constexpr std::uint8_t kClassStrTag = 10;
inline constexpr std::uint8_t kClassUnTag = 12;
inline constexpr std::uint8_t kClassTypedef = 13;
inline constexpr std::uint8_t kClassEnTag = 15;
inline constexpr std::uint8_t kClassBlock = 100;
inline constexpr std::uint8_t kClassFcn = 101;
inline constexpr std::uint8_t kClassEos = 102;
inline constexpr std::uint8_t kClassFile = 103;

// Little-endian fields of an aux entry's 18 bytes.
std::uint32_t aux_u32(const std::array<std::uint8_t, 18>& aux, int offset);
void set_aux_u32(std::array<std::uint8_t, 18>& aux, int offset, std::uint32_t v);
void set_aux_u16(std::array<std::uint8_t, 18>& aux, int offset, std::uint16_t v);

// One symbol entry with its optional aux entry (kept as its 18 bytes).
struct ObjEntry {
    std::string name;
    std::uint32_t name_offset = 0;  // string-table offset of a long name
    std::uint32_t value = 0;
    std::int16_t scnum = 0;
    std::uint16_t type = 0;
    std::uint8_t sclass = 0;
    std::uint8_t numaux = 0;
    std::array<std::uint8_t, 18> aux{};
};

struct ObjectTable {
    // The main array: entries in file order; `main_pos` maps every symbol
    // index (aux entries included) to its entry.
    std::vector<ObjEntry> main;
    std::vector<std::size_t> main_pos;
    std::uint32_t main_count = 0;  // entries counting aux entries
    // The second array: global symbols described by .sym, written after the
    // main array; their indexes are fixed when the main array is complete.
    std::vector<ObjEntry> second;
    std::vector<std::size_t> second_pos;
    std::uint32_t second_count = 0;
    std::vector<std::pair<SymbolEntry*, std::uint32_t>> second_symbols;
    kv::coff::CoffStringTable strings;  // long names in the order they came

    // x_tagndx fix-ups: the entry after index `at` of the chosen array gets
    // the tag's final symbol index.
    struct TagFixup {
        const std::int32_t* tag_index;
        std::uint32_t at;
        bool second;
    };
    std::vector<TagFixup> tag_fixups;
    // Functions whose aux gets x_lnnoptr = section's s_lnnoptr + 6 x count.
    struct FunctionFixup {
        SectionRecord* section;
        std::uint32_t aux_index;
    };
    std::vector<FunctionFixup> function_fixups;
    // Open functions (kind 1) and .bf/.bb entries (kind 3), by aux index.
    struct Block {
        int kind;
        std::uint32_t aux_index;
    };
    std::vector<Block> blocks;
    std::uint32_t function_lines = 0;  // line entries since the function opened
    std::int64_t tag_aux = -1;         // aux index of the tag .eos closes
    std::uint32_t endfunc_mask = 0;    // saved registers and frame size that
    std::uint32_t endfunc_frame = 0;   // .endfunc gives for the next .ef

    void clear() { *this = ObjectTable{}; }
    // Appends an entry as it is (a long name goes to the string table);
    // returns its symbol index.
    std::uint32_t append(ObjEntry e);
    // Appends a plain entry for a symbol and records its index.
    void append_symbol(SymbolEntry& s, std::uint32_t value, std::int16_t scnum,
                       std::uint8_t sclass);
    // Appends to the second array; `s` (if any) is marked entered and gets
    // its index when the object is written.
    void append_second(ObjEntry e, SymbolEntry* s);
    // The aux bytes of the main-array entry whose aux has index `aux_index`.
    std::array<std::uint8_t, 18>& aux_at(std::uint32_t aux_index);
    ObjEntry& entry_at(std::uint32_t index) { return main[main_pos[index]]; }
};

// Appends to the main array after the class rules: tags, blocks, functions
// and .eos get their aux entries, section numbers and cross indexes.
std::uint32_t append_entry(AsmContext& ctx, ObjEntry e);
// A line entry for the current section; one that opens a function restarts
// the function's line count and registers its x_lnnoptr fix-up.
void add_line_entry(AsmContext& ctx, std::uint32_t addr, std::uint16_t line, bool opens_function);
// Registers an x_tagndx fix-up for the next entry of the chosen array.
void add_tag_fixup(AsmContext& ctx, const std::int32_t* tag_index, bool second);
// -g, end of pass 2: "$ASM$", ".bf" and ".ef" for each section with lines.
void add_assembly_function_entries(AsmContext& ctx);

// Adds the pass-2 file symbol for the source named `source`.
void add_file_symbol(AsmContext& ctx, const std::string& source);

// Writes the object; a failure is fatal (the partial file is removed).
void write_object_file(AsmContext& ctx);

}  // namespace kvasm
