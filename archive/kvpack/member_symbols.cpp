#include "archive/kvpack/member_symbols.hpp"

#include <cstdint>

namespace kv::pack {

namespace {

// Object-file fields the symbol scan needs.
constexpr std::size_t kFileHeaderBytes = 22;
constexpr std::size_t kSymptrAt = 8;
constexpr std::size_t kNsymsAt = 12;
constexpr std::size_t kTargetIdAt = 20;
constexpr std::size_t kSymbolBytes = 18;
constexpr std::size_t kScnumAt = 12;
constexpr std::size_t kSclassAt = 16;
constexpr std::size_t kNumauxAt = 17;
constexpr std::size_t kNameBytes = 8;

constexpr std::uint16_t kObjectKinds[] = {0x0092, 0x00C0, 0x00C1, 0x00C2};
constexpr std::uint8_t kIndexedClasses[] = {2, 23, 25};  // C_EXT, C_TASKENTRY, C_EXTREGSYM

bool is_object_kind(std::uint16_t v) {
    for (auto k : kObjectKinds)
        if (k == v) return true;
    return false;
}

bool is_indexed_class(std::uint8_t c) {
    for (auto k : kIndexedClasses)
        if (k == c) return true;
    return false;
}

std::uint16_t swap16(std::uint16_t v) { return static_cast<std::uint16_t>(v << 8 | v >> 8); }
std::uint32_t swap32(std::uint32_t v) {
    return v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24;
}

// Little-endian fields of the member, reversed for an object of the other
// byte order.
struct Fields {
    kv::ar::ByteView bytes;
    bool swap = false;

    std::uint16_t u16(std::size_t at) const {
        auto v = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
        return swap ? swap16(v) : v;
    }
    std::uint32_t u32(std::size_t at) const {
        std::uint32_t v = std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
                          std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
        return swap ? swap32(v) : v;
    }
};

}  // namespace

MemberSymbols scan_member_symbols(kv::ar::ByteView member) {
    MemberSymbols out;
    if (member.size() <= kFileHeaderBytes) return out;
    Fields f{member};
    std::uint16_t magic = f.u16(0);
    if (is_object_kind(swap16(magic))) {
        f.swap = true;
        magic = swap16(magic);
    }
    std::uint16_t kind = magic == 0x00C1 || magic == 0x00C2 ? f.u16(kTargetIdAt) : magic;
    if (!is_object_kind(kind)) return out;
    auto symptr = static_cast<std::int32_t>(f.u32(kSymptrAt));
    std::uint64_t nsyms = f.u32(kNsymsAt);
    if (symptr < 0 || static_cast<std::uint64_t>(symptr) > member.size()) {
        out.status = MemberSymbols::Status::Bogus;
        return out;
    }
    const std::uint64_t size = member.size();
    const std::uint64_t strtab = static_cast<std::uint64_t>(symptr) + kSymbolBytes * nsyms;
    // An object without a symbol table has neither symbols nor strings.
    if (strtab == 0) return out;
    kv::ar::ByteView table;
    if (strtab != size) {
        if (strtab > size || size - strtab < 4) {
            out.status = MemberSymbols::Status::BadStringTable;
            return out;
        }
        std::uint64_t length = f.u32(static_cast<std::size_t>(strtab));
        if (length < 4 || length > size - strtab ||
            (length > 4 && member[static_cast<std::size_t>(strtab + length - 1)] != 0)) {
            out.status = MemberSymbols::Status::BadStringTable;
            return out;
        }
        table = member.subspan(static_cast<std::size_t>(strtab), static_cast<std::size_t>(length));
    }
    for (std::uint64_t i = 0; i < nsyms;) {
        std::size_t at = static_cast<std::size_t>(symptr + kSymbolBytes * i);
        auto scnum = static_cast<std::int16_t>(f.u16(at + kScnumAt));
        std::uint8_t sclass = member[at + kSclassAt];
        if ((scnum > 0 || scnum == -1) && is_indexed_class(sclass)) {
            const char* name = reinterpret_cast<const char*>(member.data() + at);
            if (member[at] == 0 && member[at + 1] == 0 && member[at + 2] == 0 && member[at + 3] == 0) {
                std::uint32_t offset = f.u32(at + 4);
                if (offset < 4 || offset >= table.size()) {
                    out.status = MemberSymbols::Status::BadStringTable;
                    return out;
                }
                // The table's last byte is a NUL, so the name ends inside it.
                out.names.emplace_back(reinterpret_cast<const char*>(table.data() + offset));
            } else {
                std::size_t len = 0;
                while (len < kNameBytes && name[len] != 0) ++len;
                out.names.emplace_back(name, len);
            }
        }
        i += 1 + member[at + kNumauxAt];
    }
    return out;
}

}  // namespace kv::pack
