/*
 * Runs one archiver command from argument words to exit status. run reads the letters and names,
 * loads the old archive and hands over to one command; add, delete and replace collect whole
 * members in staged_, and rebuild writes them to a temporary file that is renamed over the
 * archive. The used flag of each named file links the steps: commands set it on a match, and a
 * file still unused at the end is reported as not found. fatal and usage throw ProgramExit, so
 * calls to them do not return.
 */
#include "archive/kvpack/pack.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "archive/arpath.hpp"
#include "archive/kvpack/command_file.hpp"
#include "archive/kvpack/member_symbols.hpp"
#include "common/alloc.hpp"
#include "common/banner.hpp"
#include "common/file_identity.hpp"
#include "common/timestamp.hpp"

namespace kv::pack {

namespace {

// Capacities of the names the run keeps.
constexpr std::size_t kArchiveNameCapacity = 251;
constexpr std::size_t kPathCapacity = 257;

// Temporary archives: "T" and the counter's digits, least significant first.
constexpr int kFirstTemporary = 1000;
constexpr int kLastTemporary = 2999;

constexpr int kUnterminatedStatus = -1;

std::optional<kv::ar::Bytes> read_file(const std::string& path, int* error = nullptr) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = errno;
        return std::nullopt;
    }
    kv::ar::Bytes bytes;
    unsigned char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    // fread returns 0 both at the end and on an error, and only ferror tells a partly read file
    // from a complete one. The fixed EIO below keeps such a failure apart from ENOENT.
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) {
        if (error) *error = EIO;
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::int64_t> modification_time(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtime);
}

// The file a member is extracted to, or replaced from: the last component of
// its name; nothing when that is empty, "." or "..".
std::optional<std::string> local_file_of(const std::string& member) {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    std::string last = member.substr(member.find_last_of("\\/:") + 1);
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return last;
}

const char* error_format(Error code) {
    for (const auto& e : kErrorTexts)
        if (e.code == code) return e.format;
    return "\n";
}

bool write_all(std::FILE* f, kv::ar::ByteView bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

std::string temporary_name(const std::string& dir, int counter) {
    std::string digits;
    for (int v = counter; v > 0; v /= 10) digits += static_cast<char>('0' + v % 10);
    return kv::ar::path_join(dir, "T" + digits, "");
}

}  // namespace

// Flushing stdout first keeps earlier output ahead of the message when both streams go to one
// place. A format that uses only one text leaves `b` unread.
void Packer::report(Error code, const std::string& a, const std::string& b) const {
    std::fflush(stdout);
    std::fputs(kErrorPrefix, stderr);
    std::fprintf(stderr, error_format(code), a.c_str(), b.c_str());
}

void Packer::fatal(Error code, const std::string& a, const std::string& b) {
    report(code, a, b);
    std::fputs(kFatalLine, stderr);
    remove_temporary();
    throw kv::ProgramExit{1};
}

void Packer::not_found(const std::string& name) {
    report(Error::NotFound, name);
    failed_ = true;
}

// The name is forgotten after the removal, so the second call, made by main while fatal's
// ProgramExit passes through it, does nothing.
void Packer::remove_temporary() {
    if (temporary_) std::remove(temporary_->c_str());
    temporary_.reset();
}

// Leaves by throwing, which read_letters and read_command_file count on. With exactly one argument
// the detail lines are left out.
void Packer::usage() const {
    std::printf(kUsageSyntax, kProgramName.data(), kCommandLetters, kOptionLetters);
    std::printf(kUsageCommandFile, kProgramName.data());
    if (arg_count_ != 1)
        for (const char* line : kUsageDetails) std::fputs(line, stdout);
    throw kv::ProgramExit{1};
}

void Packer::read_letters(const std::string& letters) {
    for (char c : letters) {
        if (c == '-') continue;
        char key = c == 'H' ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const Letter* found = nullptr;
        for (const auto& l : kLetters)
            if (l.letter == key) found = &l;
        if (!found) fatal(Error::BadOption, std::string(1, c));
        switch (found->kind) {
            case LetterKind::Command:
                if (options_.command) fatal(Error::OnlyOneCommand, kCommandLetters);
                options_.command = key;
                break;
            case LetterKind::Quiet: options_.quiet = true; break;
            case LetterKind::Update: options_.update = true; break;
            case LetterKind::Symbols: options_.symbols = true; break;
            case LetterKind::Verbose: options_.verbose = true; break;
            case LetterKind::Usage: usage();
        }
    }
    if (!options_.command) usage();
}

void Packer::read_command_file(const std::string& name) {
    auto bytes = read_file(name);
    if (!bytes) fatal(Error::CommandFile, name);
    // Remembered so that may_extract can refuse to overwrite it.
    command_file_ = name;
    std::string text(bytes->begin(), bytes->end());
    CommandFileTokens t = tokenize_command_file(text);
    if (t.status == CommandFileTokens::Status::UnterminatedComment) {
        std::fputs(kUnterminatedComment, stdout);
        throw kv::ProgramExit{kUnterminatedStatus};
    }
    if (t.status == CommandFileTokens::Status::UnterminatedQuote) {
        std::fputs(kUnterminatedQuote, stdout);
        std::printf(kQuoteStartsAt, show_quote_start(t.quote_start).c_str());
        throw kv::ProgramExit{kUnterminatedStatus};
    }
    if (t.tokens.size() < 2) usage();
    read_letters(t.tokens[0]);
    archive_ = t.tokens[1];
    for (std::size_t i = 2; i < t.tokens.size(); ++i) {
        // The tokenizer stores no empty token, so front() is valid. Later words that start with
        // '-' are skipped with a message here, whereas read_arguments takes them as files.
        if (t.tokens[i].front() == '-') {
            std::printf(kOptionIgnored, t.tokens[i].c_str());
            continue;
        }
        files_.push_back({t.tokens[i], kv::ar::member_name_of(t.tokens[i])});
    }
}

void Packer::read_arguments(const std::vector<std::string>& args) {
    // Set before any parsing because usage chooses its length from it. args[0] is not counted, so
    // args must not be empty.
    arg_count_ = args.size() - 1;
    if (arg_count_ >= 1 && !args[1].empty() && args[1][0] == '@') {
        read_command_file(args[1].substr(1));
    } else if (arg_count_ < 2) {
        std::fputs(kv::banner(kBannerTitle, kBannerWidth).c_str(), stdout);
        usage();
    } else {
        read_letters(args[1]);
        archive_ = args[2];
        for (std::size_t i = 3; i < args.size(); ++i)
            files_.push_back({args[i], kv::ar::member_name_of(args[i])});
    }
    if (!options_.quiet) std::fputs(kv::banner(kBannerTitle, kBannerWidth).c_str(), stdout);
    // Only a name without an extension changes: "foo" becomes "foo.lib", "foo.a" stays. The length
    // check follows so that it measures the name actually opened.
    kv::ar::path_set_extension(archive_, "lib", false);
    if (archive_.size() > kArchiveNameCapacity) fatal(Error::NameTooLong, archive_);
    for (const auto& f : files_)
        if (f.path.size() > kPathCapacity) fatal(Error::NameTooLong, f.path);
}

bool Packer::load_archive() {
    int error = 0;
    auto bytes = read_file(archive_, &error);
    if (!bytes) {
        bool may_start = options_.command == 'a' || options_.command == 'r';
        // Only a missing file counts as a new archive. Treating other failures the same way would
        // let rebuild replace an archive that merely could not be read.
        if (may_start && error == ENOENT) return false;
        fatal(Error::CannotOpen, archive_);
    }
    // The members in old_ are views into old_bytes_, so this buffer must stay unchanged while the
    // command runs.
    old_bytes_ = std::move(*bytes);
    if (!kv::ar::is_archive(old_bytes_)) fatal(Error::NotArchive, archive_);
    old_ = kv::ar::read_archive(old_bytes_);
    // The old directory is dropped because its offsets do not suit a changed archive; rebuild
    // makes a fresh one, and no command sees it as a member.
    if (kv::ar::directory_member(old_)) old_.members.erase(old_.members.begin());
    return true;
}

// Called after the members read before a fault were handled.
void Packer::check_archive_fault() {
    // Add, delete and replace call this before rebuild, so a damaged archive ends the run with the
    // old file untouched. Extract and table call it last, after handling the readable members.
    switch (old_.status) {
        case kv::ar::ReadStatus::Ok: return;
        case kv::ar::ReadStatus::DataPastEnd: fatal(Error::Phase, old_.fault_member);
        default: fatal(Error::NotArchive, archive_);
    }
}

void Packer::copy_member(const kv::ar::Member& m) {
    std::uint8_t pad = m.pad.value_or(kv::ar::kPadByte);
    if (!kv::ar::append_member(staged_, m.header, m.data, pad)) fatal(Error::NotArchive, archive_);
}

bool Packer::add_file(const std::string& path) {
    int error = 0;
    auto data = read_file(path, &error);
    // A file that is there but cannot be read (a directory, say) is not
    // "not found": it cannot be opened.
    if (!data && error != ENOENT && error != ENOTDIR) fatal(Error::CannotOpen, path);
    if (!data) return false;
    kv::ar::MemberHeader h;
    std::string last = path.substr(path.find_last_of("\\/:") + 1);
    h.name = kv::ar::member_name_of(path);
    if (last.size() > kv::ar::kMaxNameLength) std::printf(kNameTruncated, path.c_str(), h.name.c_str());
    h.date = modification_time(path).value_or(0);
    h.size = static_cast<std::int64_t>(data->size());
    if (!kv::ar::append_member(staged_, h, *data)) fatal(Error::Write);
    return true;
}

NamedFile* Packer::match(const std::string& member_name) {
    // Skips used files, so a name given twice matches two successive members, one each. The caller
    // must set `used`, or the same entry is found again.
    for (auto& f : files_)
        if (!f.used && kv::ar::member_names_match(f.member, member_name)) return &f;
    return nullptr;
}

// Adds every named file that no member matched.
void Packer::add_new_files() {
    for (auto& f : files_) {
        if (f.used) continue;
        f.used = true;
        if (options_.verbose) std::printf(kVerboseAction, "add", f.path.c_str());
        if (!add_file(f.path)) not_found(f.path);
    }
}

void Packer::command_add() {
    if (exists_) {
        // Nothing is matched here: adding a name the archive already holds leaves both members in
        // it.
        for (const auto& m : old_.members) copy_member(m);
        check_archive_fault();
    } else if (!options_.quiet) {
        std::printf(kNewArchive, archive_.c_str());
    }
    add_new_files();
    rebuild();
}

void Packer::command_delete() {
    for (const auto& m : old_.members) {
        if (NamedFile* f = match(m.header.name)) {
            f->used = true;
            if (options_.verbose) std::printf(kVerboseAction, "delete", m.header.name.c_str());
            continue;
        }
        copy_member(m);
    }
    check_archive_fault();
    rebuild();
}

void Packer::command_replace() {
    if (!exists_) {
        command_add();
        return;
    }
    for (const auto& m : old_.members) {
        NamedFile* f = match(m.header.name);
        // With names given, the members they do not match are copied. With none, each member is
        // refreshed from the local file of its name. Either way the new member takes the old one's
        // place in the order.
        if (!f && !files_.empty()) {
            copy_member(m);
            continue;
        }
        std::optional<std::string> path;
        if (f) {
            f->used = true;
            path = f->path;
        } else {
            path = local_file_of(m.header.name);
        }
        if (path && options_.update) {
            auto mtime = modification_time(*path);
            // A missing file counts as not newer here: the old member stays and nothing is
            // reported.
            if (!mtime || *mtime <= m.header.date) {
                copy_member(m);
                continue;
            }
        }
        if (path && options_.verbose) std::printf(kVerboseAction, "replace", path->c_str());
        // When there is no file to read, the old member is kept, so a failed replacement loses no
        // data but makes the exit status 1.
        if (!path || !add_file(*path)) {
            not_found(m.header.name);
            copy_member(m);
        }
    }
    check_archive_fault();
    add_new_files();
    rebuild();
}

// A member is not extracted over an input of the run (the archive itself,
// the command file); the rest of the members still are. (A later member of
// a name extracted before replaces the earlier one's file, as x always did.)
bool Packer::may_extract(const kv::ar::Member& m, const std::string& name) {
    for (const std::string* input : {&archive_, &command_file_}) {
        if (input->empty() || !kv::same_file(name, *input)) continue;
        report(Error::WouldReplaceInput, m.header.name, *input);
        failed_ = true;
        return false;
    }
    return true;
}

void Packer::command_extract() {
    for (const auto& m : old_.members) {
        if (!files_.empty()) {
            NamedFile* f = match(m.header.name);
            if (!f) continue;
            f->used = true;
        }
        auto name = local_file_of(m.header.name);
        if (!name) fatal(Error::CannotCreate, m.header.name, "");
        if (may_extract(m, *name)) {
            if (options_.verbose) std::printf(kVerboseAction, "extract", name->c_str());
            std::FILE* out = std::fopen(name->c_str(), "wb");
            if (!out) fatal(Error::CannotCreate, *name, "");
            // Cleared so that a failure which sets no errno is reported as EIO and not as some
            // older error. The value is saved below before fclose can change it.
            errno = 0;
            bool ok = write_all(out, m.data) && std::fflush(out) == 0;
            int error = errno;
            if (std::fclose(out) != 0 && ok) {
                ok = false;
                error = errno;
            }
            if (!ok) {
                kv::remove_partial_output(*name);
                fatal(Error::WriteFile, *name, std::strerror(error ? error : EIO));
            }
        }
        if (!files_.empty()) {
            bool all = true;
            for (const auto& f : files_) all = all && f.used;
            // Stops once every named file has had its member, refused ones included, so a fault
            // further on in the archive is not reported.
            if (all) throw kv::ProgramExit{failed_ ? 1 : 0};
        }
    }
    check_archive_fault();
}

void Packer::command_table() {
    std::fputs(kTableHeading, stdout);
    for (const auto& m : old_.members) {
        if (!files_.empty()) {
            bool any = false;
            // Unlike match, this accepts files already used and marks each one that agrees, so
            // several members of the same name are all listed.
            for (auto& f : files_) {
                if (kv::ar::member_names_match(f.member, m.header.name)) {
                    f.used = true;
                    any = true;
                }
            }
            if (!any) continue;
        }
        std::printf(kTableRow, m.header.name.c_str(), static_cast<long long>(m.header.size),
                    kv::calendar_text(static_cast<std::time_t>(m.header.date)).c_str());
    }
    check_archive_fault();
}

std::string Packer::make_temporary() {
    // The temporary file goes beside the archive because rename cannot move a file across file
    // systems.
    std::string dir = kv::ar::path_split(archive_).dir;
    std::string name;
    for (int counter = kFirstTemporary; counter <= kLastTemporary; ++counter) {
        name = temporary_name(dir, counter);
        std::FILE* probe = std::fopen(name.c_str(), "rb");
        if (!probe) return name;
        std::fclose(probe);
    }
    fatal(Error::CannotCreate, name, kTempArchiveText);
}

void Packer::rebuild() {
    // The staged members as they lie in the new archive without a directory.
    kv::ar::Bytes staged_archive(kv::ar::kArchiveMagic.begin(), kv::ar::kArchiveMagic.end());
    staged_archive.insert(staged_archive.end(), staged_.begin(), staged_.end());
    // Reading the staged bytes back gives each member's header offset, counted with the 8 magic
    // bytes, and a view of its data to scan.
    kv::ar::ArchiveView view = kv::ar::read_archive(staged_archive);
    if (view.status != kv::ar::ReadStatus::Ok) fatal(Error::StringTableOverflow, archive_);

    std::vector<kv::ar::DirectoryEntry> entries;
    for (const auto& m : view.members) {
        MemberSymbols syms = scan_member_symbols(m.data);
        for (const auto& name : syms.names) {
            if (options_.symbols) std::printf(kSymbolDefined, name.c_str());
            entries.push_back({name, static_cast<std::uint32_t>(m.header_offset)});
        }
        // A bogus symbol table only earns a message and the member stays, while a bad string table
        // ends the run before any file is written.
        if (syms.status == MemberSymbols::Status::Bogus)
            std::printf(kBogusObject, m.header.name.c_str());
        else if (syms.status == MemberSymbols::Status::BadStringTable)
            fatal(Error::BadStringTable, m.header.name);
    }
    // Members move back by the directory member, when there is one.
    std::size_t dir_size = kv::ar::symbol_directory_size(entries);
    // The directory size is even, so no pad byte adds to it. One symbol "ab" gives 12 bytes of
    // data and a shift of 60 + 12 = 72, which moves the first member from offset 8 to 80.
    std::uint64_t shift = entries.empty() ? 0 : kv::ar::kHeaderSize + dir_size;
    // Directory offsets are 32 bits wide. This check also covers the narrowing casts made while
    // collecting the entries, since no offset is written before it passes.
    if (staged_archive.size() + shift > 0xFFFFFFFFu) fatal(Error::Write);
    for (auto& e : entries) e.member_offset = static_cast<std::uint32_t>(e.member_offset + shift);

    if (!options_.quiet) std::printf(kBuildingArchive, archive_.c_str());
    std::string name = make_temporary();
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (!out) {
        int error = errno;
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", kCouldNotCreateTemp, std::strerror(error));
        throw kv::ProgramExit{1};
    }
    temporary_ = name;
    kv::ar::Bytes head(kv::ar::kArchiveMagic.begin(), kv::ar::kArchiveMagic.end());
    if (!entries.empty()) {
        kv::ar::MemberHeader dir_header;
        // The name stays empty, which format_member_header writes as "/", the mark of the
        // directory.
        dir_header.size = static_cast<std::int64_t>(dir_size);
        if (!kv::ar::append_member(head, dir_header, kv::ar::encode_symbol_directory(entries))) {
            std::fclose(out);
            fatal(Error::Write);
        }
    }
    errno = 0;
    // The directory must go ahead of the members, as the shifted offsets assume. Flushing here
    // brings out a late write error, such as a full disk, while errno still describes it.
    bool ok = write_all(out, head) && write_all(out, staged_) && std::fflush(out) == 0;
    int error = errno;
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) fatal(Error::WriteFile, name, std::strerror(error ? error : EIO));
    // The old archive stays until the new one is complete.
    if (std::rename(name.c_str(), archive_.c_str()) != 0) {
        std::fflush(stdout);
        std::fputs(kCouldNotCreateArchive, stderr);
        remove_temporary();
        throw kv::ProgramExit{1};
    }
    // The file is now the archive, so its temporary name is forgotten and remove_temporary has
    // nothing left to delete.
    temporary_.reset();
}

int Packer::run(const std::vector<std::string>& args) {
    try {
        read_arguments(args);
        exists_ = load_archive();
        switch (options_.command) {
            case 'a': command_add(); break;
            case 'd': command_delete(); break;
            case 'r': command_replace(); break;
            case 'x': command_extract(); break;
            case 't': command_table(); break;
        }
    } catch (const std::bad_alloc&) {
        // The staged bytes are released first to leave memory for building and printing the
        // message.
        staged_.clear();
        staged_.shrink_to_fit();
        fatal(Error::OutOfMemory);
    }
    // Catches names that no member matched in delete, extract and table; add and replace have
    // already marked all of theirs in add_new_files.
    for (auto& f : files_) {
        if (f.used) continue;
        f.used = true;
        not_found(f.path);
    }
    return failed_ ? 1 : 0;
}

}  // namespace kv::pack
