// Whole-file reading, layout and writing of objects.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <unordered_set>

#include "asm/coff/coff.hpp"

namespace kv::coff {
namespace {

// The result is cut to 511 characters, because vsnprintf never writes past buf, so a very long
// section name shortens the error text instead of overrunning the buffer.
std::string format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// True when `length` bytes at `offset` lie inside a file of `size` bytes.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // Subtracting instead of adding keeps a huge offset plus length from wrapping around, and the
    // first test keeps the subtraction from going below zero. With offset 90, length 20 and size
    // 100, 20 is compared with the 10 bytes left and refused. A zero length at offset == size
    // passes.
    return offset <= size && length <= size - offset;
}

int version_number(CoffVersion v) { return static_cast<int>(v); }

bool any_section_named(const std::vector<CoffSection>& sections, const std::string& name) {
    return std::any_of(sections.begin(), sections.end(), [&](const CoffSection& s) { return s.name == name; });
}

// The section names are looked at only for the one class that needs them.
AuxForm form_in(const std::vector<CoffSection>& sections, const CoffSymbolEntry& e) {
    // Testing class and type first lets the && below skip the linear scan over the sections for
    // every other symbol.
    const bool maybe_section = e.sym.n_sclass == C_STAT && e.sym.n_type == 0;
    return aux_form_for(e.sym, e.name, maybe_section && any_section_named(sections, e.name));
}

// The same through a set of the names, for walks over every symbol: a walk
// stays linear however many sections the file has.
class SectionNames {
public:
    // The names are copied in, so build this only once every section has its final name; a later
    // rename is not seen. Duplicate names collapse into one, which is enough for a membership
    // test.
    explicit SectionNames(const std::vector<CoffSection>& sections) {
        for (const CoffSection& s : sections) names_.insert(s.name);
    }
    // Must apply the same condition as form_in, or aux_form() and aux_forms() would disagree about
    // the same symbol.
    AuxForm form(const CoffSymbolEntry& e) const {
        const bool maybe_section = e.sym.n_sclass == C_STAT && e.sym.n_type == 0;
        return aux_form_for(e.sym, e.name, maybe_section && names_.count(e.name) != 0);
    }

private:
    std::unordered_set<std::string> names_;
};

// An inline name cannot fail here; false comes solely from a string-table lookup that rejects the
// offset.
bool read_name(const CoffName& n, const CoffStringTable& strings, std::string& name) {
    if (!n.in_string_table()) {
        name = n.inline_text();
        return true;
    }
    return strings.get(n.offset, name);
}

// Call this only after read_name has failed. It tells a missing table apart from an offset the
// table does not cover, and `what` names the section or symbol at the front of the message.
std::string name_error(const char* what, const CoffName& n, const CoffStringTable& strings) {
    if (!strings.present) return format("%s has a long name but the file has no string table", what);
    return format("%s: name offset %u is outside the string table (length %u)", what, n.offset, strings.length());
}

}  // namespace

// Each stage relies on the one before: the string table must be loaded before any long name is
// resolved, and section names before the form of auxiliary entries can be chosen. Each range is
// checked against the file size before it is read. `out` is filled along the way, so after a false
// return it holds whatever was decoded up to the failure.
bool read_object(std::span<const std::uint8_t> bytes, CoffObject& out, std::string& error,
                 const ReadOptions& options) {
    out = CoffObject{};
    const std::uint64_t size = bytes.size();
    const std::uint8_t* base = bytes.data();
    if (size < 2) {
        error = "file too short for a file header";
        return false;
    }
    CoffVersion v;
    ByteOrder o;
    if (!detect_magic(base[0], base[1], v, o)) {
        // No byte order is known at this point, so the value is shown low byte first: bytes 0x34
        // 0x12 print as 0x1234.
        error = format("unknown magic number 0x%04x", base[0] | base[1] << 8);
        return false;
    }
    out.version = v;
    out.order = o;
    const int hsize = file_header_size(v);
    if (size < static_cast<std::uint64_t>(hsize)) {
        error = "truncated file header";
        return false;
    }
    CoffFileHeader& h = out.header;
    h = decode_file_header(bytes.first(hsize), v, o);
    // COFF0 files are exempt from this test whatever the option says.
    if (options.check_target_id && v != CoffVersion::COFF0 && h.f_target_id != kTargetId) {
        error = format("unknown target id 0x%04x", h.f_target_id);
        return false;
    }

    std::uint64_t pos = hsize;
    if (!inside(pos, h.f_opthdr, size)) {
        error = format("optional header of %u bytes runs past the end of the file", h.f_opthdr);
        return false;
    }
    // Only a header of exactly the standard size is decoded. Any other non-zero length is kept as
    // raw bytes, which lets write_object put it back unchanged.
    if (h.f_opthdr == kOptionalHeaderSize) {
        out.optional = decode_optional_header(bytes.subspan(pos, kOptionalHeaderSize), o);
    } else if (h.f_opthdr != 0) {
        out.optional_raw.assign(base + pos, base + pos + h.f_opthdr);
    }
    pos += h.f_opthdr;

    const int shsize = section_header_size(v);
    // The count is checked before the resize and the subspan calls below rely on it. With
    // read_sections off, the section list stays empty while symbols and strings are still read, so
    // no symbol can then match a section name.
    if (options.read_sections && !inside(pos, std::uint64_t{h.f_nscns} * shsize, size)) {
        error = format("%u section headers run past the end of the file", h.f_nscns);
        return false;
    }
    out.sections.resize(options.read_sections ? h.f_nscns : 0);
    for (unsigned i = 0; i < out.sections.size(); ++i) {
        out.sections[i].header = decode_section_header(bytes.subspan(pos + std::uint64_t{i} * shsize, shsize), v, o);
    }

    // Symbol table and string table.
    if (h.f_nsyms != 0 && h.f_symptr == 0) {
        error = format("%u symbols but no symbol-table offset", h.f_nsyms);
        return false;
    }
    // Widened before multiplying, since a large 32-bit count times the entry size could wrap and
    // slip past the range check.
    const std::uint64_t symbytes = std::uint64_t{h.f_nsyms} * kSymbolSize;
    if (h.f_symptr != 0 && !inside(h.f_symptr, symbytes, size)) {
        error = format("symbol table of %u entries at offset %u runs past the end of the file", h.f_nsyms,
                       h.f_symptr);
        return false;
    }
    if (h.f_symptr != 0) {
        // The string table has no offset field of its own; it starts right behind the last symbol
        // entry. If the file ends exactly there, it has no string table, and that is not an error.
        const std::uint64_t strpos = h.f_symptr + symbytes;
        if (strpos < size) {
            if (size - strpos < 4) {
                error = "truncated string-table length";
                return false;
            }
            // Bytes promote to signed int, so the top byte is cast to unsigned before the shift by
            // 24; a value of 0x80 or more would otherwise reach the sign bit. Little-endian bytes
            // 10 00 00 00 (hex) give 16.
            const std::uint32_t len = o == ByteOrder::Little
                                          ? (base[strpos] | base[strpos + 1] << 8 | base[strpos + 2] << 16 |
                                             static_cast<std::uint32_t>(base[strpos + 3]) << 24)
                                          : (base[strpos + 3] | base[strpos + 2] << 8 | base[strpos + 1] << 16 |
                                             static_cast<std::uint32_t>(base[strpos]) << 24);
            // The length counts its own four bytes, so 4 means an empty table and anything smaller
            // is malformed.
            if (len < 4 || len > size - strpos) {
                error = format("bad string-table length %u", len);
                return false;
            }
            // The closing NUL guarantees that a name starting anywhere in the table ends inside
            // it. An empty table has no last character to test.
            if (len > 4 && base[strpos + len - 1] != 0) {
                error = "string table does not end with a NUL";
                return false;
            }
            out.strings.present = true;
            // The four length bytes are left out of the stored text; write_object generates them
            // again.
            out.strings.bytes.assign(base + strpos + 4, base + strpos + len);
        }
    }

    // Sections: names, data, relocation and line entries.
    const int rsize = relocation_size(v);
    for (unsigned i = 0; i < out.sections.size(); ++i) {
        CoffSection& s = out.sections[i];
        const CoffSectionHeader& sh = s.header;
        if (!read_name(sh.s_name, out.strings, s.name)) {
            // Sections are numbered from 1 in messages, while symbols are reported by their
            // zero-based table index.
            error = name_error(format("section %u", i + 1).c_str(), sh.s_name, out.strings);
            return false;
        }
        // A zero offset means the section has no raw data in the file. s_size may still be
        // non-zero, as for an uninitialized section, so it is not checked here.
        if (sh.s_scnptr != 0) {
            // s_size counts 16-bit words: a size of 3 covers 6 bytes.
            const std::uint64_t len = 2 * std::uint64_t{sh.s_size};
            if (!inside(sh.s_scnptr, len, size)) {
                error = format("section %s: raw data of %u words at offset %u runs past the end of the file",
                               s.name.c_str(), sh.s_size, sh.s_scnptr);
                return false;
            }
            s.data.assign(base + sh.s_scnptr, base + sh.s_scnptr + len);
        }
        if (sh.s_relptr != 0) {
            // Checking the count against the file size comes before the reserve, so a corrupt
            // count cannot trigger an allocation out of proportion to the file.
            if (!inside(sh.s_relptr, std::uint64_t{sh.s_nreloc} * rsize, size)) {
                error = format("section %s: %u relocation entries at offset %u run past the end of the file",
                               s.name.c_str(), sh.s_nreloc, sh.s_relptr);
                return false;
            }
            s.relocs.reserve(sh.s_nreloc);
            for (std::uint32_t k = 0; k < sh.s_nreloc; ++k) {
                s.relocs.push_back(decode_relocation(bytes.subspan(sh.s_relptr + std::uint64_t{k} * rsize, rsize), v, o));
            }
        }
        if (sh.s_lnnoptr != 0) {
            if (!inside(sh.s_lnnoptr, std::uint64_t{sh.s_nlnno} * kLinenoSize, size)) {
                error = format("section %s: %u line-number entries at offset %u run past the end of the file",
                               s.name.c_str(), sh.s_nlnno, sh.s_lnnoptr);
                return false;
            }
            s.lines.reserve(sh.s_nlnno);
            for (std::uint32_t k = 0; k < sh.s_nlnno; ++k) {
                s.lines.push_back(decode_lineno(bytes.subspan(sh.s_lnnoptr + std::uint64_t{k} * kLinenoSize, kLinenoSize), o));
            }
        }
    }

    // Symbols with their auxiliary entries.
    std::vector<bool> is_symbol(h.f_nsyms, false);
    const SectionNames section_names(out.sections);
    // Table indexes count auxiliary entries too, so the step depends on each symbol. A symbol at
    // index 6 with one auxiliary entry is followed by the symbol at index 8.
    for (std::uint32_t i = 0; i < h.f_nsyms;) {
        CoffSymbolEntry e;
        e.index = i;
        e.sym = decode_symbol(bytes.subspan(h.f_symptr + std::uint64_t{i} * kSymbolSize, kSymbolSize), o);
        // The symbol itself takes one of the remaining entries, hence >= and not >. With 10
        // entries and i at 7, three are left and at most two can be auxiliary. The check also
        // keeps the last step from carrying i past f_nsyms.
        if (e.sym.n_numaux >= h.f_nsyms - i) {
            error = format("symbol %u: %u auxiliary entries run past the %u entries of the symbol table", i,
                           e.sym.n_numaux, h.f_nsyms);
            return false;
        }
        if (!read_name(e.sym.n_name, out.strings, e.name)) {
            error = name_error(format("symbol %u", i).c_str(), e.sym.n_name, out.strings);
            return false;
        }
        // The form depends on the symbol's class, type and name, so the name must be resolved
        // first. Without auxiliary entries the value is never used and the lookup is skipped.
        const AuxForm form = e.sym.n_numaux != 0 ? section_names.form(e) : AuxForm::AuxSymbol;
        for (unsigned k = 1; k <= e.sym.n_numaux; ++k) {
            e.aux.push_back(decode_aux(bytes.subspan(h.f_symptr + std::uint64_t{i + k} * kSymbolSize, kAuxSize), form, o));
        }
        // Slots of auxiliary entries stay false, so that a reference into the middle of a symbol
        // is refused below.
        is_symbol[i] = true;
        // The step has to read n_numaux before the entry is moved away on the next line.
        i += 1 + e.sym.n_numaux;
        out.symbols.push_back(std::move(e));
    }

    if (options.check_symbol_indexes) {
        // The range test must come first, since indexing the vector with an unchecked value would
        // read outside it. This pass runs after the symbol loop because a section may refer to any
        // symbol in the table.
        auto good = [&](std::uint32_t index) { return index < h.f_nsyms && is_symbol[index]; };
        for (const CoffSection& s : out.sections) {
            for (std::size_t k = 0; k < s.relocs.size(); ++k) {
                const CoffRelocation& r = s.relocs[k];
                // Two kinds of entry are exempt: types that name no symbol, and the reserved index
                // RELOC_HOLDING_SECTION, which is no position in the table.
                if (names_symbol(r.r_type) && r.r_symndx != RELOC_HOLDING_SECTION && !good(r.r_symndx)) {
                    error = format("section %s: relocation entry %zu names symbol index %u, which is not a symbol",
                                   s.name.c_str(), k, r.r_symndx);
                    return false;
                }
            }
            for (std::size_t k = 0; k < s.lines.size(); ++k) {
                const CoffLineno& l = s.lines[k];
                // A line number of 0 marks an entry whose l_addr holds a symbol index; in other
                // entries l_addr is not checked.
                if (l.l_lnno == 0 && !good(l.l_addr)) {
                    error = format("section %s: line entry %zu names symbol index %u, which is not a symbol",
                                   s.name.c_str(), k, l.l_addr);
                    return false;
                }
            }
        }
    }
    return true;
}

// Returns a position in `symbols`, not a table index. The binary search needs the entries in
// ascending index order, as read_object and layout_object leave them. With indexes 0, 2, 4, 6, 8,
// asking for 6 gives position 3, while asking for 3 lands on 4 and gives nullopt, because 3 is an
// auxiliary slot.
std::optional<std::size_t> CoffObject::find_symbol(std::uint32_t index) const {
    const auto it = std::lower_bound(symbols.begin(), symbols.end(), index,
                                     [](const CoffSymbolEntry& e, std::uint32_t i) { return e.index < i; });
    if (it == symbols.end() || it->index != index) return std::nullopt;
    return static_cast<std::size_t>(it - symbols.begin());
}

// May scan every section on each call; use aux_forms() when walking the whole symbol table.
AuxForm CoffObject::aux_form(const CoffSymbolEntry& e) const { return form_in(sections, e); }

// The result runs parallel to `symbols`, with an element even for symbols that have no auxiliary
// entries, so both can share one subscript.
std::vector<AuxForm> CoffObject::aux_forms() const {
    const SectionNames names(sections);
    std::vector<AuxForm> forms;
    forms.reserve(symbols.size());
    for (const CoffSymbolEntry& e : symbols) forms.push_back(names.form(e));
    return forms;
}

// Both copies of the name must change together: e.name is matched against section names, while
// e.sym is what gets encoded. A name of exactly kNameSize characters still fits inline.
void set_symbol_name(CoffObject& obj, CoffSymbolEntry& e, std::string_view name) {
    e.name = std::string(name);
    e.sym.n_name = name.size() <= kNameSize ? CoffName::make_inline(name) : CoffName::make_offset(obj.strings.add(name));
}

// Returns true only when the name had to be cut. That happens for a long name in any version but
// COFF2, whose section headers alone can refer to the string table.
bool set_section_name(CoffObject& obj, CoffSection& s, std::string_view name) {
    if (name.size() <= kNameSize) {
        s.name = std::string(name);
        s.header.s_name = CoffName::make_inline(name);
        return false;
    }
    if (obj.version == CoffVersion::COFF2) {
        s.name = std::string(name);
        s.header.s_name = CoffName::make_offset(obj.strings.add(name));
        return false;
    }
    // The readable name is cut as well, so it equals what a later read of the file yields. A
    // symbol meant to match this section must use the shortened name.
    s.name = std::string(name.substr(0, kNameSize));
    s.header.s_name = CoffName::make_inline(s.name);
    return true;
}

// Places the headers first, then the raw data of all sections, all relocations, all line entries
// and finally the symbols. Run it after the last change to any of these, since counts and offsets
// are taken from the current contents. It does not set s_size, which the caller must keep equal to
// half the data's byte count.
void layout_object(CoffObject& obj) {
    const CoffVersion v = obj.version;
    CoffFileHeader& h = obj.header;
    h.f_magic = magic_of(v);
    h.f_target_id = kTargetId;
    h.f_nscns = static_cast<std::uint16_t>(obj.sections.size());
    h.f_opthdr = obj.optional ? kOptionalHeaderSize : static_cast<std::uint16_t>(obj.optional_raw.size());
    std::uint32_t pos = file_header_size(v) + h.f_opthdr +
                        static_cast<std::uint32_t>(obj.sections.size()) * section_header_size(v);
    for (CoffSection& s : obj.sections) {
        // An empty part gets offset 0, which both the reader and the writer take to mean that it
        // is absent.
        s.header.s_scnptr = s.data.empty() ? 0 : pos;
        pos += static_cast<std::uint32_t>(s.data.size());
    }
    for (CoffSection& s : obj.sections) {
        s.header.s_nreloc = static_cast<std::uint32_t>(s.relocs.size());
        s.header.s_relptr = s.relocs.empty() ? 0 : pos;
        pos += static_cast<std::uint32_t>(s.relocs.size()) * relocation_size(v);
    }
    for (CoffSection& s : obj.sections) {
        s.header.s_nlnno = static_cast<std::uint32_t>(s.lines.size());
        s.header.s_lnnoptr = s.lines.empty() ? 0 : pos;
        pos += static_cast<std::uint32_t>(s.lines.size()) * kLinenoSize;
    }
    std::uint32_t index = 0;
    for (CoffSymbolEntry& e : obj.symbols) {
        e.sym.n_numaux = static_cast<std::uint8_t>(e.aux.size());
        // Renumbering leaves r_symndx and l_addr alone, so relocations and line entries must
        // already hold the indexes assigned here. Five symbols with 1, 1, 1, 1 and 0 auxiliary
        // entries get 0, 2, 4, 6 and 8, and f_nsyms becomes 9.
        e.index = index;
        index += 1 + static_cast<std::uint32_t>(e.aux.size());
    }
    h.f_nsyms = index;
    h.f_symptr = index != 0 ? pos : 0;
}

// Computes no header fields: it checks the stored counts and offsets against the contents and then
// writes each part where its header says. An object that was read can thus keep its own layout,
// while a newly built one needs layout_object first. `out` is untouched until these checks have
// passed.
bool write_object(const CoffObject& obj, std::vector<std::uint8_t>& out, std::string& error) {
    const CoffVersion v = obj.version;
    const ByteOrder o = obj.order;
    const CoffFileHeader& h = obj.header;
    const int hsize = file_header_size(v);
    const int shsize = section_header_size(v);
    const int rsize = relocation_size(v);

    if (h.f_nscns != obj.sections.size()) {
        error = format("f_nscns is %u but there are %zu sections", h.f_nscns, obj.sections.size());
        return false;
    }
    const std::size_t opt_size = obj.optional ? kOptionalHeaderSize : obj.optional_raw.size();
    if (h.f_opthdr != opt_size) {
        error = format("f_opthdr is %u but the optional header has %zu bytes", h.f_opthdr, opt_size);
        return false;
    }
    std::uint64_t entries = 0;
    for (const CoffSymbolEntry& e : obj.symbols) {
        if (e.sym.n_numaux != e.aux.size()) {
            error = format("symbol %s: n_numaux is %u but it has %zu auxiliary entries", e.name.c_str(),
                           e.sym.n_numaux, e.aux.size());
            return false;
        }
        entries += 1 + e.aux.size();
    }
    if (h.f_nsyms != entries) {
        error = format("f_nsyms is %u but the symbol table has %llu entries", h.f_nsyms,
                       static_cast<unsigned long long>(entries));
        return false;
    }
    if (h.f_nsyms != 0 && h.f_symptr == 0) {
        error = "symbols without a symbol-table offset";
        return false;
    }
    // The table's position follows from f_symptr, so without that offset there is nowhere to put
    // it.
    if (obj.strings.present && h.f_symptr == 0) {
        error = "a string table without a symbol-table offset";
        return false;
    }

    // Extent of the file.
    std::uint64_t end = hsize + opt_size + std::uint64_t{h.f_nscns} * shsize;
    for (const CoffSection& s : obj.sections) {
        const CoffSectionHeader& sh = s.header;
        if (v != CoffVersion::COFF2) {
            const SectionFit fit = check_narrow_section_header(sh);
            if (fit != SectionFit::Ok) {
                // Indexed by the SectionFit value, so the texts must stay in the order of the
                // enumerators. The empty first slot belongs to Ok, which never gets here.
                static const char* const kWhat[] = {"", "relocation count", "line-number count", "flags", "page",
                                                    "long name"};
                error = format("section %s: %s does not fit version %d", s.name.c_str(),
                               kWhat[static_cast<int>(fit)], version_number(v));
                return false;
            }
        }
        // With an offset, the data must match s_size exactly; without one, it must be empty and
        // s_size is left free. A section of 5 words with no data and offset 0 is therefore
        // accepted.
        if (sh.s_scnptr != 0 ? s.data.size() != 2 * std::uint64_t{sh.s_size} : !s.data.empty()) {
            error = format("section %s: %zu bytes of data for s_size %u and s_scnptr %u", s.name.c_str(),
                           s.data.size(), sh.s_size, sh.s_scnptr);
            return false;
        }
        if (sh.s_relptr != 0 ? s.relocs.size() != sh.s_nreloc : !s.relocs.empty()) {
            error = format("section %s: %zu relocation entries for s_nreloc %u and s_relptr %u", s.name.c_str(),
                           s.relocs.size(), sh.s_nreloc, sh.s_relptr);
            return false;
        }
        if (sh.s_lnnoptr != 0 ? s.lines.size() != sh.s_nlnno : !s.lines.empty()) {
            error = format("section %s: %zu line entries for s_nlnno %u and s_lnnoptr %u", s.name.c_str(),
                           s.lines.size(), sh.s_nlnno, sh.s_lnnoptr);
            return false;
        }
        // Parts may lie in any order, so the file size is the furthest end of any of them and not
        // a running sum.
        if (sh.s_scnptr != 0) end = std::max(end, sh.s_scnptr + s.data.size());
        if (sh.s_relptr != 0) end = std::max(end, sh.s_relptr + s.relocs.size() * rsize);
        if (sh.s_lnnoptr != 0) end = std::max(end, sh.s_lnnoptr + s.lines.size() * std::uint64_t{kLinenoSize});
    }
    std::uint64_t strpos = 0;
    if (h.f_symptr != 0) {
        strpos = h.f_symptr + entries * kSymbolSize;
        end = std::max(end, strpos);
        if (obj.strings.present) end = std::max(end, strpos + obj.strings.length());
    }
    // Offsets come straight from the headers, so a few bytes placed near 4 GB would otherwise
    // demand a buffer of that size. This must precede the allocation.
    if (end > 0x7FFFFFFF) {
        error = "object too large";
        return false;
    }

    // Zero filling gives gaps between the parts a defined content.
    out.assign(end, 0);
    // Does no bounds check itself; it relies on `end` having covered every part written through
    // it.
    auto at = [&](std::uint64_t offset, std::size_t len) { return std::span<std::uint8_t>(out.data() + offset, len); };
    encode_file_header(h, v, o, at(0, hsize));
    if (obj.optional) {
        encode_optional_header(*obj.optional, o, at(hsize, kOptionalHeaderSize));
    } else {
        std::copy(obj.optional_raw.begin(), obj.optional_raw.end(), out.begin() + hsize);
    }
    std::uint64_t pos = hsize + opt_size;
    for (const CoffSection& s : obj.sections) {
        const CoffSectionHeader& sh = s.header;
        encode_section_header(sh, v, o, at(pos, shsize));
        pos += shsize;
        // For a section without data the offset is 0, but the copy is then empty and leaves the
        // file header intact.
        std::copy(s.data.begin(), s.data.end(), out.begin() + sh.s_scnptr);
        for (std::size_t k = 0; k < s.relocs.size(); ++k) {
            // The one failure that can occur after writing has begun; `out` then holds a partly
            // filled image that the caller must not use.
            if (!encode_relocation(s.relocs[k], v, o, at(sh.s_relptr + k * rsize, rsize))) {
                error = format("section %s: relocation entry %zu: symbol index %u does not fit version 0",
                               s.name.c_str(), k, s.relocs[k].r_symndx);
                return false;
            }
        }
        for (std::size_t k = 0; k < s.lines.size(); ++k) {
            encode_lineno(s.lines[k], o, at(sh.s_lnnoptr + k * kLinenoSize, kLinenoSize));
        }
    }
    std::uint64_t sympos = h.f_symptr;
    const SectionNames section_names(obj.sections);
    for (const CoffSymbolEntry& e : obj.symbols) {
        encode_symbol(e.sym, o, at(sympos, kSymbolSize));
        sympos += kSymbolSize;
        // Chosen by the same rule as in read_object, so entries are encoded in the form they were
        // decoded with.
        const AuxForm form = e.aux.empty() ? AuxForm::AuxSymbol : section_names.form(e);
        for (const CoffAuxEntry& a : e.aux) {
            encode_aux(a, form, o, at(sympos, kAuxSize));
            sympos += kAuxSize;
        }
    }
    if (h.f_symptr != 0 && obj.strings.present) {
        const std::uint32_t len = obj.strings.length();
        std::uint8_t* p = out.data() + strpos;
        for (int i = 0; i < 4; ++i) {
            // Step i stores the i-th lowest byte, mirrored for big endian. A length of 0x1234
            // becomes 34 12 00 00 or 00 00 12 34.
            p[o == ByteOrder::Little ? i : 3 - i] = static_cast<std::uint8_t>(len >> (8 * i));
        }
        std::copy(obj.strings.bytes.begin(), obj.strings.bytes.end(), p + 4);
    }
    return true;
}

}  // namespace kv::coff
