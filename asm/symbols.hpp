// The user-symbol table and the reserved-word table, both hashed into 211
// chains by hash_name, new entries at the head of their chain.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "asm/real.hpp"

namespace kvasm {

struct SectionRecord;

inline constexpr int kHashBuckets = 211;

// Bucket of a name: h = first char; h = c + 2h for each further char, in
// unsigned 32 bits over signed bytes; then |signed h mod 211|.
int hash_name(std::string_view name);

// Symbol states.
inline constexpr unsigned kStUndefined = 1;  // referenced but not defined
inline constexpr unsigned kStDefined = 2;
inline constexpr unsigned kStGlobal = 4;
inline constexpr unsigned kStPredefined = 8;

// Symbol flags.
inline constexpr unsigned kFlRegister = 0x1;
inline constexpr unsigned kFlEntered = 0x4;   // has its COFF symbol entry
inline constexpr unsigned kFlUsed = 0x8;      // used in an expression or by .ref
inline constexpr unsigned kFlAbsolute = 0x20;
inline constexpr unsigned kFlLoadLabel = 0x100;
inline constexpr unsigned kFlThisPass = 0x200;  // defined in this pass
inline constexpr unsigned kFlDebug = 0x400;     // described by a debug symbol
inline constexpr unsigned kFlStructTag = 0x800;
inline constexpr unsigned kFlFloat = 0x1000;
inline constexpr unsigned kFlBitDef = 0x2000;
inline constexpr unsigned kFlExtRef = 0x4000;  // declared by .ref
// Defined only by an absolute-mode .setsym value so far: the source's own
// label of that name places it.
inline constexpr unsigned kFlSetValue = 0x8000;

struct SymbolEntry;

// A reference recorded for the cross-reference (pass 2, option -x).
struct XrefRef {
    char letter = ' ';
    int line = 0;
    bool definition = false;
};

struct StructMember {
    std::string name;
    std::uint32_t offset = 0;
    SymbolEntry* type = nullptr;
};

struct SymbolEntry {
    std::string name;
    unsigned state = 0;
    unsigned flags = 0;
    int width = 16;
    bool negative = false;
    std::uint32_t value = 0;
    Real fvalue{};
    SectionRecord* section = nullptr;
    SymbolEntry* alias = nullptr;
    SymbolEntry* struct_type = nullptr;     // .tag type or member type
    std::vector<StructMember> members;      // of a structure tag
    int reg_class = -1;                     // 0 aux register, 1 port, 2 memory-mapped
    std::int32_t coff_index = -1;
    std::vector<XrefRef> refs;
    SymbolEntry* next = nullptr;
    // Where the entry stands in the chains, so that a walk of a few chosen
    // entries need not follow every chain: its bucket (kHashBuckets for the
    // extra chain, -1 for none), its serial number of making, and its place
    // in the extra chain.
    int bucket = -1;
    std::uint32_t serial = 0;
    std::uint32_t extra_pos = 0;

    bool defined() const { return state & kStDefined; }
    bool global() const { return state & kStGlobal; }
    bool predefined() const { return state & kStPredefined; }
};

class SymbolTable {
public:
    explicit SymbolTable(bool case_insensitive = false) : upper_(case_insensitive) {}
    void set_case_insensitive(bool on) { upper_ = on; }
    bool case_insensitive() const { return upper_; }

    // Upper-cases the name in place when names are case-insensitive.
    void normalize(std::string& name) const;
    // Finds the name as given, or folded to upper case when names are
    // case-insensitive (without making an upper-cased copy).
    SymbolEntry* find(std::string_view name) const;
    // Makes a fresh entry at the head of its chain (the name must be absent).
    SymbolEntry* make(std::string name);
    // Takes `moved` out of the hash chains and makes them, in this order, the
    // extra chain (hashed look-ups no longer see them; walks still do).
    void move_to_extra_chain(const std::vector<SymbolEntry*>& moved);
    // Every entry, chain by chain (including the extra chain), each from its head.
    template <class F>
    void walk(F&& f) const {
        for (SymbolEntry* head : heads_)
            for (SymbolEntry* s = head; s; s = s->next) f(*s);
    }

    // Every entry in the order they were made, for work whose result does
    // not depend on the order (faster than a walk along the chains).
    template <class F>
    void for_each(F&& f) {
        for (SymbolEntry& s : store_) f(s);
    }

    // The entries that `pred` accepts, in the order of a walk: chosen in
    // the order of making (one pass over the store) and then put in chain
    // order (by bucket; within a hash chain the newest first, the extra
    // chain in its own order), so that finding a few entries among many
    // costs no walk along every chain.
    template <class P>
    std::vector<SymbolEntry*> select(P&& pred) {
        std::vector<SymbolEntry*> out;
        for (SymbolEntry& s : store_)
            if (s.bucket >= 0 && pred(s)) out.push_back(&s);
        sort_in_chain_order(out);
        return out;
    }

private:
    static void sort_in_chain_order(std::vector<SymbolEntry*>& list);
    bool upper_;
    std::array<SymbolEntry*, kHashBuckets + 1> heads_{};
    std::deque<SymbolEntry> store_;
    // Look-ups go through an index beside the chains: the chains keep the
    // order (which the object's symbol table follows) without making a
    // look-up walk them. The index is open addressing over a power-of-two
    // array of (hash, entry) slots; names that differ only in case share a
    // hash, so a case-insensitive look-up needs no upper-cased copy.
    struct Slot {
        std::size_t hash = 0;
        SymbolEntry* entry = nullptr;  // null: empty; kErased: taken out
    };
    static std::size_t name_hash(std::string_view name);
    // The slot of the name (compared as given, or folded), else of the empty
    // slot where it would go.
    std::size_t probe(std::string_view name, std::size_t hash, bool fold) const;
    void index_insert(SymbolEntry* e);
    void index_erase(const SymbolEntry* e);
    void grow();
    std::vector<Slot> slots_ = std::vector<Slot>(1024);
    std::size_t filled_ = 0;  // entries and erased slots
    // The entries found or made most recently, one per hash slot of a small
    // array that stays in the cache: a name used again soon after (a label
    // and the branches around it) is found without touching the large
    // index. An entry here is always the one the index holds for its name.
    static constexpr std::size_t kRecentSlots = 8192;
    static std::size_t recent_slot(std::size_t hash) {
        return (hash ^ hash >> 17) & (kRecentSlots - 1);
    }
    mutable std::vector<Slot> recent_ = std::vector<Slot>(kRecentSlots);
};

// Reserved-word kinds.
inline constexpr int kRwInstruction = 1;
inline constexpr int kRwDirective = 2;
inline constexpr int kRwMacro = 4;
inline constexpr int kRwLibraryMacro = 8;
inline constexpr int kRwBuiltin = 16;

struct ReservedEntry {
    std::string name;  // upper case
    int kind = 0;
    int code = 0;  // directive code, built-in class, or mnemonic row
    ReservedEntry* next = nullptr;
};

class ReservedTable {
public:
    // Look-up is always case-insensitive.
    ReservedEntry* find(std::string_view name) const;
    ReservedEntry* enter(std::string_view name, int kind, int code);

private:
    std::array<ReservedEntry*, kHashBuckets> heads_{};
    std::deque<ReservedEntry> store_;
    // Look-ups go through an index beside the chains, as in the symbol
    // table: open addressing over (hash of the upper-cased name, entry).
    // A name entered again takes its slot, so the newest entry of a name
    // is found, the one at the front of its chain.
    struct Slot {
        std::size_t hash = 0;
        ReservedEntry* entry = nullptr;
    };
    std::size_t probe(std::string_view name, std::size_t hash) const;
    void grow();
    std::vector<Slot> slots_ = std::vector<Slot>(1024);
    std::size_t filled_ = 0;
};

std::string upper_copy(std::string_view s);

// Upper case of one character as the C locale has it (a-z only).
inline char upper_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace kvasm
