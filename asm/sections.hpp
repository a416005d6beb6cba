// Sections as the assembler keeps them: kind, flags, location counter,
// partly filled word, contents and relocation entries.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace kvasm {

struct SymbolEntry;

enum SectionKind : int {
    kKindText = 0, kKindData = 1, kKindNamed = 2, kKindUninit = 3, kKindAbsolute = 4,
    kKindXref = 6,
};

inline constexpr std::uint32_t kStypDsect = 0x0001;
inline constexpr std::uint32_t kStypCopy = 0x0010;
inline constexpr std::uint32_t kStypText = 0x0020;
inline constexpr std::uint32_t kStypData = 0x0040;
inline constexpr std::uint32_t kStypBss = 0x0080;
inline constexpr std::uint32_t kStypBlock = 0x1000;
inline constexpr std::uint32_t kStypAlign128 = 0x0700;

// Bit 15 of a pending relocation type: the reference is a section.
inline constexpr std::uint16_t kRelocSectionRef = 0x8000;

// Word addresses run to 0FFFFh: a reservation may end there, no further.
inline constexpr std::uint64_t kLocationEnd = 0x10000;
// Section numbers are signed 16-bit fields of the object's symbols.
inline constexpr std::size_t kMaxSections = 32767;

struct SectionRecord;

struct RelocEntry {
    std::uint32_t vaddr = 0;
    std::uint32_t symndx = 0;  // operand of RelocOp entries
    std::uint16_t extra = 0;
    std::uint16_t type = 0;
    SymbolEntry* symbol = nullptr;
    SectionRecord* section = nullptr;
};

struct LineEntry {
    std::uint32_t addr = 0;
    std::uint16_t line = 0;
};

struct SectionRecord {
    int kind = 0;
    int number = 0;
    std::string name;
    std::uint32_t flags = 0;
    std::uint32_t lc = 0;     // location counter in words
    std::uint32_t start = 0;  // start address
    bool used = false;
    std::uint16_t partial = 0;  // partly filled word
    int partial_bits = 0;       // bits of it already used
    std::vector<std::uint8_t> data;  // contents, low byte first
    std::vector<RelocEntry> relocs;
    std::vector<LineEntry> lines;
    std::uint32_t first_line_addr = 0;  // address of its first source line (-g)
    std::int32_t symbol_index = -1;
};

std::uint32_t flags_for_kind(int kind);

struct Hole {
    std::uint32_t start;
    std::uint32_t length;
};

class SectionList {
public:
    // Drops every section (start of a run).
    void clear();
    SectionRecord* find(const std::string& name);
    // Makes a section; beyond kMaxSections the run ends with a message.
    SectionRecord* make(int kind, const std::string& name);
    std::deque<SectionRecord>& all() { return list_; }
    const std::deque<SectionRecord>& all() const { return list_; }
    SectionRecord* current = nullptr;
    std::vector<Hole> holes;  // free list of .bss holes, in order

private:
    std::deque<SectionRecord> list_;
    // Names to sections, so that many sections are not found by a walk.
    std::unordered_map<std::string, SectionRecord*> index_;
};

// True when `words` more words from the location counter stay within the
// address space (the last one at 0FFFFh at most).
inline bool location_fits(const SectionRecord& s, std::uint64_t words) {
    return s.lc + words <= kLocationEnd;
}

}  // namespace kvasm

namespace kvasm {

struct AsmContext;
struct ExprValue;

// Makes the named section of `kind` current, creating it when new; returns
// true when it was new or not yet used.
bool select_section(AsmContext& ctx, int kind, const std::string& name);
// Completes a partly filled word of the current section.
void complete_partial(AsmContext& ctx);
// Places one word at the location counter (data only in pass 2).
void emit_word(AsmContext& ctx, std::uint32_t value);
// Emits a value's low word (and high word for 32-bit widths) with its relocation.
void emit_value(AsmContext& ctx, const ExprValue& v);
// Packs `width` bits (1-16) of value into the partial word.
void pack_bits(AsmContext& ctx, std::uint32_t value, int width);
// Records the relocation of a field at the location counter.
void add_relocation(AsmContext& ctx, const ExprValue& v, std::uint16_t type, int width,
                    int bit_offset);
// End of pass 2: pending partial words emitted.
void finish_sections(AsmContext& ctx);

}  // namespace kvasm
