// The object-file format: structures, field-by-field readers and writers for
// the three versions in both byte orders, and a whole-file form.
//
// Every fixed field is encoded and decoded one by one with its own width and
// byte order. Decoded structures hold plain numbers; section headers are
// always widened to the 48-byte form. Auxiliary entries keep their 18 bytes
// with every numeric field in little-endian order, whatever the file's order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asm/coff/coff_constants.hpp"

namespace kv::coff {

enum class CoffVersion { COFF0 = 0, COFF1 = 1, COFF2 = 2 };

// Order of the fixed fields of a file. Raw section data is not affected; its
// word order is given by F_BYTES_LE / F_BYTES_BE in f_flags.
enum class ByteOrder { Little, Big };

std::uint16_t swap16(std::uint16_t v);
std::uint32_t swap32(std::uint32_t v);

int file_header_size(CoffVersion v);     // 20 or 22
int section_header_size(CoffVersion v);  // 40 or 48
int relocation_size(CoffVersion v);      // 10 or 12
std::uint16_t magic_of(CoffVersion v);   // 0x0092, 0x00C1, 0x00C2

// Reads the first two bytes of a file (low byte first) and tells whether they
// are a known magic in either order; 0x00C0 counts as version 0.
bool detect_magic(std::uint8_t b0, std::uint8_t b1, CoffVersion& version, ByteOrder& order);

// An 8-byte name field: up to 8 characters in place (NUL-padded, no NUL when
// exactly 8), or 4 zero bytes and a string-table offset.
struct CoffName {
    std::array<char, kNameSize> text{};  // all zero for a string-table name
    std::uint32_t offset = 0;            // string-table offset, 0 for an inline name

    bool in_string_table() const { return offset != 0; }
    // The inline text, cut at the first NUL.
    std::string inline_text() const;
    // An inline name; `name` must have at most 8 characters.
    static CoffName make_inline(std::string_view name);
    static CoffName make_offset(std::uint32_t offset);

    friend bool operator==(const CoffName&, const CoffName&) = default;
};

struct CoffFileHeader {
    std::uint16_t f_magic = kMagicCoff2;
    std::uint16_t f_nscns = 0;
    std::uint32_t f_timdat = 0;
    std::uint32_t f_symptr = 0;
    std::uint32_t f_nsyms = 0;
    std::uint16_t f_opthdr = 0;
    std::uint16_t f_flags = 0;
    std::uint16_t f_target_id = kTargetId;  // not stored in version 0

    friend bool operator==(const CoffFileHeader&, const CoffFileHeader&) = default;
};

struct CoffOptionalHeader {
    std::uint16_t o_magic = kOptionalMagic;
    std::uint16_t o_vstamp = 0;
    std::uint32_t o_tsize = 0;
    std::uint32_t o_dsize = 0;
    std::uint32_t o_bsize = 0;
    std::uint32_t o_entry = 0;
    std::uint32_t o_text_start = 0;
    std::uint32_t o_data_start = 0;

    friend bool operator==(const CoffOptionalHeader&, const CoffOptionalHeader&) = default;
};

// The 48-byte form; the 40-byte form of versions 0 and 1 is widened on
// reading and narrowed (with limit checks) on writing.
struct CoffSectionHeader {
    CoffName s_name;
    std::uint32_t paddr = 0;  // run address
    std::uint32_t vaddr = 0;  // load address
    std::uint32_t s_size = 0;  // words
    std::uint32_t s_scnptr = 0;
    std::uint32_t s_relptr = 0;
    std::uint32_t s_lnnoptr = 0;
    std::uint32_t s_nreloc = 0;
    std::uint32_t s_nlnno = 0;
    std::uint32_t s_flags = 0;
    std::uint16_t s_reserved = 0;
    std::uint16_t s_page = 0;

    friend bool operator==(const CoffSectionHeader&, const CoffSectionHeader&) = default;
};

// What keeps a section header from the 40-byte form.
enum class SectionFit { Ok, TooManyRelocs, TooManyLines, FlagsTooWide, PageTooLarge, LongName };
SectionFit check_narrow_section_header(const CoffSectionHeader& h);

struct CoffRelocation {
    std::uint32_t r_vaddr = 0;
    // Symbol index, 0xFFFFFFFF for the holding section, or a RelocOp operand.
    // The operand of a field operator (0x400D-0x4010) holds its bytes in file
    // order: bit offset in bits 0-7, width in 8-15, container width in 16-23.
    std::uint32_t r_symndx = 0;
    std::uint16_t r_extra = 0;
    std::uint16_t r_type = 0;

    friend bool operator==(const CoffRelocation&, const CoffRelocation&) = default;
};

bool is_field_operator(std::uint16_t r_type);  // 0x400D-0x4010
// Plain types (below 0x4000) and symbol pushes name a symbol in r_symndx.
bool names_symbol(std::uint16_t r_type);
std::uint32_t field_operand(unsigned bit_offset, unsigned width, unsigned container);
inline unsigned field_bit_offset(const CoffRelocation& r) { return r.r_symndx & 0xFF; }
inline unsigned field_width(const CoffRelocation& r) { return (r.r_symndx >> 8) & 0xFF; }
inline unsigned field_container(const CoffRelocation& r) { return (r.r_symndx >> 16) & 0xFF; }

struct CoffLineno {
    std::uint32_t l_addr = 0;  // word address, or the function's symbol index when l_lnno is 0
    std::uint16_t l_lnno = 0;

    friend bool operator==(const CoffLineno&, const CoffLineno&) = default;
};

struct CoffSymbol {
    CoffName n_name;
    std::uint32_t n_value = 0;
    std::int16_t n_scnum = 0;
    std::uint16_t n_type = 0;
    std::uint8_t n_sclass = 0;
    std::uint8_t n_numaux = 0;

    friend bool operator==(const CoffSymbol&, const CoffSymbol&) = default;
};

enum class AuxForm { AuxSection, AuxFile, AuxTag, AuxEos, AuxBlock, AuxFcn, AuxFunction, AuxArray, AuxSymbol };

const char* aux_form_name(AuxForm form);

// Derivation (DT_*) in bits 4-5 of a type word.
inline unsigned type_derivation(std::uint16_t type) { return (type >> 4) & 3; }

// The form of a symbol's auxiliary entries: by class first, then by type.
// `is_section_name` tells whether the symbol's name is that of a section of
// the file (a C_STAT symbol of type 0 is then a section symbol).
AuxForm aux_form_for(const CoffSymbol& sym, std::string_view name, bool is_section_name);

// 18 bytes; numeric fields little-endian at their offsets.
struct CoffAuxEntry {
    std::array<std::uint8_t, kAuxSize> bytes{};

    std::uint16_t u16_at(int offset) const;
    std::uint32_t u32_at(int offset) const;
    void set_u16(int offset, std::uint16_t v);
    void set_u32(int offset, std::uint32_t v);

    // AuxSection
    std::uint32_t x_scnlen() const { return u32_at(0); }
    std::uint16_t x_nreloc() const { return u16_at(4); }
    std::uint16_t x_nlinno() const { return u16_at(6); }
    // AuxTag, AuxEos, AuxFunction, AuxArray, AuxSymbol
    std::uint32_t x_tagndx() const { return u32_at(0); }
    std::uint32_t x_size() const { return u32_at(4); }
    std::uint32_t x_fsize() const { return u32_at(4); }
    std::uint32_t x_lnnoptr() const { return u32_at(8); }
    std::uint32_t x_endndx() const { return u32_at(12); }
    // AuxBlock, AuxFcn: source line
    std::uint16_t x_lnno() const { return u16_at(4); }
    // AuxFile: the source name, cut at the first NUL
    std::string file_name() const;
    void set_file_name(std::string_view name);  // cut to 14 characters

    friend bool operator==(const CoffAuxEntry&, const CoffAuxEntry&) = default;
};

// The string table after its length word. Offsets count from the start of
// the length word, so the first name is at offset 4.
struct CoffStringTable {
    std::vector<char> bytes;
    bool present = false;

    std::uint32_t length() const { return static_cast<std::uint32_t>(bytes.size()) + 4; }
    // Appends a NUL-terminated name and returns its offset.
    std::uint32_t add(std::string_view name);
    // The name at `offset`; false when the offset is outside the table.
    bool get(std::uint32_t offset, std::string& name) const;
};

// --- Field-by-field codecs. Each takes or fills exactly the size of its
// structure in the given version; `out` and `in` must be that large.
void encode_file_header(const CoffFileHeader& h, CoffVersion v, ByteOrder o, std::span<std::uint8_t> out);
CoffFileHeader decode_file_header(std::span<const std::uint8_t> in, CoffVersion v, ByteOrder o);
void encode_optional_header(const CoffOptionalHeader& h, ByteOrder o, std::span<std::uint8_t> out);
CoffOptionalHeader decode_optional_header(std::span<const std::uint8_t> in, ByteOrder o);
// Versions 0 and 1 keep the low 16 bits of counts and flags and the low 8 of
// the page: check_narrow_section_header first.
void encode_section_header(const CoffSectionHeader& h, CoffVersion v, ByteOrder o, std::span<std::uint8_t> out);
CoffSectionHeader decode_section_header(std::span<const std::uint8_t> in, CoffVersion v, ByteOrder o);
// Version 0 stores r_symndx in 16 bits: false when it does not fit (the
// entry is still written with the low 16 bits).
bool encode_relocation(const CoffRelocation& r, CoffVersion v, ByteOrder o, std::span<std::uint8_t> out);
CoffRelocation decode_relocation(std::span<const std::uint8_t> in, CoffVersion v, ByteOrder o);
void encode_lineno(const CoffLineno& l, ByteOrder o, std::span<std::uint8_t> out);
CoffLineno decode_lineno(std::span<const std::uint8_t> in, ByteOrder o);
void encode_symbol(const CoffSymbol& s, ByteOrder o, std::span<std::uint8_t> out);
CoffSymbol decode_symbol(std::span<const std::uint8_t> in, ByteOrder o);
void encode_aux(const CoffAuxEntry& a, AuxForm form, ByteOrder o, std::span<std::uint8_t> out);
CoffAuxEntry decode_aux(std::span<const std::uint8_t> in, AuxForm form, ByteOrder o);

// --- Whole files.

struct CoffSection {
    CoffSectionHeader header;
    std::string name;                 // resolved name
    std::vector<std::uint8_t> data;   // raw data as stored, 2 x s_size bytes when s_scnptr != 0
    std::vector<CoffRelocation> relocs;
    std::vector<CoffLineno> lines;
};

struct CoffSymbolEntry {
    CoffSymbol sym;
    std::string name;  // resolved name
    std::vector<CoffAuxEntry> aux;
    std::uint32_t index = 0;  // symbol-table index, filled by the reader and by layout_object
};

struct CoffObject {
    CoffVersion version = CoffVersion::COFF2;
    ByteOrder order = ByteOrder::Little;
    CoffFileHeader header;
    std::optional<CoffOptionalHeader> optional;  // present when f_opthdr is 28
    std::vector<std::uint8_t> optional_raw;      // an optional header of another size, as stored
    std::vector<CoffSection> sections;
    std::vector<CoffSymbolEntry> symbols;
    CoffStringTable strings;

    // Position in `symbols` of the entry with symbol-table index `index`,
    // or nothing when no symbol (an auxiliary entry or no entry) has it.
    std::optional<std::size_t> find_symbol(std::uint32_t index) const;
    // Form of a symbol's auxiliary entries in this file.
    AuxForm aux_form(const CoffSymbolEntry& e) const;
    // The same for every entry of `symbols`, in order, in one pass over the
    // section names (a walk stays linear however many sections there are).
    std::vector<AuxForm> aux_forms() const;
};

struct ReadOptions {
    // Refuse relocation entries and function line entries that name an index
    // outside the symbol table or an auxiliary entry.
    bool check_symbol_indexes = true;
    // False: only the headers, the symbols and the string table are read and
    // checked; `sections` stays empty (for a symbol directory, say).
    bool read_sections = true;
    // Refuse a version 1 or 2 file whose target id is not this family's.
    bool check_target_id = true;
};

// Reads a whole object from `bytes` (a file or an archive member; offsets
// count from its start). Every count and offset is checked; on malformed
// input the result is false and `error` says what is wrong.
bool read_object(std::span<const std::uint8_t> bytes, CoffObject& out, std::string& error,
                 const ReadOptions& options = {});

// Gives a symbol or section its name: inline when it has at most 8
// characters, else in the string table. A section name in version 0 or 1 is
// cut to 8 characters (returns true when it was cut).
void set_symbol_name(CoffObject& obj, CoffSymbolEntry& e, std::string_view name);
bool set_section_name(CoffObject& obj, CoffSection& s, std::string_view name);

// Fills the header fields that follow from the contents, in the standard
// order of the parts: f_magic, f_target_id, f_nscns, f_opthdr, f_symptr,
// f_nsyms, every n_numaux and symbol index, and for each section s_scnptr
// (sections with data), s_relptr, s_nreloc, s_lnnoptr and s_nlnno.
// Section data follows the previous section's directly.
void layout_object(CoffObject& obj);

// Writes the object in its version and byte order, each part at the offset
// its header gives (gaps are zero). False, with `error`, when the headers
// disagree with the contents or a value does not fit the version.
bool write_object(const CoffObject& obj, std::vector<std::uint8_t>& out, std::string& error);

const char* storage_class_name(std::uint8_t sclass);  // nullptr when unknown
const char* reloc_type_name(std::uint16_t type);      // nullptr when unknown

}  // namespace kv::coff
