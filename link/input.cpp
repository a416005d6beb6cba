/*
 * Reads the inputs of a link and enters what they hold into the LinkContext. load_input tells
 * objects, archives and command files apart by content, and load_object turns one object image
 * into an InputFile with its sections, symbols and tags. The parsing is done by ObjectReader,
 * whose steps depend on each other: the header gives the byte order, the string table gives the
 * names, and the relocations are noted before the symbol table that resolves them. Offsets, counts
 * and indexes from the object are checked before they are followed, and a bad one is mostly fatal.
 */
#include "link/input.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include "common/paths.hpp"
#include "link/archive_load.hpp"
#include "link/cmdfile.hpp"
#include "link/context.hpp"
#include "link/report.hpp"
#include "link/tags.hpp"
#include "link/templates.hpp"

namespace kv::link {

namespace coff = kv::coff;

void add_section_reference(InputSection& from, InputSection& to) {
    // A short list is searched; a long one through a set beside it, so
    // that a section that refers to many others is not quadratic.
    constexpr std::size_t kShort = 16;
    if (from.section_refs.size() < kShort) {
        for (InputSection* s : from.section_refs)
            if (s == &to) return;
    } else {
        // The set is filled from the list on the first call that finds 16 entries, and from then
        // on both grow together. The list stays the real record and keeps the order of first
        // reference.
        if (from.section_ref_set.empty())
            from.section_ref_set.insert(from.section_refs.begin(), from.section_refs.end());
        if (!from.section_ref_set.insert(&to).second) return;
    }
    from.section_refs.push_back(&to);
}

namespace {

// The key of an input in LinkContext::input_index: names compare without
// regard to case.
std::string input_key(const std::string& name, const std::string& member) {
    std::string key;
    key.reserve(name.size() + 1 + member.size());
    for (char c : name) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The zero byte keeps the two parts apart, so file "ab" with member "c" and file "a" with
    // member "bc" get different keys. It is there for an empty member too.
    key += '\0';
    for (char c : member) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// Reads the parts of one object, reporting a fault fatally and naming the
// file (and the member).
class ObjectReader {
public:
    // Keeps only references and a view, so the bytes and the file must outlive the reader.
    ObjectReader(LinkContext& ctx, ByteSpan bytes, InputFile& file)
        : ctx_(ctx), bytes_(bytes), f_(file) {}

    void read();

private:
    // `count` bytes at `offset`, or a fatal `format` naming the file.
    ByteSpan at(std::uint64_t offset, std::uint64_t count, const char* format) {
        // The count is compared with what is left after the offset. A test of offset + count could
        // wrap around for large values and let them through.
        if (offset > bytes_.size() || count > bytes_.size() - offset) fail(format);
        return bytes_.subspan(offset, count);
    }
    [[noreturn]] void fail(const char* format) {
        std::string file = file_label(f_);
        report_plain(ctx_, kFatal, format, file.c_str());
        fatal_exit(ctx_);
    }
    [[noreturn]] void unknown() {
        if (f_.is_member())
            report_plain(ctx_, kFatal, msg::kMemberUnknown, f_.name.c_str(), f_.member.c_str());
        report_plain(ctx_, kFatal, msg::kFileUnknown, f_.name.c_str());
        fatal_exit(ctx_);
    }
    [[noreturn]] void bad(const char* what) {
        if (f_.is_member())
            report_plain(ctx_, kFatal, msg::kBadMemberField, what, f_.name.c_str(), f_.member.c_str());
        report_plain(ctx_, kFatal, msg::kBadObjectField, what, f_.name.c_str());
        fatal_exit(ctx_);
    }

    std::string name_of(const coff::CoffName& n) {
        // Short names lie in the record itself, longer ones are offsets into the string table, so
        // read_string_table must come before the first call. A table that is absent becomes fatal
        // only here, when a name needs it.
        if (!n.in_string_table()) return n.inline_text();
        if (!f_.strings.present) fail(msg::kNoStringTable);
        std::string s;
        if (!f_.strings.get(n.offset, s)) bad("string table offset");
        return s;
    }

    void read_file_header();
    void merge_target_flags();
    void read_sections();
    void read_string_table();
    void psymtab();

    // One symbol as it is read: the raw record, the image handed on to the symbol and tag records,
    // and its auxiliary entries. The tag index is set only for a nonzero index that was checked
    // against the size of the table.
    struct Entry {
        coff::CoffSymbol raw;
        SymbolImage img;
        std::vector<coff::CoffAuxEntry> aux;
        std::optional<std::uint32_t> tag_index;
    };
    static bool structured(std::uint16_t type);
    // One symbol with its auxiliary entries; checks the indexes they hold.
    Entry read_entry(std::uint64_t& pos, std::uint32_t index);
    TagEntry tag_entry(const Entry& e, std::uint32_t index);

    LinkContext& ctx_;
    ByteSpan bytes_;
    InputFile& f_;
    coff::ByteOrder order_ = coff::ByteOrder::Little;
    std::vector<coff::CoffSectionHeader> headers_;
};

void ObjectReader::read_file_header() {
    ByteSpan h = at(0, coff::kFileHeaderSize, msg::kCantReadHeader);
    coff::CoffVersion v;
    // The two magic bytes settle both the version and the byte order, which every later decoding
    // step needs.
    if (!coff::detect_magic(h[0], h[1], v, order_)) unknown();
    f_.version = v;
    f_.swapped = order_ == coff::ByteOrder::Big;
    f_.header = coff::decode_file_header(h, v, order_);
    // Only versions 1 and 2 carry a target id.
    if (v != coff::CoffVersion::COFF0 && f_.header.f_target_id != coff::kTargetId) unknown();
}

// The first object sets the processor flags of the run and later ones must match them. The two
// generations in kOldGenerations may be mixed and give Q45: a Q45 object after a Q40 one raises
// the run to Q45, and a Q40 object after a Q45 one leaves it there. Another mismatch is an error,
// but reading goes on.
void ObjectReader::merge_target_flags() {
    std::uint16_t proc = f_.header.f_flags & coff::F_PROC_MASK;
    constexpr std::uint16_t kOldGenerations = coff::F_PROC_Q40 | coff::F_PROC_Q45;
    if (!ctx_.proc_flags) {
        ctx_.proc_flags = proc;
        ctx_.byte_order_flags = f_.header.f_flags & (coff::F_BYTES_LE | coff::F_BYTES_BE);
        return;
    }
    if (proc == *ctx_.proc_flags) return;
    if ((proc & kOldGenerations) && (*ctx_.proc_flags & kOldGenerations)) {
        ctx_.proc_flags = coff::F_PROC_Q45;
        return;
    }
    if (f_.is_member())
        report_plain(ctx_, kError, msg::kIncompatibleMember, f_.name.c_str(), f_.member.c_str());
    else
        report_plain(ctx_, kError, msg::kIncompatibleFile, f_.name.c_str());
}

// The headers follow the file header and the optional header. One bounds check covers the whole
// table, so the slices cut from it need none. Names are left for read, as the string table is not
// loaded yet.
void ObjectReader::read_sections() {
    std::uint64_t start = static_cast<std::uint64_t>(coff::file_header_size(f_.version)) + f_.header.f_opthdr;
    int size = coff::section_header_size(f_.version);
    ByteSpan all = at(start, static_cast<std::uint64_t>(f_.header.f_nscns) * size, msg::kBadSectionHeaders);
    for (int i = 0; i < f_.header.f_nscns; ++i)
        headers_.push_back(coff::decode_section_header(all.subspan(static_cast<std::size_t>(i) * size, size),
                                                       f_.version, order_));
}

void ObjectReader::read_string_table() {
    // The string table starts right after the last symbol entry. Position 0 means that the object
    // has neither a symbol table nor symbols.
    std::uint64_t pos = f_.header.f_symptr + static_cast<std::uint64_t>(coff::kSymbolSize) * f_.header.f_nsyms;
    if (pos == 0) return;
    // A member that has no more than a length field after its symbols is taken to have no strings,
    // which is not an error.
    if (f_.is_member() && bytes_.size() <= pos + 4) return;
    if (pos > bytes_.size() || bytes_.size() - pos < 4) {
        if (f_.is_member()) fail(msg::kStringTableRead);
        // A plain object goes on without the table here; name_of fails later if a name needs it.
        return;
    }
    const std::uint8_t* p = bytes_.data() + pos;
    // Put together byte by byte in the order of the file, so the host's order does not matter. The
    // top byte is widened first, because shifting it as an int could reach the sign bit.
    std::uint32_t len = f_.swapped ? (std::uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3])
                                   : (std::uint32_t{p[3]} << 24 | p[2] << 16 | p[1] << 8 | p[0]);
    // The length counts its own four bytes, so 4 is an empty table and anything less is malformed.
    if (len < 4 || len > bytes_.size() - pos) {
        if (f_.is_member()) fail(msg::kStringTableRead);
        return;
    }
    f_.strings.bytes.assign(p + 4, p + len);
    f_.strings.present = true;
}

// The order is fixed: the header comes before all decoding, the string table before the section
// names, and the loop over the sections before psymtab, which uses f_.sections and
// f_.pending_refs.
void ObjectReader::read() {
    read_file_header();
    merge_target_flags();
    read_sections();
    read_string_table();

    int rsize = coff::relocation_size(f_.version);
    for (std::size_t i = 0; i < headers_.size(); ++i) {
        ctx_.input_sections.emplace_back();
        // Files, symbols and reference lists keep pointers to this record, so input_sections must
        // not move its elements as it grows.
        InputSection& s = ctx_.input_sections.back();
        s.header = headers_[i];
        // Sections are numbered from 1, as symbols refer to them, so section k is f_.sections[k -
        // 1].
        s.number = static_cast<int>(i + 1);
        s.file = &f_;
        s.name = name_of(s.header.s_name);
        f_.sections.push_back(&s);
        // Raw data (two bytes a word) and line entries must lie in the
        // object: a size is never believed beyond the file that holds it.
        if (s.header.s_scnptr != 0 &&
            (s.header.s_scnptr > bytes_.size() || 2 * std::uint64_t{s.header.s_size} > bytes_.size() - s.header.s_scnptr))
            bad("section size");
        if (s.header.s_lnnoptr != 0 &&
            (s.header.s_lnnoptr > bytes_.size() ||
             std::uint64_t{s.header.s_nlnno} * coff::kLinenoSize > bytes_.size() - s.header.s_lnnoptr))
            bad("line number count");
        if (s.header.s_nreloc == 0) continue;
        if (s.header.s_relptr > bytes_.size()) fail(msg::kRelocSeek);
        std::uint64_t want = static_cast<std::uint64_t>(s.header.s_nreloc) * rsize;
        if (want > bytes_.size() - s.header.s_relptr) {
            report_plain(ctx_, kFatal, msg::kRelocRead, s.name.c_str(), file_label(f_).c_str());
        }
        for (std::uint32_t k = 0; k < s.header.s_nreloc; ++k) {
            coff::CoffRelocation r = coff::decode_relocation(
                bytes_.subspan(s.header.s_relptr + static_cast<std::size_t>(k) * rsize, rsize), f_.version, order_);
            // The symbols are not read yet, so the section and the symbol index are only noted,
            // for psymtab to resolve. An index of 0xFFFFFFFF is passed over as naming no symbol.
            if (coff::names_symbol(r.r_type) && r.r_symndx != 0xFFFFFFFFu) {
                if (r.r_symndx >= f_.header.f_nsyms) bad("relocation symbol index");
                f_.pending_refs.emplace_back(s.number, static_cast<long>(r.r_symndx));
            }
        }
    }
    if (f_.header.f_symptr > bytes_.size()) fail(msg::kSymtabSeek);
    psymtab();
}

// The low four bits hold the basic type, where 8, 9 and 10 are structure, union and enumeration in
// COFF. The derivation bits above are ignored, so a pointer to a structure, 0x18, counts too.
bool ObjectReader::structured(std::uint16_t type) {
    unsigned basic = type & 0xF;
    return basic == 8 || basic == 9 || basic == 10;
}

// Moves pos past the symbol and all its auxiliary entries but leaves the index to the caller,
// which must advance it by 1 + n_numaux to stay in step.
ObjectReader::Entry ObjectReader::read_entry(std::uint64_t& pos, std::uint32_t index) {
    const std::uint32_t n = f_.header.f_nsyms;
    Entry e;
    e.raw = coff::decode_symbol(at(pos, coff::kSymbolSize, msg::kSymRead), order_);
    pos += coff::kSymbolSize;
    e.img.name = name_of(e.raw.n_name);
    e.img.value = static_cast<std::int32_t>(e.raw.n_value);
    e.img.scnum = e.raw.n_scnum;
    e.img.type = e.raw.n_type;
    e.img.sclass = e.raw.n_sclass;
    // The right side is the number of entries left after this one: with n = 10 and index 7, at
    // most 2 auxiliaries fit. The index must be below n, or the subtraction would wrap.
    if (e.raw.n_numaux > n - index - 1) bad("auxiliary entry count");
    // The layout of an auxiliary entry follows from its symbol, and a symbol named like a section
    // of this file may have a different one.
    bool section_name = false;
    for (InputSection* s : f_.sections)
        if (s->name == e.img.name) section_name = true;
    coff::AuxForm form = coff::aux_form_for(e.raw, e.img.name, section_name);
    for (int a = 0; a < e.raw.n_numaux; ++a) {
        e.aux.push_back(coff::decode_aux(at(pos, coff::kAuxSize, msg::kAuxRead), form, order_));
        pos += coff::kAuxSize;
    }
    // Indexes into the symbol table that later steps follow.
    if (!e.aux.empty()) {
        const coff::CoffAuxEntry& a = e.aux[0];
        bool has_end = form == coff::AuxForm::AuxTag || form == coff::AuxForm::AuxFunction ||
                       (form == coff::AuxForm::AuxBlock && e.img.name == ".bb");
        // An end index names the entry after a group, so it may equal n when the group closes the
        // table. A tag index must name an existing entry and stay below n; 0 stands for no tag.
        if (has_end && a.x_endndx() > n) bad("end index");
        bool has_tag = form == coff::AuxForm::AuxEos ||
                       ((form == coff::AuxForm::AuxSymbol || form == coff::AuxForm::AuxArray ||
                         form == coff::AuxForm::AuxFunction) && structured(e.raw.n_type));
        if (has_tag && a.x_tagndx() != 0) {
            if (a.x_tagndx() >= n) bad("tag index");
            e.tag_index = a.x_tagndx();
        }
    }
    return e;
}

TagEntry ObjectReader::tag_entry(const Entry& e, std::uint32_t index) {
    TagEntry t;
    t.sym = e.img;
    if (!e.aux.empty()) t.aux = e.aux[0];
    t.index = index;
    // read_entry also records a tag index for an end-of-structure entry, whatever its type. The
    // test keeps such an index out of the tag record.
    if (structured(e.raw.n_type)) t.tag_index = e.tag_index;
    return t;
}

// Walks the symbol table once. Globals go through makesym, tags and typedefs outside functions are
// set aside for merging, and most of the rest is only counted. The count is in table entries,
// auxiliaries included, because a function's local_index is taken from it.
void ObjectReader::psymtab() {
    trace(ctx_, 2, "psymtab: *** file=<%s>   numsyms=%ld\n", f_.name.c_str(),
          static_cast<long>(f_.header.f_nsyms));
    const std::uint32_t n = f_.header.f_nsyms;
    const bool merging = !ctx_.opt.no_tag_merge && !ctx_.opt.strip;
    std::uint64_t pos = f_.header.f_symptr;
    long locals = 0, rel = 0;
    bool in_function = false;
    auto section_of = [&](std::int16_t scnum) -> InputSection* {
        // Zero and negative numbers, which COFF uses for undefined, absolute and debugging
        // symbols, belong to no section.
        if (scnum <= 0) return nullptr;
        if (static_cast<std::size_t>(scnum) > f_.sections.size()) bad("section number");
        return f_.sections[scnum - 1];
    };
    // Relocations that name a symbol, by its index.
    std::map<std::uint32_t, std::vector<InputSection*>> pending;
    // Regrouped by symbol index, so that each symbol finds the sections that relocate against it
    // when its turn comes. A section is listed once per relocation: g.refs takes these repeats as
    // they are, while add_section_reference drops them.
    for (auto [secno, symndx] : f_.pending_refs)
        pending[static_cast<std::uint32_t>(symndx)].push_back(f_.sections[secno - 1]);
    f_.pending_refs.clear();
    auto refs_of = [&](std::uint32_t index) -> std::vector<InputSection*> {
        auto it = pending.find(index);
        return it == pending.end() ? std::vector<InputSection*>{} : it->second;
    };
    std::vector<GlobalSymbol*>* global_at = nullptr;  // this input's in ctx_.global_records
    for (std::uint32_t index = 0; index < n;) {
        Entry e = read_entry(pos, index);
        const coff::CoffSymbol& cs = e.raw;
        InputSection* sec = section_of(cs.n_scnum);
        long entries = 1 + cs.n_numaux;
        if (merging && structured(cs.n_type) && e.tag_index) f_.type_refs.push_back(tag_entry(e, index));
        switch (cs.n_sclass) {
        case coff::C_EXT:
        case coff::C_EXTLOADLABEL:
        case coff::C_TASKENTRY:
        case coff::C_EXTREGSYM: {
            ++rel;
            GlobalSymbol& g = makesym(ctx_, e.img, &f_);
            if (!global_at) global_at = &ctx_.global_records[&f_];
            // Indexed by position in this file's symbol table; entries that are not globals stay
            // null.
            if (index >= global_at->size()) global_at->resize(index + 1, nullptr);
            (*global_at)[index] = &g;
            // The record may belong to a definition from another file. Only when g.file is this
            // file do its section, line information and auxiliary entries apply.
            if (sec && g.file == &f_) {
                g.section = sec;
                if (g.flags & kSymCommandLine) sec->header.s_flags &= ~coff::STYP_COND;
            }
            if (coff::type_derivation(cs.n_type) == 2 && g.file == &f_ && sec && g.section == sec) {
                // Derivation 2 is a function in COFF. The index is taken before the count grows:
                // with 5 entries counted and one auxiliary, the function gets 5 and the next entry
                // starts at 7.
                g.local_index = locals;
                g.flags |= kSymLineInfo;
                locals += entries;
                if (sec) sec->local_count += entries;
                for (const auto& a : e.aux) makeaux(ctx_, g, a);
            }
            for (InputSection* from : refs_of(index)) g.refs.push_back(from);
            break;
        }
        case coff::C_STAT:
        case coff::C_LOADLABEL:
            ++rel;
            if (sec)
                for (InputSection* from : refs_of(index)) add_section_reference(*from, *sec);
            if (!in_function && merging && cs.n_scnum == -1) {  // merged across files
                // Leaving the switch here skips the count below, since the symbol is not kept as a
                // local of this file.
                add_absolute_static(ctx_, e.img);
                break;
            }
            locals += entries;
            if (sec) sec->local_count += entries;
            break;
        case coff::C_STRTAG:
        case coff::C_UNTAG:
        case coff::C_ENTAG: {
            if (in_function || !merging) {
                // Only the tag itself is counted; its members come round as entries of their own
                // in the outer loop.
                locals += entries;
                break;
            }
            // The tag and its members up to its end index form one record.
            std::uint32_t end = e.aux.empty() ? 0 : e.aux[0].x_endndx();
            // The end must lie beyond the tag's own entries. For a tag at index 4 with one
            // auxiliary it has to be 7 or more. This also turns away a tag without auxiliaries,
            // whose end is taken as 0.
            if (end <= index + static_cast<std::uint32_t>(entries)) bad("end index");
            TagRecord rec;
            rec.tag = tag_entry(e, index);
            rec.entry_count = end - index;
            std::uint32_t i = index + static_cast<std::uint32_t>(entries);
            while (i < end) {
                Entry m = read_entry(pos, i);
                // A member whose auxiliaries ran past the end would leave pos and the index
                // pointing at different entries.
                if (i + 1 + m.raw.n_numaux > end) bad("end index");
                rec.members.push_back(tag_entry(m, i));
                i += 1 + m.raw.n_numaux;
            }
            // Recorded before the push, while the size is still the position the record will get.
            f_.tag_by_index[index] = f_.tags.size();
            f_.tags.push_back(std::move(rec));
            // read_entry has already moved pos past the whole group, and this makes the index
            // follow: a tag at 4 with end 9 gives 5 entries, so the loop goes on at 9.
            entries = end - index;
            break;
        }
        case coff::C_TPDEF:
            if (!in_function && merging) {
                f_.typedefs.push_back(tag_entry(e, index));
                break;
            }
            locals += entries;
            break;
        case coff::C_FCN:
            // COFF puts one such entry at the start and one at the end of a function body, so each
            // flips the state. Tags, typedefs and absolute statics between them stay local and are
            // not merged.
            in_function = !in_function;
            locals += entries;
            break;
        case coff::C_FILE:
            locals += entries;
            // The count is fitted to the output version. An older file linked into COFF2 loses the
            // auxiliaries of its file symbol, so 1 + 1 entries count as 1; for an older output a
            // file symbol without one gains an entry. The step through the input table still uses
            // the real number.
            if (ctx_.opt.version == coff::CoffVersion::COFF2 && f_.version != coff::CoffVersion::COFF2)
                locals -= cs.n_numaux;
            else if (ctx_.opt.version != coff::CoffVersion::COFF2 && cs.n_numaux == 0)
                locals += 1;
            break;
        default:
            locals += entries;
            break;
        }
        index += static_cast<std::uint32_t>(entries);
    }
    // Members of structured type point at the tag records they refer to.
    for (TagRecord& t : f_.tags)
        for (TagEntry& m : t.members)
            if (m.tag_index) {
                // Done after the walk, because a member may refer to a tag that comes later in the
                // table. An index that leads to no recorded tag, such as one inside a function,
                // leaves the link unset.
                auto it = f_.tag_by_index.find(*m.tag_index);
                if (it != f_.tag_by_index.end()) m.tag_link = static_cast<long>(it->second);
            }
    f_.local_count = locals;
    trace(ctx_, 2, "   --- %ld rel symbols, %ld loc symbols found in %s\n", rel, locals, f_.name.c_str());
    if (rel > ctx_.max_rel_symbols) ctx_.max_rel_symbols = rel;
}

}  // namespace

// Gives no value when the file cannot be opened, is a directory or fails while being read; an
// empty file gives an empty vector.
std::optional<std::vector<std::uint8_t>> read_file(const std::string& name) {
    std::FILE* in = std::fopen(name.c_str(), "rb");
    if (!in) return std::nullopt;
    // A directory opens, but is no file to read.
    struct stat st {};
    if (::fstat(::fileno(in), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(in);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    // The size only saves reallocation. The loop reads to the end of the data, so pipes and files
    // that change size are read too.
    if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
    unsigned char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    // fread returns 0 both at the end and on an error, so the stream has to be asked, and before
    // it is closed.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) return std::nullopt;
    return bytes;
}

InputFile* find_input_file(LinkContext& ctx, const std::string& name, const std::string& member) {
    auto it = ctx.input_index.find(input_key(name, member));
    return it == ctx.input_index.end() ? nullptr : it->second;
}

void open_input(LinkContext& ctx, const std::string& name) {
    auto bytes = read_file(name);
    if (!bytes) report(ctx, kFatal, msg::kCantOpen, name.c_str());
    load_input(ctx, name, *bytes);
}

std::optional<std::string> find_library(LinkContext& ctx, const std::string& name) {
    if (name.empty()) {
        report(ctx, kError, msg::kMissingLNameUse);
        return std::nullopt;
    }
    // Finding and loading are one step: a path counts as found once it can be read, whatever
    // load_input then makes of it.
    auto try_path = [&](const std::string& path) -> bool {
        auto bytes = read_file(path);
        if (!bytes) return false;
        load_input(ctx, path, *bytes);
        return true;
    };
    // A bare name is sought in the option directories, then in the environment ones, and then as
    // it stands; the first hit wins. A name with a directory is tried only as given.
    if (!has_directory(name)) {
        for (const auto* dirs : {&ctx.opt.lib_dirs, &ctx.opt.env_dirs})
            for (const std::string& d : *dirs) {
                std::string path = join_path(d, name);
                if (try_path(path)) return path;
            }
    }
    if (try_path(name)) return name;
    report(ctx, kError, msg::kCantFind, name.c_str());
    return std::nullopt;
}

// The kind of file is decided by content alone, in a fixed order: object magic, archive signature,
// and then text, assumed when the first two bytes are below 0x80 and read as a command file.
void load_input(LinkContext& ctx, const std::string& name, ByteSpan bytes) {
    if (bytes.size() < 2) report(ctx, kFatal, msg::kCantRead, name.c_str());
    coff::CoffVersion v;
    coff::ByteOrder o;
    if (coff::detect_magic(bytes[0], bytes[1], v, o)) {
        // An object already loaded under this name, in whatever case, is not loaded twice.
        if (find_input_file(ctx, name)) return;
        load_object(ctx, bytes, name, {});
        ctx.rescan_marker.reset();
        return;
    }
    if (bytes.size() >= 8 && std::string_view(reinterpret_cast<const char*>(bytes.data()), 8) == "!<arch>\n") {
        ctx.archives.push_back(name);
        // Holds the position of the latest archive until an object is loaded directly, which
        // resets it. Members pulled in by load_archive do not pass through that reset.
        ctx.rescan_marker = ctx.archives.size() - 1;
        load_archive(ctx, bytes, name);
        return;
    }
    if (bytes[0] < 0x80 && bytes[1] < 0x80) {
        ctx.command_files.push_back(name);
        read_command_file(ctx, name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return;
    }
    // The first two bytes are shown as one number with the second byte on top: 0x34 0x12 becomes
    // 0x1234.
    report(ctx, kError, msg::kUnknownType, name.c_str(), static_cast<unsigned>(bytes[0] | bytes[1] << 8));
}

void load_object(LinkContext& ctx, ByteSpan bytes, const std::string& name, const std::string& member) {
    if (member.empty())
        trace(ctx, 2, "Loading object file %s\n", name.c_str());
    else
        trace(ctx, 2, "Loading member %s from %s\n", member.c_str(), name.c_str());
    ctx.object_read = true;
    ctx.inputs.emplace_back();
    // Filled in place, because the index, the sections and the symbols keep pointers to this
    // record; ctx.inputs must not move it later.
    InputFile& f = ctx.inputs.back();
    f.name = name;
    f.member = member;
    ctx.input_index.emplace(input_key(name, member), &f);
    // The file keeps its own copy, so its bytes do not depend on how long the caller's buffer
    // lives.
    f.bytes.assign(bytes.begin(), bytes.end());
    if (!f.is_member()) read_template_info(ctx, f);
    ObjectReader(ctx, bytes, f).read();
    // Must follow the reader, which has just collected the tags, typedefs and type references.
    // When symbols are stripped those lists are empty.
    if (!ctx.opt.no_tag_merge) merge_file_tags(ctx, f);
    // In COFF this flag says that the relocation entries were stripped from the file. The link
    // goes on with a warning.
    if (f.header.f_flags & coff::F_RELFLG) {
        if (f.is_member())
            report_plain(ctx, kWarning, msg::kMemberNoReloc, f.name.c_str(), f.member.c_str());
        else
            report_plain(ctx, kWarning, msg::kFileNoReloc, f.name.c_str());
    }
}

}  // namespace kv::link
