// The global symbol table: every external symbol of the link.
#pragma once

#include "asm/coff/coff.hpp"
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace kv::link {

struct InputFile;
struct InputSection;
struct LinkContext;
struct OutputSection;

using AuxEntry = kv::coff::CoffAuxEntry;

// Symbol flags.
inline constexpr unsigned kSymLineInfo = 0x1;    // has line information, or a .dot symbol
inline constexpr unsigned kSymKeepGlobal = 0x4;  // -g and task entries
inline constexpr unsigned kSymCommandLine = 0x8;  // entered by an option

inline constexpr std::uint8_t kClassExt = 2;
inline constexpr std::uint8_t kClassTaskEntry = 23;
inline constexpr std::uint16_t kTypeInt = 4;

// One symbol as read from an object (or made for an option).
struct SymbolImage {
    std::string name;
    std::int32_t value = 0;
    std::int16_t scnum = 0;  // 0 undefined, -1 absolute
    std::uint16_t type = 0;
    std::uint8_t sclass = 0;
};

struct GlobalSymbol {
    SymbolImage sym;
    std::vector<AuxEntry> aux;
    InputSection* section = nullptr;
    InputFile* file = nullptr;
    std::vector<InputSection*> refs;  // sections whose relocations name it
    long local_index = -1;
    unsigned flags = 0;
    std::int32_t final_value = 0;  // set by assignments and relocation
    OutputSection* out = nullptr;  // defined by the linker or an assignment in this section
    long out_index = -1;           // in the output symbol table
};

inline constexpr std::size_t kHashChains = 1021;

// h = h * 10 + c over the name's characters (as signed bytes), modulo 1021.
std::size_t linker_hash(std::string_view name);

// The table keeps the hash chains of its records (newest last, as the
// traces report them) and, beside them, an index by name so that a look-up
// does not walk a chain that grows with the link.
class SymbolTable {
public:
    SymbolTable() : chains_(kHashChains) {}
    GlobalSymbol* lookup(std::string_view name) { return lookup(name, name_hash(name)); }
    // The same with the name's hash (name_hash) worked out by the caller.
    GlobalSymbol* lookup(std::string_view name, std::size_t hash);
    // A new record for a name not in the table.
    GlobalSymbol& add(const SymbolImage& sym) { return add(sym, name_hash(sym.name)); }
    GlobalSymbol& add(const SymbolImage& sym, std::size_t hash);
    // The hash of a name in the index (not the chains' linker_hash).
    static std::size_t name_hash(std::string_view name);
    // A ".dot%03d" record, in no hash chain.
    GlobalSymbol& make_dot(std::int32_t value);
    std::size_t count() const { return count_; }
    // Every record in allocation order.
    std::deque<GlobalSymbol>& all() { return records_; }
    // The records of the chain of a hash value, oldest first.
    const std::vector<GlobalSymbol*>& chain(std::size_t hash) const { return chains_[hash]; }

private:
    // The index: open addressing over a power-of-two table kept at most
    // half full; a slot holds the name's full hash and its record.
    struct Slot {
        std::size_t hash = 0;
        GlobalSymbol* record = nullptr;
    };
    void index_insert(std::size_t hash, GlobalSymbol* g);

    std::deque<GlobalSymbol> records_;
    std::vector<std::vector<GlobalSymbol*>> chains_;
    std::vector<Slot> index_;
    std::size_t indexed_ = 0;
    std::size_t count_ = 0;
    long dots_ = 0;
};

// Enters or resolves a symbol read from `file` (none for option and linker
// symbols), reporting multiple definitions.
GlobalSymbol& makesym(LinkContext& ctx, const SymbolImage& sym, InputFile* file);

// Appends an auxiliary entry to a record.
void makeaux(LinkContext& ctx, GlobalSymbol& g, const AuxEntry& aux);

// Enters a name given by an option as an external reference; `keep` makes
// it stay global under -h and take class 23 from a later assignment.
GlobalSymbol& enter_command_line_symbol(LinkContext& ctx, std::string_view name, bool keep);

// "member (archive)" or the file's name, as messages show a file.
std::string file_label(const InputFile& f);

}  // namespace kv::link
