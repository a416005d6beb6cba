// The "!<arch>" archive format: member headers, the member walk and the
// "/" symbol directory, for reading and writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::ar {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline constexpr std::string_view kArchiveMagic = "!<arch>\n";
inline constexpr std::size_t kHeaderSize = 60;
inline constexpr std::string_view kHeaderEnd = "`\n";
// Member names keep at most this many characters; they are compared on them.
inline constexpr std::size_t kMaxNameLength = 15;
inline constexpr std::uint8_t kPadByte = '\n';

struct MemberHeader {
    std::string name;  // without its trailing '/'; empty for the symbol directory
    std::int64_t date = 0;
    std::int64_t uid = 0;
    std::int64_t gid = 0;
    std::int64_t mode = 0;
    std::int64_t size = 0;  // data length without the pad byte
};

// Reads a 60-byte header: the name field loses its trailing blanks and then
// one '/'; date, ids and size are decimal, the mode octal. Nothing when the
// bytes are not 60, the end mark is not "`\n", a number does not convert or
// the size is negative.
std::optional<MemberHeader> parse_member_header(ByteView bytes);

// The 60 header bytes in the layout "%-16s%-12ld%-6ld%-6ld%-8lo%-10ld`\n":
// the name cut to kMaxNameLength and followed by '/' ("/" alone for an empty
// name). Nothing when a number does not fit its field.
std::optional<std::string> format_member_header(const MemberHeader& header);

// The name a file gets as a member: its last path component (after the last
// '\', '/' or ':'), cut to kMaxNameLength.
std::string member_name_of(std::string_view path);

// True when two member names agree on their first kMaxNameLength characters.
bool member_names_match(std::string_view a, std::string_view b);

struct Member {
    MemberHeader header;
    std::size_t header_offset = 0;  // file offset of the header
    std::size_t data_offset = 0;    // file offset of the data
    ByteView data;                  // header.size bytes
    std::optional<std::uint8_t> pad;  // the pad byte after odd-sized data, when present
};

enum class ReadStatus {
    Ok,
    NotArchive,  // the file does not start with kArchiveMagic
    BadHeader,   // a header is cut short or does not parse
    DataPastEnd,  // a member's size runs past the end of the file
};

struct ArchiveView {
    std::vector<Member> members;  // in file order, up to the first fault
    ReadStatus status = ReadStatus::Ok;
    std::size_t fault_offset = 0;  // where the faulty header starts
    std::string fault_member;      // its name, when the header parsed
};

// Walks the members of an archive held in memory; `bytes` must outlive the
// view. The walk stops at the first fault and keeps what it read before it.
ArchiveView read_archive(ByteView bytes);

// True when the bytes start with kArchiveMagic.
bool is_archive(ByteView bytes);

// The symbol directory member: the first member, when its name is empty.
const Member* directory_member(const ArchiveView& archive);

// The member whose header starts at `offset`, or nothing.
const Member* member_at(const ArchiveView& archive, std::size_t offset);

struct DirectoryEntry {
    std::string name;
    std::uint32_t member_offset = 0;  // file offset of the defining member's header
};

enum class DirectoryStatus {
    Ok,
    Truncated,    // the count or the offsets run past the member's data
    BadNames,     // fewer NUL-terminated names than the count
    BadOffset,    // an offset names no member header of the archive
};

struct SymbolDirectory {
    std::vector<DirectoryEntry> entries;
    DirectoryStatus status = DirectoryStatus::Ok;
};

// A big-endian u32, as the directory stores its count and offsets.
std::uint32_t get_be32(const std::uint8_t* p);

// Decodes directory data: a big-endian u32 count, count big-endian u32
// offsets, then count NUL-terminated names.
SymbolDirectory parse_symbol_directory(ByteView data);

// Decodes the archive's directory (empty when it has none) and checks that
// every offset is the header of a member other than the directory.
SymbolDirectory read_symbol_directory(const ArchiveView& archive);

// Encodes directory data; the names area is padded with one NUL to an even
// length. Empty when an offset does not fit 32 bits.
Bytes encode_symbol_directory(const std::vector<DirectoryEntry>& entries);

// Size of the encoded directory data of `entries`.
std::size_t symbol_directory_size(const std::vector<DirectoryEntry>& entries);

// Appends a header, the data and, after odd-sized data, `pad`. False (and
// nothing appended) when the header does not format or `header.size` is not
// the data's length.
bool append_member(Bytes& out, const MemberHeader& header, ByteView data,
                   std::uint8_t pad = kPadByte);

std::string_view describe(ReadStatus status);
std::string_view describe(DirectoryStatus status);

}  // namespace kv::ar
