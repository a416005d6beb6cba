/*
 * Finds the names that an object member contributes to the symbol directory. The scan identifies
 * the object from its first bytes and header, checks where the symbol table and string table lie,
 * and only then walks the symbols, so the reads in the loop depend on those checks. A member that
 * is not an object gives an empty list with status Ok.
 */
#include "archive/kvpack/member_symbols.hpp"

#include <cstdint>

#include "asm/coff/coff.hpp"

namespace kv::pack {

namespace {

// A member of this size or less holds no object.
constexpr std::size_t kSmallestObject = 22;

bool is_object_kind(std::uint16_t v) {
    return v == kv::coff::kMagicCoff0 || v == kv::coff::kMagicCoff0Alt ||
           v == kv::coff::kMagicCoff1 || v == kv::coff::kMagicCoff2;
}

bool is_indexed_class(std::uint8_t c) {
    return c == kv::coff::C_EXT || c == kv::coff::C_TASKENTRY || c == kv::coff::C_EXTREGSYM;
}

// Assembles the value as little-endian whatever the host, then swaps it for a big-endian object.
// `at` must hold four bytes.
std::uint32_t string_table_length(kv::ar::ByteView at, kv::coff::ByteOrder order) {
    std::uint32_t v = std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 |
                      std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
    return order == kv::coff::ByteOrder::Big ? kv::coff::swap32(v) : v;
}

}  // namespace

MemberSymbols scan_member_symbols(kv::ar::ByteView member) {
    using kv::coff::ByteOrder;
    using kv::coff::CoffVersion;
    MemberSymbols out;
    if (member.size() <= kSmallestObject) return out;
    CoffVersion version;
    ByteOrder order;
    if (!kv::coff::detect_magic(member[0], member[1], version, order)) return out;
    auto header_size = static_cast<std::size_t>(kv::coff::file_header_size(version));
    kv::coff::CoffFileHeader header =
        kv::coff::decode_file_header(member.first(header_size), version, order);
    // Versions 1 and 2 are objects of this family only with its target id.
    std::uint16_t kind = version == CoffVersion::COFF0 ? header.f_magic : header.f_target_id;
    if (!is_object_kind(kind)) return out;

    const std::uint64_t size = member.size();
    // Taken as signed, so a table offset of 0x80000000 or more turns negative and is refused as
    // Bogus.
    auto symptr = static_cast<std::int32_t>(header.f_symptr);
    if (symptr < 0 || static_cast<std::uint64_t>(symptr) > size) {
        out.status = MemberSymbols::Status::Bogus;
        return out;
    }
    // Summed in 64 bits so that a large symbol count cannot wrap round to an end inside the
    // member.
    const std::uint64_t symbols_end =
        static_cast<std::uint64_t>(symptr) + std::uint64_t{kv::coff::kSymbolSize} * header.f_nsyms;
    // An object without a symbol table has neither symbols nor strings.
    if (symbols_end == 0) return out;
    kv::ar::ByteView table;
    // Symbols that end exactly at the member's end leave the table empty, and then any long name
    // fails the offset check in the loop.
    if (symbols_end != size) {
        if (symbols_end > size || size - symbols_end < 4) {
            out.status = MemberSymbols::Status::BadStringTable;
            return out;
        }
        auto start = static_cast<std::size_t>(symbols_end);
        std::uint64_t length = string_table_length(member.subspan(start, 4), order);
        // The length counts its own four bytes, so 4 is a table without strings and needs no final
        // NUL.
        if (length < 4 || length > size - symbols_end ||
            (length > 4 && member[static_cast<std::size_t>(start + length - 1)] != 0)) {
            out.status = MemberSymbols::Status::BadStringTable;
            return out;
        }
        table = member.subspan(start, static_cast<std::size_t>(length));
    }
    for (std::uint64_t i = 0; i < header.f_nsyms;) {
        auto at = static_cast<std::size_t>(symptr + kv::coff::kSymbolSize * i);
        kv::coff::CoffSymbol sym =
            kv::coff::decode_symbol(member.subspan(at, kv::coff::kSymbolSize), order);
        if ((sym.n_scnum > 0 || sym.n_scnum == kv::coff::N_ABS) && is_indexed_class(sym.n_sclass)) {
            const auto& text = sym.n_name.text;
            // Four zero bytes at the start mark a name kept in the string table. Its offset counts
            // from the table's length field, hence the lower bound of 4.
            bool long_name = text[0] == 0 && text[1] == 0 && text[2] == 0 && text[3] == 0;
            if (long_name) {
                std::uint32_t offset = sym.n_name.offset;
                if (offset < 4 || offset >= table.size()) {
                    out.status = MemberSymbols::Status::BadStringTable;
                    return out;
                }
                // The table ends in a NUL, so the name ends inside it.
                out.names.emplace_back(reinterpret_cast<const char*>(table.data() + offset));
            } else {
                out.names.push_back(sym.n_name.inline_text());
            }
        }
        // Auxiliary entries follow their symbol and are stepped over: after a symbol at 3 with
        // n_numaux 2 comes the one at 6. Overshooting f_nsyms just ends the loop.
        i += 1 + sym.n_numaux;
    }
    return out;
}

}  // namespace kv::pack
