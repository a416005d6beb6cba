/*
 * Turns an archive held in memory into a list of members, and builds the bytes of a new one.
 * read_archive steps from header to header, parsing each and leaving the data as views into the
 * caller's bytes; the symbol directory is then decoded from the first member and its offsets are
 * looked up in that same list. Going the other way, encode_symbol_directory and append_member
 * write the same layout. Nothing is kept between calls, and bad input is reported through return
 * values.
 */
#include "archive/archive.hpp"

#include <algorithm>
#include <cstdio>

namespace kv::ar {

namespace {

// Field positions and widths of a member header.
struct Field {
    std::size_t offset;
    std::size_t width;
};
// Each offset is the previous offset plus the previous width, from 0 + 16 = 16 up to 58 + 2 = 60,
// which is kHeaderSize, so changing one width moves every later field.
constexpr Field kName{0, 16};
constexpr Field kDate{16, 12};
constexpr Field kUid{28, 6};
constexpr Field kGid{34, 6};
constexpr Field kMode{40, 8};
constexpr Field kSize{48, 10};
constexpr Field kEnd{58, 2};

// Does no bounds check: parse_member_header has to test the length before it asks for a field.
std::string_view field_text(ByteView bytes, Field f) {
    return {reinterpret_cast<const char*>(bytes.data()) + f.offset, f.width};
}

// Leading blanks, an optional sign, at least one digit of `base`, then only
// blanks to the end of the field.
std::optional<std::int64_t> parse_number(std::string_view text, int base) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        char c = text[i];
        // A non-digit becomes 99, above either base, and so ends the number. An '8' in the octal
        // mode field ends it too and is then refused by the blank check.
        int d = c >= '0' && c <= '9' ? c - '0' : 99;
        if (d >= base) break;
        // Header fields cannot overflow this: the widest has 12 characters, so the value stays at
        // or below 999999999999.
        value = value * base + d;
    }
    if (digits == 0) return std::nullopt;
    for (; i < text.size(); ++i)
        if (text[i] != ' ') return std::nullopt;
    return negative ? -value : value;
}

// Overwrites the start of a field that is already blank, which leaves the value left-aligned. The
// text must fit whole: 1234567 is refused for the six-character uid, since cutting it would store
// another number.
bool put_field(std::string& out, Field f, std::int64_t value, bool octal) {
    char buf[32];
    int n = octal ? std::snprintf(buf, sizeof buf, "%llo", static_cast<unsigned long long>(value))
                  : std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    if (octal && value < 0) return false;
    if (n < 0 || static_cast<std::size_t>(n) > f.width) return false;
    out.replace(f.offset, static_cast<std::size_t>(n), buf, static_cast<std::size_t>(n));
    return true;
}

void put_be32(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

std::optional<MemberHeader> parse_member_header(ByteView bytes) {
    if (bytes.size() != kHeaderSize || field_text(bytes, kEnd) != kHeaderEnd) return std::nullopt;
    MemberHeader h;
    std::string_view name = field_text(bytes, kName);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // Only one '/' goes, so "a.obj/" gives "a.obj" and a lone "/" gives the empty name that
    // directory_member looks for.
    if (!name.empty() && name.back() == '/') name.remove_suffix(1);
    h.name = std::string(name);
    auto date = parse_number(field_text(bytes, kDate), 10);
    auto uid = parse_number(field_text(bytes, kUid), 10);
    auto gid = parse_number(field_text(bytes, kGid), 10);
    auto mode = parse_number(field_text(bytes, kMode), 8);
    auto size = parse_number(field_text(bytes, kSize), 10);
    if (!date || !uid || !gid || !mode || !size || *size < 0) return std::nullopt;
    h.date = *date;
    h.uid = *uid;
    h.gid = *gid;
    h.mode = *mode;
    h.size = *size;
    return h;
}

std::optional<std::string> format_member_header(const MemberHeader& header) {
    std::string out(kHeaderSize, ' ');
    // Fifteen characters and the '/' fill the 16-character field exactly, so the replace below
    // never reaches the date.
    std::string name = header.name.substr(0, kMaxNameLength) + "/";
    if (header.name.empty()) name = "/";
    out.replace(kName.offset, name.size(), name);
    if (!put_field(out, kDate, header.date, false) || !put_field(out, kUid, header.uid, false) ||
        !put_field(out, kGid, header.gid, false) || !put_field(out, kMode, header.mode, true) ||
        header.size < 0 || !put_field(out, kSize, header.size, false))
        return std::nullopt;
    out.replace(kEnd.offset, kEnd.width, kHeaderEnd);
    return out;
}

std::string member_name_of(std::string_view path) {
    std::size_t sep = path.find_last_of("\\/:");
    std::string_view last = sep == std::string_view::npos ? path : path.substr(sep + 1);
    return std::string(last.substr(0, kMaxNameLength));
}

bool member_names_match(std::string_view a, std::string_view b) {
    return a.substr(0, kMaxNameLength) == b.substr(0, kMaxNameLength);
}

bool is_archive(ByteView bytes) {
    return bytes.size() >= kArchiveMagic.size() &&
           std::equal(kArchiveMagic.begin(), kArchiveMagic.end(), bytes.begin());
}

ArchiveView read_archive(ByteView bytes) {
    ArchiveView view;
    if (!is_archive(bytes)) {
        view.status = ReadStatus::NotArchive;
        return view;
    }
    std::size_t pos = kArchiveMagic.size();
    while (pos < bytes.size()) {
        // Set before the checks so that each early return reports this header; a complete walk
        // resets it to 0 at the end.
        view.fault_offset = pos;
        if (bytes.size() - pos < kHeaderSize) {
            view.status = ReadStatus::BadHeader;
            return view;
        }
        auto header = parse_member_header(bytes.subspan(pos, kHeaderSize));
        if (!header) {
            view.status = ReadStatus::BadHeader;
            return view;
        }
        Member m;
        m.header_offset = pos;
        m.data_offset = pos + kHeaderSize;
        std::size_t left = bytes.size() - m.data_offset;
        // The subtraction above cannot wrap, as a whole header was found to fit, and the size is
        // not negative because the header parsed.
        if (static_cast<std::uint64_t>(header->size) > left) {
            view.status = ReadStatus::DataPastEnd;
            view.fault_member = header->name;
            return view;
        }
        std::size_t size = static_cast<std::size_t>(header->size);
        m.data = bytes.subspan(m.data_offset, size);
        pos = m.data_offset + size;
        // Headers start at even offsets: 5 bytes of data at 68 end before 73, the pad byte is at
        // 73 and the next header starts at 74. A pad missing at the very end of the file is
        // accepted.
        if (size % 2 != 0 && pos < bytes.size()) m.pad = bytes[pos++];
        m.header = std::move(*header);
        view.members.push_back(std::move(m));
    }
    view.fault_offset = 0;
    return view;
}

const Member* directory_member(const ArchiveView& archive) {
    if (!archive.members.empty() && archive.members.front().header.name.empty())
        return &archive.members.front();
    return nullptr;
}

const Member* member_at(const ArchiveView& archive, std::size_t offset) {
    // The binary search needs members in rising header_offset order, which the walk in
    // read_archive produces; code that edits the list must keep it.
    auto it = std::lower_bound(archive.members.begin(), archive.members.end(), offset,
                               [](const Member& m, std::size_t o) { return m.header_offset < o; });
    if (it == archive.members.end() || it->header_offset != offset) return nullptr;
    return &*it;
}

SymbolDirectory parse_symbol_directory(ByteView data) {
    SymbolDirectory dir;
    if (data.size() < 4) {
        dir.status = DirectoryStatus::Truncated;
        return dir;
    }
    std::uint64_t count = get_be32(data.data());
    // Dividing the room avoids multiplying a count taken from the input: 16 bytes leave (16 - 4) /
    // 4 = 3 offsets at most. It also bounds the reserve below.
    if (count > (data.size() - 4) / 4) {
        dir.status = DirectoryStatus::Truncated;
        return dir;
    }
    std::size_t names = 4 + 4 * static_cast<std::size_t>(count);
    std::size_t pos = names;
    dir.entries.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const auto* begin = data.data() + pos;
        const auto* end = data.data() + data.size();
        const auto* nul = std::find(begin, end, std::uint8_t{0});
        // Also true when pos has reached the end of the data, so a count larger than the number of
        // names ends here, and the entries read so far are dropped.
        if (nul == end) {
            dir.entries.clear();
            dir.status = DirectoryStatus::BadNames;
            return dir;
        }
        DirectoryEntry e;
        e.name.assign(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(nul - begin));
        e.member_offset = get_be32(data.data() + 4 + 4 * i);
        dir.entries.push_back(std::move(e));
        pos = static_cast<std::size_t>(nul - data.data()) + 1;
    }
    return dir;
}

SymbolDirectory read_symbol_directory(const ArchiveView& archive) {
    const Member* m = directory_member(archive);
    if (!m) return {};
    SymbolDirectory dir = parse_symbol_directory(m->data);
    for (const auto& e : dir.entries) {
        const Member* target = member_at(archive, e.member_offset);
        if (!target || target == m) {
            dir.entries.clear();
            dir.status = DirectoryStatus::BadOffset;
            break;
        }
    }
    return dir;
}

std::size_t symbol_directory_size(const std::vector<DirectoryEntry>& entries) {
    std::size_t pool = 0;
    for (const auto& e : entries) pool += e.name.size() + 1;
    // The count and offsets take an even number of bytes, so the names alone decide the padding:
    // one entry "ab" takes 4 + 4 + 3 + 1 = 12 bytes.
    return 4 + 4 * entries.size() + pool + pool % 2;
}

Bytes encode_symbol_directory(const std::vector<DirectoryEntry>& entries) {
    Bytes out;
    if (entries.size() > 0xFFFFFFFFu) return out;
    out.reserve(symbol_directory_size(entries));
    put_be32(out, static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) put_be32(out, e.member_offset);
    std::size_t pool = 0;
    for (const auto& e : entries) {
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.push_back(0);
        pool += e.name.size() + 1;
    }
    if (pool % 2 != 0) out.push_back(0);
    return out;
}

bool append_member(Bytes& out, const MemberHeader& header, ByteView data, std::uint8_t pad) {
    // The checks come before the first insert, so a refusal leaves `out` as it was. `data` must
    // not view `out` itself, because growing the vector can move its storage.
    if (header.size < 0 || static_cast<std::uint64_t>(header.size) != data.size()) return false;
    auto text = format_member_header(header);
    if (!text) return false;
    out.insert(out.end(), text->begin(), text->end());
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) out.push_back(pad);
    return true;
}

std::string_view describe(ReadStatus status) {
    switch (status) {
        case ReadStatus::Ok: return "ok";
        case ReadStatus::NotArchive: return "not an archive";
        case ReadStatus::BadHeader: return "bad member header";
        case ReadStatus::DataPastEnd: return "member data past the end of the file";
    }
    return "?";
}

std::string_view describe(DirectoryStatus status) {
    switch (status) {
        case DirectoryStatus::Ok: return "ok";
        case DirectoryStatus::Truncated: return "symbol directory cut short";
        case DirectoryStatus::BadNames: return "symbol directory names cut short";
        case DirectoryStatus::BadOffset: return "symbol directory offset names no member";
    }
    return "?";
}

std::uint32_t get_be32(const std::uint8_t* p) {
    // Each shifted byte is widened first; as a plain int, a first byte of 0x80 or more would be
    // shifted into the sign bit. Four bytes must be readable at p.
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace kv::ar
