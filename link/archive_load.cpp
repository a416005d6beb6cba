/*
 * Pulls out of archives the members that define symbols still undefined. load_archive checks the
 * symbol directory at the front, then compares its entries with the global symbol table and hands
 * each wanted member to load_object. Offsets of loaded members are kept in the context under the
 * archive's name, so rescan_archives can read the same archives again without loading a member
 * twice. The code after each fatal report relies on that report not returning.
 */
#include "link/archive_load.hpp"

#include "archive/archive.hpp"
#include "common/paths.hpp"
#include "link/context.hpp"
#include "link/report.hpp"

namespace kv::link {

namespace {

constexpr std::uint32_t kMaxDirectory = 2000;

}  // namespace

std::string member_display_name(std::string_view field) {
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    // The slash must go before the directory part is cut, or it would count as a separator:
    // "sub/a.obj/  " becomes "sub/a.obj" and then "a.obj".
    if (!field.empty() && field.back() == '/') field.remove_suffix(1);
    return std::string(field.substr(split_path(field).dir.size()));
}

bool load_archive(LinkContext& ctx, ByteSpan bytes, const std::string& name) {
    trace(ctx, 2, "Loading archive file: %s\n", name.c_str());
    ctx.object_read = true;
    const char* ar = name.c_str();
    const std::size_t first = kv::ar::kArchiveMagic.size();
    if (bytes.size() < first + kv::ar::kHeaderSize) report_plain(ctx, kFatal, msg::kArHeader, ar);
    auto dir = kv::ar::parse_member_header(bytes.subspan(first, kv::ar::kHeaderSize));
    if (!dir) report_plain(ctx, kFatal, msg::kArHeader, ar);
    const std::size_t data = first + kv::ar::kHeaderSize;
    if (!dir->name.empty() && dir->name[0] != '/') {
        // An archive whose members define no indexed symbol has no directory.
        report_plain(ctx, kWarning, msg::kArNoDirectory, ar);
        return false;
    }
    // Each part of the directory must lie in the file: the count, the
    // offsets, then the names up to the member's end, which end in a NUL.
    const std::size_t avail = bytes.size() - data;
    if (avail < 4) report_plain(ctx, kFatal, msg::kArCount, ar);
    std::uint32_t count = kv::ar::get_be32(bytes.data() + data);
    if (count == 0) {
        report_plain(ctx, kWarning, msg::kArEmpty, ar);
        return false;
    }
    if (count > kMaxDirectory) report_plain(ctx, kFatal, msg::kArTooLarge, ar);
    const std::uint64_t names_at = 4 + 4 * std::uint64_t{count};
    if (avail < names_at) report_plain(ctx, kFatal, msg::kArOffsets, ar);
    const auto size = static_cast<std::uint64_t>(dir->size);
    // The range tests come first, so the last byte is read only when it lies in the file.
    if (size <= names_at || size > avail || bytes[data + size - 1] != 0)
        report_plain(ctx, kFatal, msg::kArNames, ar);
    ByteSpan dir_data = bytes.subspan(data, static_cast<std::size_t>(size));
    kv::ar::SymbolDirectory sd = kv::ar::parse_symbol_directory(dir_data);
    if (sd.status != kv::ar::DirectoryStatus::Ok || sd.entries.size() != count)
        report_plain(ctx, kFatal, msg::kArFewNames, ar);

    std::set<std::size_t>& loaded = ctx.loaded_members[name];
    bool any = false;
    // A loaded member can bring in new undefined symbols that an earlier entry defines, hence
    // another pass. The loop ends because a member is loaded at most once.
    for (bool pass_loaded = true; pass_loaded;) {
        pass_loaded = false;
        for (const kv::ar::DirectoryEntry& e : sd.entries) {
            GlobalSymbol* g = ctx.symbols.lookup(e.name);
            // Section 0 with value 0 means undefined; in COFF a nonzero value there is the size of
            // a common symbol, which pulls in no member.
            if (!g || g->sym.scnum != 0 || g->sym.value != 0) continue;
            std::size_t at = e.member_offset;
            if (loaded.count(at)) continue;
            // Testing the offset first keeps the subtraction from wrapping.
            if (at > bytes.size() || bytes.size() - at < kv::ar::kHeaderSize)
                report_plain(ctx, kFatal, msg::kArMemberHeader, ar);
            ByteSpan hdr = bytes.subspan(at, kv::ar::kHeaderSize);
            if (std::string_view(reinterpret_cast<const char*>(hdr.data()) + 58, 2) != kv::ar::kHeaderEnd)
                report_plain(ctx, kFatal, msg::kArMemberHeader, ar);
            // Worked out before the header is parsed, so that a bad size can be reported with the
            // member's name.
            std::string member =
                member_display_name(std::string_view(reinterpret_cast<const char*>(hdr.data()), 16));
            auto h = kv::ar::parse_member_header(hdr);
            std::size_t start = at + kv::ar::kHeaderSize;
            if (!h || static_cast<std::uint64_t>(h->size) > bytes.size() - start)
                report_plain(ctx, kFatal, msg::kArMemberSize, member.c_str(), ar);
            loaded.insert(at);
            load_object(ctx, bytes.subspan(start, static_cast<std::size_t>(h->size)), name, member);
            pass_loaded = any = true;
        }
    }
    return any;
}

void rescan_archives(LinkContext& ctx) {
    if (ctx.archives.empty()) return;
    if (ctx.archives.size() == 1 && ctx.rescan_marker == std::size_t{0}) return;
    std::size_t i = 0;
    // The most recent archive that loaded something, or the first one read; the loop ends when the
    // ring comes round to it. With archives 0, 1, 2 where only 1 loads, once, the reads are 0, 1,
    // 2, 0.
    std::optional<std::size_t> last;
    for (;;) {
        const std::string& name = ctx.archives[i];
        auto bytes = read_file(name);
        if (!bytes) report_plain(ctx, kFatal, msg::kArReopen, name.c_str());
        bool loaded = load_archive(ctx, *bytes, name);
        if (loaded || !last) last = i;
        i = (i + 1) % ctx.archives.size();
        if (i == *last) break;
    }
}

}  // namespace kv::link
