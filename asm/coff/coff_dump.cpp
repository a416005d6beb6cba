// coff-dump: prints an object or linked file as text, for tests to compare.
//
//   coff-dump [-n] FILE
//
// -n prints the time stamp as "-". Output, one item per line:
//   version COFF<n> <little|big>
//   header magic=0x%04x nscns=%u timdat=0x%08x symptr=%u nsyms=%u opthdr=%u flags=0x%04x target=0x%04x
//   optional magic=0x%04x vstamp=%u tsize=%u dsize=%u bsize=%u entry=0x%08x text_start=0x%08x data_start=0x%08x
//   section <n> "<name>" paddr=0x%08x vaddr=0x%08x size=%u scnptr=%u relptr=%u lnnoptr=%u
//           nreloc=%u nlnno=%u flags=0x%08x reserved=%u page=%u      (one line)
//     data 0x%08x: then up to 8 words as %04x, the address of the first
//                  (paddr + word offset); words in the file's data order
//     reloc vaddr=0x%08x type=0x%04x <NAME> and by type:
//         plain types and symbol pushes: symndx=<index or -1> extra=0x%04x
//         field operators: field=<bit offset>,<width>,<container>
//         constant and location pushes: operand=0x%08x
//         other operators: nothing more; unknown types: symndx=0x%08x extra=0x%04x
//     line addr=0x%08x lnno=%u
//   symbol <index> "<name>" value=0x%08x scnum=%d type=0x%04x class=%u <C_NAME> numaux=%u
//     aux <form> and the form's fields:
//         AuxSection scnlen= nreloc= nlinno=     AuxFile name="..."
//         AuxTag size= endndx=                   AuxEos tagndx= size=
//         AuxBlock lnno= endndx=                 AuxFcn regmask=0x%08x lnno= nlines= frame= endndx=
//         AuxFunction tagndx= fsize= lnnoptr= endndx=
//         AuxArray tagndx= size= dims=a,b,c,d    AuxSymbol tagndx= size=
//   strings length=%u   (only when the file has a string table)
// A file that cannot be read prints "coff-dump: <file>: <reason>" and exits
// with status 1.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asm/coff/coff.hpp"
#include "common/args.hpp"

namespace {

using namespace kv::coff;

void print_reloc(const CoffRelocation& r) {
    const char* name = reloc_type_name(r.r_type & ~RELOC_SECTION_REF);
    std::printf("  reloc vaddr=0x%08x type=0x%04x %s", r.r_vaddr, r.r_type, name ? name : "?");
    if (names_symbol(r.r_type) && (name != nullptr || r.r_type >= 0x4000)) {
        if (r.r_symndx == RELOC_HOLDING_SECTION) {
            std::printf(" symndx=-1");
        } else {
            std::printf(" symndx=%u", r.r_symndx);
        }
        std::printf(" extra=0x%04x", r.r_extra);
    } else if (is_field_operator(r.r_type)) {
        std::printf(" field=%u,%u,%u", field_bit_offset(r), field_width(r), field_container(r));
    } else if (r.r_type == RELOP_PUSH_SCONST || r.r_type == RELOP_PUSH_UCONST || r.r_type == RELOP_PUSH_PC) {
        std::printf(" operand=0x%08x", r.r_symndx);
    } else if (name == nullptr) {
        std::printf(" symndx=0x%08x extra=0x%04x", r.r_symndx, r.r_extra);
    }
    std::printf("\n");
}

void print_aux(const CoffAuxEntry& a, AuxForm form) {
    std::printf("  aux %s", aux_form_name(form));
    switch (form) {
        case AuxForm::AuxSection:
            std::printf(" scnlen=%u nreloc=%u nlinno=%u", a.x_scnlen(), a.x_nreloc(), a.x_nlinno());
            break;
        case AuxForm::AuxFile: std::printf(" name=\"%s\"", a.file_name().c_str()); break;
        case AuxForm::AuxTag: std::printf(" size=%u endndx=%u", a.x_size(), a.x_endndx()); break;
        case AuxForm::AuxEos: std::printf(" tagndx=%u size=%u", a.x_tagndx(), a.x_size()); break;
        case AuxForm::AuxBlock: std::printf(" lnno=%u endndx=%u", a.x_lnno(), a.x_endndx()); break;
        case AuxForm::AuxFcn:
            std::printf(" regmask=0x%08x lnno=%u nlines=%u frame=%u endndx=%u", a.u32_at(0), a.u16_at(4),
                        a.u16_at(6), a.u32_at(8), a.x_endndx());
            break;
        case AuxForm::AuxFunction:
            std::printf(" tagndx=%u fsize=%u lnnoptr=%u endndx=%u", a.x_tagndx(), a.x_fsize(), a.x_lnnoptr(),
                        a.x_endndx());
            break;
        case AuxForm::AuxArray:
            std::printf(" tagndx=%u size=%u dims=%u,%u,%u,%u", a.x_tagndx(), a.x_size(), a.u16_at(8), a.u16_at(10),
                        a.u16_at(12), a.u16_at(14));
            break;
        case AuxForm::AuxSymbol: std::printf(" tagndx=%u size=%u", a.x_tagndx(), a.x_size()); break;
    }
    std::printf("\n");
}

void dump(const CoffObject& obj, bool show_time) {
    const CoffFileHeader& h = obj.header;
    std::printf("version COFF%d %s\n", static_cast<int>(obj.version),
                obj.order == ByteOrder::Little ? "little" : "big");
    std::printf("header magic=0x%04x nscns=%u timdat=", h.f_magic, h.f_nscns);
    if (show_time) {
        std::printf("0x%08x", h.f_timdat);
    } else {
        std::printf("-");
    }
    std::printf(" symptr=%u nsyms=%u opthdr=%u flags=0x%04x target=0x%04x\n", h.f_symptr, h.f_nsyms, h.f_opthdr,
                h.f_flags, h.f_target_id);
    if (obj.optional) {
        const CoffOptionalHeader& o = *obj.optional;
        std::printf(
            "optional magic=0x%04x vstamp=%u tsize=%u dsize=%u bsize=%u entry=0x%08x text_start=0x%08x "
            "data_start=0x%08x\n",
            o.o_magic, o.o_vstamp, o.o_tsize, o.o_dsize, o.o_bsize, o.o_entry, o.o_text_start, o.o_data_start);
    }
    const bool big_words = (h.f_flags & F_BYTES_BE) != 0;
    for (std::size_t i = 0; i < obj.sections.size(); ++i) {
        const CoffSection& s = obj.sections[i];
        const CoffSectionHeader& sh = s.header;
        std::printf(
            "section %zu \"%s\" paddr=0x%08x vaddr=0x%08x size=%u scnptr=%u relptr=%u lnnoptr=%u nreloc=%u "
            "nlnno=%u flags=0x%08x reserved=%u page=%u\n",
            i + 1, s.name.c_str(), sh.paddr, sh.vaddr, sh.s_size, sh.s_scnptr, sh.s_relptr, sh.s_lnnoptr,
            sh.s_nreloc, sh.s_nlnno, sh.s_flags, sh.s_reserved, sh.s_page);
        const std::size_t words = s.data.size() / 2;
        for (std::size_t w = 0; w < words; ++w) {
            if (w % 8 == 0) std::printf("  data 0x%08x:", static_cast<unsigned>(sh.paddr + w));
            const unsigned lo = s.data[2 * w], hi = s.data[2 * w + 1];
            std::printf(" %04x", big_words ? (lo << 8 | hi) : (hi << 8 | lo));
            if (w % 8 == 7 || w + 1 == words) std::printf("\n");
        }
        for (const CoffRelocation& r : s.relocs) print_reloc(r);
        for (const CoffLineno& l : s.lines) std::printf("  line addr=0x%08x lnno=%u\n", l.l_addr, l.l_lnno);
    }
    const std::vector<AuxForm> forms = obj.aux_forms();
    for (std::size_t k = 0; k < obj.symbols.size(); ++k) {
        const CoffSymbolEntry& e = obj.symbols[k];
        const CoffSymbol& y = e.sym;
        const char* cname = storage_class_name(y.n_sclass);
        std::printf("symbol %u \"%s\" value=0x%08x scnum=%d type=0x%04x class=%u %s numaux=%u\n", e.index,
                    e.name.c_str(), y.n_value, y.n_scnum, y.n_type, y.n_sclass, cname ? cname : "?", y.n_numaux);
        for (const CoffAuxEntry& a : e.aux) print_aux(a, forms[k]);
    }
    if (obj.strings.present) std::printf("strings length=%u\n", obj.strings.length());
}

}  // namespace

int main(int argc, char** argv) {
    return kv::run_program(argc, argv, [](std::vector<std::string>& args) {
        bool show_time = true;
        std::string file;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "-n") {
                show_time = false;
            } else if (file.empty() && !args[i].empty() && args[i][0] != '-') {
                file = args[i];
            } else {
                file.clear();
                break;
            }
        }
        if (file.empty()) {
            std::printf("usage: coff-dump [-n] FILE\n");
            return 1;
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::printf("coff-dump: %s: cannot open\n", file.c_str());
            return 1;
        }
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CoffObject obj;
        std::string error;
        if (!read_object(bytes, obj, error, ReadOptions{false})) {
            std::printf("coff-dump: %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
        dump(obj, show_time);
        return 0;
    });
}
