// The cross-reference lister's symbol store and the reading of ".xref"
// records and of the symbol table into it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asm/coff/coff.hpp"

namespace kv::symmap {

struct XrefRef {
    std::uint8_t letter = 0;
    std::uint32_t line = 0;
    std::uint8_t flags = 0;  // bit 1 definition, bit 0 marker
};

inline constexpr std::uint8_t kSykDefined = 2;
inline constexpr std::uint8_t kSykGlobal = 4;
inline constexpr std::uint8_t kRefDefinition = 2;
inline constexpr std::uint8_t kRefMarker = 1;

// One symbol record of the ".xref" section.
struct Occurrence {
    std::uint32_t asm_value = 0;
    std::uint32_t link_value = 0;
    std::uint8_t syk = 0;
    std::uint8_t sck = 0;
    bool is_text = false;
    std::string text;
    std::uint16_t rfs = 0;
    std::string file;
    std::vector<XrefRef> refs;
};

struct StoreEntry {
    std::string name;
    int next = -1;  // next entry of the bucket
    std::vector<Occurrence> occurrences;
};

// 211 buckets of names; a new name goes to the head of its bucket.
class SymbolStore {
public:
    static constexpr std::uint32_t kBuckets = 211;

    // h = 4h + c over the name's bytes taken as signed, in 32 bits.
    static std::uint32_t hash(std::string_view name);

    SymbolStore() { heads_.fill(-1); }
    StoreEntry* find(std::string_view name);
    StoreEntry& find_or_add(std::string_view name);
    // Entries that have occurrences, sorted by name (bytes as unsigned).
    std::vector<const StoreEntry*> sorted_reported() const;

private:
    std::array<int, kBuckets> heads_;
    std::vector<StoreEntry> entries_;
};

// Reads the records of a ".xref" section into the store. False when a record
// runs past the section's end or a name is not terminated inside it. Trace
// lines go to `trace` when it is not null.
bool read_xref_section(std::span<const std::uint8_t> data, SymbolStore& store, std::FILE* trace);

// Gives the occurrences their link values from the symbol table.
void apply_symbol_table(const coff::CoffObject& obj, SymbolStore& store, std::FILE* trace);

}  // namespace kv::symmap
