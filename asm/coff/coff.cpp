/*
 * Converts the records of COFF object files between structs and file bytes, for three format
 * versions and both byte orders. detect_magic yields the version and order that the decoders take,
 * and multi-byte numbers go through Fields, which places each byte by the requested order. Each
 * encode and decode pair must agree on its offsets, and the caller must pass a span at least as
 * long as the record. Helpers beside them choose the form of an auxiliary entry, keep the string
 * table and turn codes into names.
 */
#include "asm/coff/coff.hpp"

#include <algorithm>
#include <cstring>

namespace kv::coff {

// The shift to the left is done in int and the cast drops what passes bit 15, so 0x00C2 becomes
// 0xC200.
std::uint16_t swap16(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }

// The masks keep one moved byte each, so 0x11223344 becomes 0x44332211.
std::uint32_t swap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// The versions do not split the same way for each record: file headers and relocations set COFF0
// apart, section headers set COFF2 apart.
int file_header_size(CoffVersion v) { return v == CoffVersion::COFF0 ? kFileHeaderSizeV0 : kFileHeaderSize; }
int section_header_size(CoffVersion v) {
    return v == CoffVersion::COFF2 ? kSectionHeaderSizeV2 : kSectionHeaderSizeV01;
}
int relocation_size(CoffVersion v) { return v == CoffVersion::COFF0 ? kRelocSizeV0 : kRelocSize; }

// COFF0 is also recognised by a second magic when reading, but this gives just the main one, so a
// magic does not always survive a trip through CoffVersion.
std::uint16_t magic_of(CoffVersion v) {
    switch (v) {
        case CoffVersion::COFF0: return kMagicCoff0;
        case CoffVersion::COFF1: return kMagicCoff1;
        case CoffVersion::COFF2: break;
    }
    return kMagicCoff2;
}

namespace {

// Leaves v alone when the magic is unknown, so detect_magic can try twice with the same variable.
bool version_of_magic(std::uint16_t m, CoffVersion& v) {
    switch (m) {
        case kMagicCoff0:
        case kMagicCoff0Alt: v = CoffVersion::COFF0; return true;
        case kMagicCoff1: v = CoffVersion::COFF1; return true;
        case kMagicCoff2: v = CoffVersion::COFF2; return true;
        default: return false;
    }
}

// Field access in a byte order.
struct Fields {
    ByteOrder order;

    // Building the value from single bytes makes the result independent of the host's byte order
    // and of the pointer's alignment.
    std::uint16_t get16(const std::uint8_t* p) const {
        return order == ByteOrder::Little ? static_cast<std::uint16_t>(p[0] | p[1] << 8)
                                          : static_cast<std::uint16_t>(p[1] | p[0] << 8);
    }
    std::uint32_t get32(const std::uint8_t* p) const {
        // Widened to unsigned 32 bits first: as an int, a top byte of 0x80 or more shifted by 24
        // would run into the sign bit.
        const std::uint32_t b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
        return order == ByteOrder::Little ? (b0 | b1 << 8 | b2 << 16 | b3 << 24)
                                          : (b3 | b2 << 8 | b1 << 16 | b0 << 24);
    }
    void put16(std::uint8_t* p, std::uint16_t v) const {
        if (order == ByteOrder::Little) {
            p[0] = static_cast<std::uint8_t>(v);
            p[1] = static_cast<std::uint8_t>(v >> 8);
        } else {
            p[1] = static_cast<std::uint8_t>(v);
            p[0] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    void put32(std::uint8_t* p, std::uint32_t v) const {
        for (int i = 0; i < 4; ++i) {
            // Counts i from the lowest byte. For 0x11223344 in big-endian order, i = 0 puts 0x44
            // at p[3].
            const int at = order == ByteOrder::Little ? i : 3 - i;
            p[at] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }
};

// For bytes whose order does not follow the file's: auxiliary entries in memory and the operands
// of some relocations.
constexpr Fields kLE{ByteOrder::Little};

// Writes either kNameSize characters in place or four zero bytes and a string table offset. The
// offset follows the file's byte order, the characters do not.
void encode_name(const CoffName& n, const Fields& f, std::uint8_t* p) {
    if (n.in_string_table()) {
        std::memset(p, 0, 4);
        f.put32(p + 4, n.offset);
    } else {
        std::memcpy(p, n.text.data(), kNameSize);
    }
}

CoffName decode_name(const Fields& f, const std::uint8_t* p) {
    CoffName n;
    // An inline name starts with a character other than NUL, so four leading zero bytes mark the
    // offset form.
    if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) {
        n.offset = f.get32(p + 4);
    } else {
        std::memcpy(n.text.data(), p, kNameSize);
    }
    return n;
}

// Numeric fields of each auxiliary form: {offset, width}.
struct AuxField {
    // The offset counts from the start of the auxiliary entry, and the width is 2 or 4 bytes.
    int offset;
    int width;
};

// The tables are static, so the returned span stays valid after the call. Bytes that no field
// covers are never swapped, and AuxFile has no fields at all because it holds text.
std::span<const AuxField> aux_fields(AuxForm form) {
    static constexpr AuxField kSection[] = {{0, 4}, {4, 2}, {6, 2}};
    static constexpr AuxField kTag[] = {{4, 4}, {12, 4}};
    static constexpr AuxField kEos[] = {{0, 4}, {4, 4}};
    static constexpr AuxField kBlock[] = {{4, 2}, {12, 4}};
    static constexpr AuxField kFcn[] = {{0, 4}, {4, 2}, {6, 2}, {8, 4}, {12, 4}};
    static constexpr AuxField kFunction[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}};
    static constexpr AuxField kArray[] = {{0, 4}, {4, 4}, {8, 2}, {10, 2}, {12, 2}, {14, 2}};
    static constexpr AuxField kSymbol[] = {{0, 4}, {4, 4}};
    switch (form) {
        case AuxForm::AuxSection: return kSection;
        case AuxForm::AuxFile: return {};
        case AuxForm::AuxTag: return kTag;
        case AuxForm::AuxEos: return kEos;
        case AuxForm::AuxBlock: return kBlock;
        case AuxForm::AuxFcn: return kFcn;
        case AuxForm::AuxFunction: return kFunction;
        case AuxForm::AuxArray: return kArray;
        case AuxForm::AuxSymbol: break;
    }
    return kSymbol;
}

// Reverses the listed fields of an 18-byte entry in place.
void swap_aux_fields(std::uint8_t* p, AuxForm form) {
    // Reversing twice restores the bytes, so one routine serves both directions. It must run
    // exactly once per conversion.
    for (const AuxField& fld : aux_fields(form)) std::reverse(p + fld.offset, p + fld.offset + fld.width);
}

}  // namespace

// Reads the two bytes as little-endian and tries the word as it is, then swapped. The bytes C2 00
// give 0x00C2 and mean Little; 00 C2 give 0xC200, match only after the swap, and mean Big. When
// neither matches, version and order keep their old values.
bool detect_magic(std::uint8_t b0, std::uint8_t b1, CoffVersion& version, ByteOrder& order) {
    const auto word = static_cast<std::uint16_t>(b0 | b1 << 8);
    if (version_of_magic(word, version)) {
        order = ByteOrder::Little;
        return true;
    }
    if (version_of_magic(swap16(word), version)) {
        order = ByteOrder::Big;
        return true;
    }
    return false;
}

std::string CoffName::inline_text() const {
    // A name that fills all the bytes has no NUL; find then returns the end and the whole array is
    // taken.
    const auto end = std::find(text.begin(), text.end(), '\0');
    return std::string(text.begin(), end);
}

// Copies at most kNameSize characters and cuts a longer name without notice. Such names belong in
// the string table, through make_offset.
CoffName CoffName::make_inline(std::string_view name) {
    CoffName n;
    std::memcpy(n.text.data(), name.data(), std::min<std::size_t>(name.size(), kNameSize));
    return n;
}

CoffName CoffName::make_offset(std::uint32_t offset) {
    CoffName n;
    n.offset = offset;
    return n;
}

// Tells whether a header fits the narrower COFF0 and COFF1 layout. It has to be asked before
// encode_section_header, which cuts oversized values without a report. The first limit that is
// broken decides the answer.
SectionFit check_narrow_section_header(const CoffSectionHeader& h) {
    if (h.s_nreloc > 0xFFFF) return SectionFit::TooManyRelocs;
    if (h.s_nlnno > 0xFFFF) return SectionFit::TooManyLines;
    if (h.s_flags > 0xFFFF) return SectionFit::FlagsTooWide;
    if (h.s_page > 0xFF) return SectionFit::PageTooLarge;
    // The narrow layout is read back with its name always in place, so a string table offset would
    // come back as characters.
    if (h.s_name.in_string_table()) return SectionFit::LongName;
    return SectionFit::Ok;
}

// A range test, so it depends on the numeric order of the RELOP constants.
bool is_field_operator(std::uint16_t t) { return t >= RELOP_LOAD_UFIELD && t <= RELOP_STORE_SFIELD; }

// True for types below 0x4000 and for the push-symbol operator, with or without the section flag.
// The relocation codecs also use it to decide how the extra word is stored.
bool names_symbol(std::uint16_t t) {
    return t < 0x4000 || t == RELOP_PUSH_SYM || t == (RELOP_PUSH_SYM | RELOC_SECTION_REF);
}

// Packs three bytes with the bit offset lowest: offset 3, width 5 and container 32 give 0x200503.
// Each part is cut to 8 bits, so none can spill into its neighbour.
std::uint32_t field_operand(unsigned bit_offset, unsigned width, unsigned container) {
    return (bit_offset & 0xFF) | (width & 0xFF) << 8 | (container & 0xFF) << 16;
}

// A value outside the enumeration also ends up as "AuxSymbol", so the result is never null.
const char* aux_form_name(AuxForm form) {
    switch (form) {
        case AuxForm::AuxSection: return "AuxSection";
        case AuxForm::AuxFile: return "AuxFile";
        case AuxForm::AuxTag: return "AuxTag";
        case AuxForm::AuxEos: return "AuxEos";
        case AuxForm::AuxBlock: return "AuxBlock";
        case AuxForm::AuxFcn: return "AuxFcn";
        case AuxForm::AuxFunction: return "AuxFunction";
        case AuxForm::AuxArray: return "AuxArray";
        case AuxForm::AuxSymbol: break;
    }
    return "AuxSymbol";
}

// The storage class decides first, and the type's derivation settles what the class leaves open.
// Encoding and decoding an entry need the same form, since it determines which bytes are swapped.
AuxForm aux_form_for(const CoffSymbol& sym, std::string_view name, bool is_section_name) {
    switch (sym.n_sclass) {
        case C_FILE: return AuxForm::AuxFile;
        case C_STAT:
            // Other static symbols go on to the type test, so a static function gets AuxFunction
            // and a static array AuxArray.
            if (sym.n_type == 0 && is_section_name) return AuxForm::AuxSection;
            break;
        case C_STRTAG:
        case C_UNTAG:
        case C_ENTAG: return AuxForm::AuxTag;
        case C_EOS: return AuxForm::AuxEos;
        case C_BLOCK: return AuxForm::AuxBlock;
        // Only ".bf" has the fuller form; any other name of this class shares the block layout.
        case C_FCN: return name == ".bf" ? AuxForm::AuxFcn : AuxForm::AuxBlock;
        default: break;
    }
    switch (type_derivation(sym.n_type)) {
        case DT_FCN: return AuxForm::AuxFunction;
        case DT_ARY: return AuxForm::AuxArray;
        default: return AuxForm::AuxSymbol;
    }
}

// An entry in memory is little-endian whatever the file's order, so these accessors need no order
// argument. decode_aux and encode_aux convert at the border.
std::uint16_t CoffAuxEntry::u16_at(int offset) const { return kLE.get16(bytes.data() + offset); }
std::uint32_t CoffAuxEntry::u32_at(int offset) const { return kLE.get32(bytes.data() + offset); }
void CoffAuxEntry::set_u16(int offset, std::uint16_t v) { kLE.put16(bytes.data() + offset, v); }
void CoffAuxEntry::set_u32(int offset, std::uint32_t v) { kLE.put32(bytes.data() + offset, v); }

std::string CoffAuxEntry::file_name() const {
    const auto begin = bytes.begin();
    // The search stops at the end of the name area, because a name that fills it has no NUL.
    const auto end = std::find(begin, begin + kAuxFileNameSize, 0);
    return std::string(begin, end);
}

void CoffAuxEntry::set_file_name(std::string_view name) {
    // Cleared first, so a shorter name leaves no tail of an earlier one behind. Bytes after the
    // name area keep their values.
    std::fill(bytes.begin(), bytes.begin() + kAuxFileNameSize, 0);
    // A name longer than the area is cut.
    std::memcpy(bytes.data(), name.data(), std::min<std::size_t>(name.size(), kAuxFileNameSize));
}

// Appends the name with a NUL and returns the offset a CoffName needs. Equal names are not merged:
// adding one twice stores two copies with different offsets.
std::uint32_t CoffStringTable::add(std::string_view name) {
    // Taken before the insert, as the length afterwards would point behind the new name.
    const std::uint32_t offset = length();
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back('\0');
    present = true;
    return offset;
}

bool CoffStringTable::get(std::uint32_t offset, std::string& name) const {
    // Offsets 0 to 3 would fall in the length word at the front of the table, which holds no name.
    if (!present || offset < 4 || offset >= length()) return false;
    // Offsets count from that length word, but bytes starts behind it, so offset 4 is bytes[0]. An
    // offset into the middle of a name is accepted and gives its tail.
    const char* start = bytes.data() + (offset - 4);
    const char* end = bytes.data() + bytes.size();
    const char* nul = std::find(start, end, '\0');
    // Refuses text that runs to the end without a NUL, leaving name unchanged.
    if (nul == end) return false;
    name.assign(start, nul);
    return true;
}

// f_magic is written as the caller set it and is not derived from v, so the two have to match for
// the file to be read back as the same version.
void encode_file_header(const CoffFileHeader& h, CoffVersion v, ByteOrder o, std::span<std::uint8_t> out) {
    const Fields f{o};
    std::uint8_t* p = out.data();
    f.put16(p + 0, h.f_magic);
    f.put16(p + 2, h.f_nscns);
    f.put32(p + 4, h.f_timdat);
    f.put32(p + 8, h.f_symptr);
    f.put32(p + 12, h.f_nsyms);
    f.put16(p + 16, h.f_opthdr);
    f.put16(p + 18, h.f_flags);
    // A COFF0 header ends at byte 20 and has no room for a target id.
    if (v != CoffVersion::COFF0) f.put16(p + 20, h.f_target_id);
}

CoffFileHeader decode_file_header(std::span<const std::uint8_t> in, CoffVersion v, ByteOrder o) {
    const Fields f{o};
    const std::uint8_t* p = in.data();
    CoffFileHeader h;
    h.f_magic = f.get16(p + 0);
    h.f_nscns = f.get16(p + 2);
    h.f_timdat = f.get32(p + 4);
    h.f_symptr = f.get32(p + 8);
    h.f_nsyms = f.get32(p + 12);
    h.f_opthdr = f.get16(p + 16);
    h.f_flags = f.get16(p + 18);
    // COFF0 stores no target id, so the expected one is filled in and a later comparison needs no
    // special case for that version.
    h.f_target_id = v == CoffVersion::COFF0 ? kTargetId : f.get16(p + 20);
    return h;
}

// This header has one layout for all versions: two 16-bit fields and six 32-bit ones, 28 bytes in
// all.
void encode_optional_header(const CoffOptionalHeader& h, ByteOrder o, std::span<std::uint8_t> out) {
    const Fields f{o};
    std::uint8_t* p = out.data();
    f.put16(p + 0, h.o_magic);
    f.put16(p + 2, h.o_vstamp);
    f.put32(p + 4, h.o_tsize);
    f.put32(p + 8, h.o_dsize);
    f.put32(p + 12, h.o_bsize);
    f.put32(p + 16, h.o_entry);
    f.put32(p + 20, h.o_text_start);
    f.put32(p + 24, h.o_data_start);
}

CoffOptionalHeader decode_optional_header(std::span<const std::uint8_t> in, ByteOrder o) {
    const Fields f{o};
    const std::uint8_t* p = in.data();
    CoffOptionalHeader h;
    h.o_magic = f.get16(p + 0);
    h.o_vstamp = f.get16(p + 2);
    h.o_tsize = f.get32(p + 4);
    h.o_dsize = f.get32(p + 8);
    h.o_bsize = f.get32(p + 12);
    h.o_entry = f.get32(p + 16);
    h.o_text_start = f.get32(p + 20);
    h.o_data_start = f.get32(p + 24);
    return h;
}

// The first 32 bytes are common to all versions. From there COFF2 uses 32-bit counts and flags and
// ends at byte 48, while the older layout ends at byte 40.
void encode_section_header(const CoffSectionHeader& h, CoffVersion v, ByteOrder o, std::span<std::uint8_t> out) {
    const Fields f{o};
    std::uint8_t* p = out.data();
    encode_name(h.s_name, f, p);
    f.put32(p + 8, h.paddr);
    f.put32(p + 12, h.vaddr);
    f.put32(p + 16, h.s_size);
    f.put32(p + 20, h.s_scnptr);
    f.put32(p + 24, h.s_relptr);
    f.put32(p + 28, h.s_lnnoptr);
    if (v == CoffVersion::COFF2) {
        f.put32(p + 32, h.s_nreloc);
        f.put32(p + 36, h.s_nlnno);
        f.put32(p + 40, h.s_flags);
        f.put16(p + 44, h.s_reserved);
        f.put16(p + 46, h.s_page);
    } else {
        // The casts keep just the low bits: 0x10001 relocations would be stored as 1.
        // check_narrow_section_header finds such values beforehand.
        f.put16(p + 32, static_cast<std::uint16_t>(h.s_nreloc));
        f.put16(p + 34, static_cast<std::uint16_t>(h.s_nlnno));
        f.put16(p + 36, static_cast<std::uint16_t>(h.s_flags));
        p[38] = static_cast<std::uint8_t>(h.s_reserved);
        p[39] = static_cast<std::uint8_t>(h.s_page);
    }
}

CoffSectionHeader decode_section_header(std::span<const std::uint8_t> in, CoffVersion v, ByteOrder o) {
    const Fields f{o};
    const std::uint8_t* p = in.data();
    CoffSectionHeader h;
    // Four zero bytes at the start mean an offset in COFF2 alone; in the older versions they are
    // taken as part of the name.
    if (v == CoffVersion::COFF2) {
        h.s_name = decode_name(f, p);
    } else {
        std::memcpy(h.s_name.text.data(), p, kNameSize);  // always in place
    }
    h.paddr = f.get32(p + 8);
    h.vaddr = f.get32(p + 12);
    h.s_size = f.get32(p + 16);
    h.s_scnptr = f.get32(p + 20);
    h.s_relptr = f.get32(p + 24);
    h.s_lnnoptr = f.get32(p + 28);
    if (v == CoffVersion::COFF2) {
        h.s_nreloc = f.get32(p + 32);
        h.s_nlnno = f.get32(p + 36);
        h.s_flags = f.get32(p + 40);
        h.s_reserved = f.get16(p + 44);
        h.s_page = f.get16(p + 46);
    } else {
        // The narrow fields are unsigned and widen with zeros, so 0xFFFF is read as 65535 and not
        // as -1.
        h.s_nreloc = f.get16(p + 32);
        h.s_nlnno = f.get16(p + 34);
        h.s_flags = f.get16(p + 36);
        h.s_reserved = p[38];
        h.s_page = p[39];
    }
    return h;
}

// The operand of a field operator and the extra word of an operator keep the
// file's bytes: they are never swapped.
bool encode_relocation(const CoffRelocation& r, CoffVersion v, ByteOrder o, std::span<std::uint8_t> out) {
    const Fields f{o};
    std::uint8_t* p = out.data();
    const bool plain = names_symbol(r.r_type);
    // Both choices refer to existing objects, f or kLE, so the reference stays valid for the whole
    // function.
    const Fields& index_fields = is_field_operator(r.r_type) ? kLE : f;
    const Fields& extra_fields = plain ? f : kLE;
    f.put32(p + 0, r.r_vaddr);
    if (v == CoffVersion::COFF0) {
        // The index may be a signed value kept in an unsigned field, so the range test looks at it
        // as signed.
        const auto idx = static_cast<std::int32_t>(r.r_symndx);
        // COFF0 has 16 bits for the index. A field operand must fit them unsigned, anything else
        // signed: 40000 fits as a field operand but not as an index, while 0xFFFFFFFF fits as the
        // index -1. An operand with a non-zero container byte is above 0xFFFF and does not fit.
        const bool fits = is_field_operator(r.r_type) ? r.r_symndx <= 0xFFFF : (idx >= -32768 && idx <= 32767);
        index_fields.put16(p + 4, static_cast<std::uint16_t>(r.r_symndx));
        extra_fields.put16(p + 6, r.r_extra);
        f.put16(p + 8, r.r_type);
        // The record has been written in full by now, with the index cut to 16 bits, so on false
        // the caller must not use it.
        return fits;
    }
    index_fields.put32(p + 4, r.r_symndx);
    extra_fields.put16(p + 8, r.r_extra);
    f.put16(p + 10, r.r_type);
    return true;
}

CoffRelocation decode_relocation(std::span<const std::uint8_t> in, CoffVersion v, ByteOrder o) {
    const Fields f{o};
    const std::uint8_t* p = in.data();
    CoffRelocation r;
    r.r_vaddr = f.get32(p + 0);
    // The type comes last in the record but is read first, because it decides the byte order of
    // the index and the extra word.
    const int type_at = v == CoffVersion::COFF0 ? 8 : 10;
    r.r_type = f.get16(p + type_at);
    const bool plain = names_symbol(r.r_type);
    const Fields& index_fields = is_field_operator(r.r_type) ? kLE : f;
    const Fields& extra_fields = plain ? f : kLE;
    if (v == CoffVersion::COFF0) {
        const std::uint16_t idx = index_fields.get16(p + 4);
        // Mirrors the range test in encode_relocation: an index of 0xFFFF widens to 0xFFFFFFFF,
        // that is -1, while a field operand of 0xFFFF stays 65535.
        r.r_symndx = is_field_operator(r.r_type)
                         ? idx
                         : static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(idx)));
        r.r_extra = extra_fields.get16(p + 6);
    } else {
        r.r_symndx = index_fields.get32(p + 4);
        r.r_extra = extra_fields.get16(p + 8);
    }
    return r;
}

// Six bytes in every version, so no version is passed in.
void encode_lineno(const CoffLineno& l, ByteOrder o, std::span<std::uint8_t> out) {
    const Fields f{o};
    f.put32(out.data(), l.l_addr);
    f.put16(out.data() + 4, l.l_lnno);
}

CoffLineno decode_lineno(std::span<const std::uint8_t> in, ByteOrder o) {
    const Fields f{o};
    return CoffLineno{f.get32(in.data()), f.get16(in.data() + 4)};
}

// A symbol takes 18 bytes in every version. The count of auxiliary entries is written as given;
// those entries have to be encoded separately, right behind it.
void encode_symbol(const CoffSymbol& s, ByteOrder o, std::span<std::uint8_t> out) {
    const Fields f{o};
    std::uint8_t* p = out.data();
    encode_name(s.n_name, f, p);
    f.put32(p + 8, s.n_value);
    // A negative section number is stored in two's complement, so -1 becomes 0xFFFF; decode_symbol
    // turns it back by a cast to a signed type.
    f.put16(p + 12, static_cast<std::uint16_t>(s.n_scnum));
    f.put16(p + 14, s.n_type);
    p[16] = s.n_sclass;
    p[17] = s.n_numaux;
}

CoffSymbol decode_symbol(std::span<const std::uint8_t> in, ByteOrder o) {
    const Fields f{o};
    const std::uint8_t* p = in.data();
    CoffSymbol s;
    s.n_name = decode_name(f, p);
    s.n_value = f.get32(p + 8);
    s.n_scnum = static_cast<std::int16_t>(f.get16(p + 12));
    s.n_type = f.get16(p + 14);
    s.n_sclass = p[16];
    s.n_numaux = p[17];
    return s;
}

// Copies first and swaps in the output, so the entry itself stays little-endian and can be used
// again.
void encode_aux(const CoffAuxEntry& a, AuxForm form, ByteOrder o, std::span<std::uint8_t> out) {
    std::memcpy(out.data(), a.bytes.data(), kAuxSize);
    if (o == ByteOrder::Big) swap_aux_fields(out.data(), form);
}

// The form has to be worked out from the symbol before this call, as nothing in the entry's own
// bytes is consulted for it.
CoffAuxEntry decode_aux(std::span<const std::uint8_t> in, AuxForm form, ByteOrder o) {
    CoffAuxEntry a;
    std::memcpy(a.bytes.data(), in.data(), kAuxSize);
    if (o == ByteOrder::Big) swap_aux_fields(a.bytes.data(), form);
    return a;
}

// A class without a row gives a null pointer, so the result must be tested before it is printed.
// If a value had two rows, the first would win.
const char* storage_class_name(std::uint8_t sclass) {
    for (const auto& row : kStorageClassNames) {
        if (row.value == sclass) return row.name;
    }
    return nullptr;
}

// Also null for a type without a row. The whole 16-bit type is compared, so one with an extra flag
// bit set needs its own row to be found.
const char* reloc_type_name(std::uint16_t type) {
    for (const auto& row : kRelocTypeNames) {
        if (row.type == type) return row.name;
    }
    return nullptr;
}

}  // namespace kv::coff
