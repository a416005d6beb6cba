/*
 * Reads ".xref" records into a hashed store of names and then corrects their values from the
 * linked file's symbol table. read_xref_section has to run first, because apply_symbol_table looks
 * names up and skips those it does not find. Both walk their input in order and carry a current
 * file name from one entry to the next, which is how a local symbol is tied to its file.
 * sorted_reported then hands out the names that gained occurrences. The bucket chains link entries
 * by index rather than by pointer, so they stay valid when the entry vector grows.
 */
#include "listing/symmap/xref_store.hpp"

#include <algorithm>

#include "listing/coff_input.hpp"

namespace kv::symmap {

// Unsigned arithmetic wraps at 32 bits, so a byte followed by 16 or more others no longer affects
// the result. The double cast fixes the sign of a byte whatever the platform's char is: 0xFF adds
// -1.
std::uint32_t SymbolStore::hash(std::string_view name) {
    std::uint32_t h = 0;
    for (char c : name) h = 4 * h + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    return h;
}

// Names that share a bucket are told apart by full comparison. The returned pointer leads into
// entries_ and may dangle once find_or_add adds a name.
StoreEntry* SymbolStore::find(std::string_view name) {
    for (int i = heads_[hash(name) % kBuckets]; i >= 0; i = entries_[i].next) {
        if (entries_[i].name == name) return &entries_[i];
    }
    return nullptr;
}

// The reference holds until the next name is added, since push_back may move the entries.
StoreEntry& SymbolStore::find_or_add(std::string_view name) {
    if (StoreEntry* e = find(name)) return *e;
    const std::uint32_t b = hash(name) % kBuckets;
    StoreEntry e;
    e.name = std::string(name);
    e.next = heads_[b];
    // The index must be taken before push_back, while size() is still the position the new entry
    // will get.
    heads_[b] = static_cast<int>(entries_.size());
    entries_.push_back(std::move(e));
    return entries_.back();
}

std::vector<const StoreEntry*> SymbolStore::sorted_reported() const {
    std::vector<const StoreEntry*> out;
    for (const StoreEntry& e : entries_) {
        if (!e.occurrences.empty()) out.push_back(&e);
    }
    // std::string compares its bytes as unsigned characters.
    std::sort(out.begin(), out.end(), [](const StoreEntry* a, const StoreEntry* b) { return a->name < b->name; });
    return out;
}

namespace {

// Big-endian reads inside the section; each returns false at its end.
class SectionReader {
public:
    explicit SectionReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t pos() const { return pos_; }
    bool at_end() const { return pos_ >= data_.size(); }

    bool u8(std::uint8_t& v) {
        if (data_.size() - pos_ < 1) return false;
        v = data_[pos_++];
        return true;
    }
    bool u16(std::uint16_t& v) {
        if (data_.size() - pos_ < 2) return false;
        v = static_cast<std::uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
        pos_ += 2;
        return true;
    }
    bool u32(std::uint32_t& v) {
        if (data_.size() - pos_ < 4) return false;
        v = static_cast<std::uint32_t>(data_[pos_]) << 24 | static_cast<std::uint32_t>(data_[pos_ + 1]) << 16 |
            static_cast<std::uint32_t>(data_[pos_ + 2]) << 8 | data_[pos_ + 3];
        pos_ += 4;
        return true;
    }
    // A NUL-terminated text; false when no NUL follows inside the section.
    bool text(std::string& s) {
        const auto begin = data_.begin() + static_cast<std::ptrdiff_t>(pos_);
        const auto nul = std::find(begin, data_.end(), std::uint8_t{0});
        if (nul == data_.end()) return false;
        s.assign(begin, nul);
        pos_ = static_cast<std::size_t>(nul - data_.begin()) + 1;
        return true;
    }
    bool remaining(std::uint64_t bytes) const { return bytes <= data_.size() - pos_; }
    // Skips to the next multiple of 4, or to the end when that lies beyond it.
    void align4() { pos_ = std::min<std::size_t>((pos_ + 3) & ~std::size_t{3}, data_.size()); }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

constexpr int kRefSize = 6;

}  // namespace

// On false the records read before the bad one stay in the store, so a caller should not go on to
// use it.
bool read_xref_section(std::span<const std::uint8_t> data, SymbolStore& store, std::FILE* trace) {
    SectionReader r(data);
    std::string file;
    while (!r.at_end()) {
        std::uint16_t head;
        if (!r.u16(head)) return false;
        // 0xFFFF marks a file record, which leaves 0xFFFE as the largest reference count. The name
        // applies to the symbol records after it until the next file record, and no padding
        // follows it.
        if (head == 0xFFFF) {
            if (!r.text(file)) return false;
            if (trace) std::fprintf(trace, ">> Changing section filename to  \"%s\"\n", file.c_str());
            continue;
        }
        Occurrence occ;
        occ.rfs = head;
        occ.file = file;
        std::uint8_t is_text;
        if (!r.u8(occ.syk) || !r.u8(occ.sck) || !r.u8(is_text)) return false;
        occ.is_text = is_text != 0;
        if (occ.is_text) {
            if (!r.text(occ.text)) return false;
        } else if (!r.u32(occ.asm_value)) {
            return false;
        }
        // The assembled value stands as the link value unless the symbol table supplies another.
        occ.link_value = occ.asm_value;
        std::string name;
        if (!r.text(name)) return false;
        // Checked before resize, so a false count cannot claim memory for references that are not
        // there: 65534 would need 393204 bytes. It also means that the reads in the loop below
        // cannot fail, which is why their results go unused.
        if (!r.remaining(std::uint64_t{occ.rfs} * kRefSize)) return false;
        occ.refs.resize(occ.rfs);
        for (XrefRef& ref : occ.refs) {
            r.u8(ref.letter);
            r.u32(ref.line);
            r.u8(ref.flags);
        }
        // Padding is counted from the start of the section, not of the record: a record ending at
        // 22 is followed by one at 24.
        r.align4();
        if (trace) {
            if (occ.is_text) {
                std::fprintf(trace, ">> Add Sec fsym \"%s\" \t: v:%s,rfs:%d,syk:%d,sck:%d\n", name.c_str(),
                             occ.text.c_str(), occ.rfs, occ.syk, occ.sck);
            } else {
                std::fprintf(trace, ">> Add Sec sym \"%s\" \t: v:%lx,rfs:%d,syk:%d,sck:%d\n", name.c_str(),
                             static_cast<unsigned long>(occ.asm_value), occ.rfs, occ.syk, occ.sck);
            }
        }
        // The move empties occ, so the trace output has to come before it.
        store.find_or_add(name).occurrences.push_back(std::move(occ));
    }
    return true;
}

namespace {

// Classes not listed count as local, which ties their symbols to the current file.
bool is_global_class(std::uint8_t sclass) {
    switch (sclass) {
        case 2: case 5: case 19: case 21: case 23: case 25: case 26: case 28:
            return true;
        default:
            return false;
    }
}

}  // namespace

void apply_symbol_table(const coff::CoffObject& obj, SymbolStore& store, std::FILE* trace) {
    std::optional<std::string> file;  // none before the first file symbol
    for (const coff::CoffSymbolEntry& e : obj.symbols) {
        // Entries with this section number give no values; of them, the file symbols set the file
        // for the locals that follow.
        if (e.sym.n_scnum == coff::N_DEBUG) {
            if (e.sym.n_sclass == coff::C_FILE) {
                file = listing::file_symbol_name(obj, e);
                if (trace) std::fprintf(trace, ">> Changing symtab filename to  \"%s\"\n", file->c_str());
            }
            continue;
        }
        const bool global = is_global_class(e.sym.n_sclass);
        if (trace) {
            std::fprintf(trace, ">> Adding %s symbol \"%s\" \t: Val = 0x%lx\n", global ? "global" : "local",
                         e.name.c_str(), static_cast<unsigned long>(e.sym.n_value));
        }
        StoreEntry* entry = store.find(e.name);
        if (entry == nullptr) continue;
        if (global) {
            // A global has one value across the program, so each numeric global occurrence takes
            // it, whatever its file. If the table holds the name twice, the later value stands.
            for (Occurrence& o : entry->occurrences) {
                if (!o.is_text && (o.syk & kSykGlobal) != 0) o.link_value = e.sym.n_value;
            }
            continue;
        }
        // A local met before any file symbol has no file to belong to.
        if (!file) continue;
        for (Occurrence& o : entry->occurrences) {
            // The name alone does not identify a local, as two files may each have their own. The
            // file must match the .xref file record exactly, and just the first such occurrence is
            // set.
            if (o.file == *file && !o.is_text && (o.syk & kSykGlobal) == 0) {
                o.link_value = e.sym.n_value;
                break;
            }
        }
    }
}

}  // namespace kv::symmap
