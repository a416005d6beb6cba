// Symbol entries, the name spaces and their scopes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "parse/diag.hpp"
#include "parse/pragmas.hpp"
#include "parse/types.hpp"

namespace kv::parse {

struct ParserContext;

// Storage classes (the icode numbering plus the parser's own).
enum StorageClass : int {
    C_NULL = 0, C_AUTO = 1, C_EXT = 2, C_STAT = 3, C_REG = 4, C_EXTREF = 5, C_LABEL = 6,
    C_ULABEL = 7, C_MOS = 8, C_ARG = 9, C_STRTAG = 10, C_MOU = 11, C_UNTAG = 12, C_TPDEF = 13,
    C_USTATIC = 14, C_ENTAG = 15, C_MOE = 16, C_REGPARM = 17, C_FIELD = 18, C_UEXT = 19,
    C_VREG = 22, C_VARARG = 27, C_EXTDEF = 28, C_EOS = 102, C_PRAGMA_NAME = 106,
};

// Entry flags.
enum SymbolFlag : unsigned {
    SF_COPY = 0x1,        // copied to an outer scope
    SF_BODY = 0x2,        // tag: a body was given or announced
    SF_DEF_BODY = 0x8,    // the declaration also defined a struct body
    SF_PROTO_DEF = 0x10,  // function defined with a prototype list
    SF_ELLIPSIS = 0x20,   // prototype record: the list ends in ...
    SF_REFERENCED = 0x40,
    SF_PLACEHOLDER = 0x80,  // the out-of-scope tag
    SF_WRITING = 0x100,     // tag: its member tags are being written
};

// Prototype record flags.
inline constexpr unsigned kProtoFromDefinition = 0x1;

enum NameSpace : int { NS_ORDINARY = 0, NS_TAG = 1, NS_LABEL = 2, NS_PRAGMA = 3, NS_MEMBER = 4 };

inline constexpr int kHashChains = 211;
inline constexpr int kMaxLevels = 64;
inline constexpr int kMaxNameLength = 500;
inline constexpr std::uint16_t kNoIndex = 0xFFFF;
inline constexpr int kUnlinked = 255;

struct AliasClass;

struct ParserSymbol {
    unsigned flags = 0;
    int sclass = C_NULL;
    int level = 0;
    int icode_index = kNoIndex;  // at its icode level
    int icode_level = 0;
    int bucket = kNoIndex;
    int space = NS_ORDINARY;
    bool linked = false;
    std::uint32_t align = 0;
    long value = 0;  // enumerator value, label number, member offset in bits
    EarlierDecl pos;
    ParserSymbol* next = nullptr;     // next member, parameter or enumerator
    ParserSymbol* chain = nullptr;    // next entry of the hash chain
    ParserSymbol* members = nullptr;  // tags: members; prototype records: parameters
    ParserSymbol* next_proto = nullptr;  // prototype records: the next function level
    AliasClass* alias = nullptr;
    TypeDesc type;
    std::vector<PragmaUse> pending;
    std::string name;  // '_' + identifier
    unsigned attr = 0;        // scqual bits
    unsigned decl_flags = 0;  // the declaration flags it was declared with
    bool initialized = false;
    bool has_ident_list = false;
    int static_number = 0;  // suffix once written ("%s$%d")
    int declared_class = 0; // parameters: the class as declared
    TypeDesc declared_type; // parameters: the type as declared
    int serial = 0;         // creation number, for the traces
    bool block_extern_copy = false;  // a block-scope declaration seen from file level
};

struct AliasClass {
    ParserSymbol* first = nullptr;
    AliasClass* next = nullptr;
};

// The identifier without its leading '_'.
inline std::string plain_name(const ParserSymbol* s) {
    if (!s || s->name.empty()) return std::string();
    return s->name[0] == '_' ? s->name.substr(1) : s->name;
}

// h = 4h + c over at most 500 characters, modulo 2011.
unsigned name_hash(std::string_view text);

// True for classes that give the name linkage.
int linkage_index(int sclass);

// Entries and dimension lists are counted against packets of their level.
inline constexpr std::size_t kEntryHeaderBytes = 74;
inline constexpr std::size_t kFileLevelPacket = 10000, kLevelPacket = 1000;
inline constexpr std::size_t kFileLevelDimPacket = 768, kLevelDimPacket = 64;

struct LevelRecord {
    std::vector<ParserSymbol*> entries;
    bool block_written = false;
    std::size_t sym_room = 0;  // bytes left in the current packets
    std::size_t dim_room = 0;
};

class SymbolTable {
public:
    explicit SymbolTable(ParserContext& ctx);

    ParserContext& ctx() { return ctx_; }

    // The name space the next lookup searches; reset to ordinary by lookup.
    void select(NameSpace ns) { selected_ = ns; }
    NameSpace selected() const { return selected_; }
    // The structure whose members a member lookup searches.
    void set_member_owner(ParserSymbol* tag) { member_owner_ = tag; }

    ParserSymbol* lookup(std::string_view name, unsigned hash);
    ParserSymbol* lookup_in(NameSpace ns, std::string_view name, unsigned hash);
    // An entry whose name will have `name_length` characters.
    ParserSymbol* new_entry(int level, std::size_t name_length = 0);
    // A dimension list of `count` dimensions stored at a level.
    void store_dims(int level, int count);
    ParserSymbol* shadow(ParserSymbol* s, int level);
    ParserSymbol* elevate(ParserSymbol* s, int level);
    void relink(ParserSymbol* s, int level);
    void unlink(ParserSymbol* s);
    // Puts a linked entry just before the file-level entries of its chain.
    void insert_before_file_level(ParserSymbol* s);
    // The head of a chain.
    ParserSymbol* head(NameSpace ns, int bucket) { return chains_[ns][static_cast<std::size_t>(bucket)]; }
    // The entries of chain (ns, bucket) named `full_name`, in the chain's
    // order (found through the index; the chain is walked only when the
    // name has more than one).
    std::vector<ParserSymbol*> named_in_chain(NameSpace ns, int bucket, const std::string& full_name);

    int depth = 0;        // scope depth
    int proto_depth = 0;  // prototype lists being read
    int level() const { return depth + proto_depth; }
    LevelRecord& level_record(int lv) { return levels_[static_cast<std::size_t>(lv < 0 ? 0 : lv >= kMaxLevels ? kMaxLevels - 1 : lv)]; }

    void release_level(int lv);

    ParserSymbol* placeholder() const { return placeholder_; }
    // Every level-0 entry of the current file (program mode copies them).
    std::vector<ParserSymbol*> level_zero() const { return levels_[0].entries; }
    void forget_level_zero() { levels_[0] = LevelRecord{}; }
    void clear_all_chains();

    // Alias classes (program mode).
    std::array<AliasClass*, kHashChains> alias_chains{};
    std::deque<std::unique_ptr<AliasClass>> alias_store;

    // A name no entry (other than a copy) of the ordinary, tag or label name
    // space has: anywhere, or at the current level.
    bool name_is_new(const std::string& name, bool file_level) const;

    // Every ordinary entry in the chains at level 0 (tentative definitions).
    std::vector<ParserSymbol*> ordinary_entries();

    // The --s trace hook (set by the declarations module).
    std::function<void(const std::string&)> trace;
    // Type text of an entry for the traces.
    std::function<std::string(const ParserSymbol*)> describe;


private:
    ParserSymbol* make();
    void trace_lookup(std::string_view space, std::string_view name, ParserSymbol* found);
    // The index beside the chains: every linked entry of a name space under
    // its name without the first character. The chains keep the order (the
    // first entry of a chain with the name is the one found, and traces and
    // the end of the file walk them); the index finds the entries of one
    // name without walking a chain that grows with the file.
    struct NameHash {
        using is_transparent = void;
        // FNV-1a: names are short, and this is cheaper than the library's
        // hash for them.
        std::size_t operator()(std::string_view s) const noexcept {
            std::uint64_t h = 14695981039346656037ull;
            for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
            return static_cast<std::size_t>(h);
        }
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
    };
    using NameIndex = std::unordered_map<std::string, std::vector<ParserSymbol*>, NameHash, NameEqual>;
    static std::string_view index_key(const ParserSymbol* s) {
        return s->name.empty() ? std::string_view() : std::string_view(s->name).substr(1);
    }
    void index_add(int ns, ParserSymbol* s);
    void index_remove(int ns, ParserSymbol* s);
    // The linked entries of chain (ns, bucket) named '_' + name, as the
    // index holds them (in no particular order).
    const std::vector<ParserSymbol*>* indexed(int ns, std::string_view name) const;

    ParserContext& ctx_;
    std::array<std::array<ParserSymbol*, kHashChains>, 4> chains_{};
    std::array<NameIndex, 4> index_{};
    std::array<LevelRecord, kMaxLevels> levels_{};
    std::deque<std::unique_ptr<ParserSymbol>> store_;
    NameSpace selected_ = NS_ORDINARY;
    ParserSymbol* member_owner_ = nullptr;
    ParserSymbol* placeholder_ = nullptr;
};

}  // namespace kv::parse
