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
struct SymbolEntry;

inline constexpr std::uint8_t kClassExt = 2;
inline constexpr std::uint8_t kClassStat = 3;
inline constexpr std::uint8_t kClassLabel = 6;
inline constexpr std::uint8_t kClassLoadLabel = 20;
inline constexpr std::uint8_t kClassExtLoadLabel = 21;
inline constexpr std::uint8_t kClassExtRegSym = 25;
inline constexpr std::uint8_t kClassFile = 103;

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
    std::vector<ObjEntry> main;
    std::uint32_t main_count = 0;  // entries counting aux entries
    kv::coff::CoffStringTable strings;  // long names in the order they came

    void clear() { *this = ObjectTable{}; }
    // Appends an entry (a long name goes to the string table); returns its
    // symbol index.
    std::uint32_t append(ObjEntry e);
    // Appends a plain entry for a symbol and records its index.
    void append_symbol(SymbolEntry& s, std::uint32_t value, std::int16_t scnum,
                       std::uint8_t sclass);
};

// Adds the pass-2 file symbol for the source named `source`.
void add_file_symbol(AsmContext& ctx, const std::string& source);

// Writes the object; a failure is fatal (the partial file is removed).
void write_object_file(AsmContext& ctx);

}  // namespace kvasm
