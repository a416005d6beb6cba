/*
 * Turns an archive of source members into a library of objects. build() reads the whole archive
 * into bytes_, scan_members lists the source members with offsets into it, and their names are
 * checked before a file is written. Includes and headers are extracted first; then each C or
 * assembly member is extracted, run through kvshell and its object appended to out_. kvpack then
 * processes the closed library before it is committed. Once extraction has begun, failures go
 * through fail(), which uses extracted_, current_ and written_ to decide what to delete.
 */
#include "shell/kvlibgen/builder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "archive/archive.hpp"
#include "common/file_identity.hpp"
#include "common/paths.hpp"
#include "common/staged_output.hpp"
#include "shell/common/files.hpp"
#include "shell/common/spawn.hpp"

namespace kv::libgen {

namespace {

constexpr std::size_t kMagicSize = 8;
// The ten-character size field at offset 48 and the two-byte end mark at 58 complete these 60
// bytes.
constexpr std::size_t kHeaderSize = 60;

// The size field read as "%ld" reads it: blanks, a sign, digits.
std::optional<long long> header_size(const std::uint8_t* field, std::size_t width) {
    // Ten digits, the width of the field passed in, fit a long long without overflow. Reading
    // stops at the first non-digit, so "120" followed by blanks gives 120, while an all-blank
    // field gives no value.
    std::size_t i = 0;
    while (i < width && (field[i] == ' ' || field[i] == '\t')) ++i;
    bool negative = false;
    if (i < width && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    std::size_t first = i;
    long long value = 0;
    for (; i < width && field[i] >= '0' && field[i] <= '9'; ++i) value = value * 10 + (field[i] - '0');
    if (i == first) return std::nullopt;
    return negative ? -value : value;
}

bool write_all(std::FILE* f, const std::uint8_t* data, std::size_t size) {
    return size == 0 || std::fwrite(data, 1, size, f) == size;
}

}  // namespace

int member_kind(const std::string& name, const std::string& asm_ext) {
    // The extension runs from the first dot, so "a.b.c" yields ".b.c" and is not taken for a C
    // source.
    std::size_t dot = name.find('.');
    if (dot == std::string::npos) return 0;
    std::string ext = name.substr(dot);
    if (ext == ".c") return kC;
    if (ext == ".h") return kHeader;
    if (ext == ".inc") return kInclude;
    if (ext == asm_ext || ext == ".s" || ext == ".asm") return kAsm;
    return 0;
}

// Walks from header to header, starting behind the magic that build() has already checked. With a
// status other than Ok the member list may be partial. The offsets are valid only for this same
// buffer.
ScanResult scan_members(const std::vector<std::uint8_t>& bytes, const std::string& asm_ext) {
    ScanResult r;
    std::size_t pos = kMagicSize;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < kHeaderSize) {
            r.status = ScanStatus::ReadError;
            return r;
        }
        const std::uint8_t* h = bytes.data() + pos;
        if (h[58] != '`' || h[59] != '\n') {
            r.status = ScanStatus::NotArchive;
            return r;
        }
        std::string name(reinterpret_cast<const char*>(h), kMaxMemberName);
        // The last slash ends the name: "main.c/" followed by blanks becomes "main.c". Without a
        // slash the padding blanks stay, and ".c" with blanks behind it does not equal ".c".
        if (std::size_t slash = name.rfind('/'); slash != std::string::npos) name.resize(slash);
        std::optional<long long> size = header_size(h + 48, 10);
        std::size_t data = pos + kHeaderSize;
        // The size is compared with the bytes left instead of being added to the offset, so a huge
        // value cannot overflow. The subtraction cannot wrap, as a whole header was found above.
        if (!size || *size < 0 || static_cast<unsigned long long>(*size) > bytes.size() - data) {
            r.status = ScanStatus::ReadError;
            return r;
        }
        int kind = member_kind(name, asm_ext);
        if (kind != 0) {
            // The name is later opened as a file in the current directory, so one with a directory
            // or drive part is refused. Members of no known kind are passed over before this test.
            if (name.find_first_of("/\\:") != std::string::npos || name == "..") {
                r.status = ScanStatus::UnsafeName;
                r.bad_name = name;
                return r;
            }
            if (r.members.size() >= kMaxMembers) {
                r.status = ScanStatus::TooMany;
                return r;
            }
            r.members.push_back({name, data, static_cast<std::size_t>(*size), kind});
        }
        // The data is padded to an even size; the pad of the last member may
        // be missing.
        pos = data + static_cast<std::size_t>(*size);
        // A member at 8 with 5 bytes of data has them at 68 to 72, so the next header is at 74. If
        // the buffer ends at 73, the loop simply stops.
        if (pos % 2 != 0) ++pos;
    }
    return r;
}

std::string Builder::object_of(const SourceMember& m) const {
    std::string name = m.name;
    set_extension(name, s_.obj_ext, true);
    return name;
}

// Files the build of a C or assembly member makes beside the member itself.
std::vector<std::string> Builder::side_files(const SourceMember& m) const {
    // build() uses this list to find clashes beforehand and fail() to delete leftovers, so a new
    // intermediate file must be added here. Headers and includes have no side files.
    std::vector<std::string> files;
    if (m.kind != kC && m.kind != kAsm) return files;
    files.push_back(object_of(m));
    if (m.kind == kC) {
        for (const std::string& ext : {s_.asm_ext, std::string(".opt"), std::string(".tmp"), std::string(".if")}) {
            std::string name = m.name;
            set_extension(name, ext, true);
            files.push_back(name);
        }
    }
    return files;
}

std::optional<int> Builder::run_tool_once(const std::vector<std::string>& argv) {
    if (s_.verbose) std::fputs(shell::format_vector(argv).c_str(), stdout);
    // The child shares this output, so buffered text must go out first to keep the messages in
    // order.
    std::fflush(stdout);
    shell::SpawnResult r = shell::spawn_and_wait(argv[0], argv, true);
    // A value, even a non-zero one, means the tool ran; no value means it could not be started.
    if (r.started) return r.status;
    std::fputs(shell::start_failure_message(argv[0], r.error).c_str(), stdout);
    return std::nullopt;
}

Builder::Extracted Builder::extract(const SourceMember& m, bool silent_if_uncreatable) {
    std::FILE* f = std::fopen(m.name.c_str(), "wb");
    if (!f) {
        // Skipped keeps the name out of extracted_, so the cleanup does not delete a file that
        // this build did not create.
        if (silent_if_uncreatable) return Extracted::Skipped;
        std::printf("\n>> Cannot create \"%s\": %s\n", m.name.c_str(), std::strerror(errno));
        return Extracted::Failed;
    }
    bool ok = true;
    // A member of 4500 bytes goes out as 2000, 2000 and 500. An empty one skips the loop and still
    // leaves an empty file.
    for (std::size_t done = 0; done < m.size && ok; done += 2000) {
        std::size_t n = std::min<std::size_t>(2000, m.size - done);
        ok = write_all(f, bytes_.data() + m.offset + done, n);
    }
    // errno is saved before fclose can change it. The result of fclose counts too, since buffered
    // data may fail to reach the file only then.
    int err = ok ? 0 : errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        std::printf("\n>> Cannot write \"%s\": %s\n", m.name.c_str(), std::strerror(err));
        std::remove(m.name.c_str());
    }
    return ok ? Extracted::Created : Extracted::Failed;
}

bool Builder::append_object(const std::string& object) {
    struct stat st {};
    // Exit status 0 from the tool does not prove that it made an object, so the file itself is
    // checked.
    if (::stat(object.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::printf("\n>> Cannot find \"%s\", aborting\n", object.c_str());
        return false;
    }
    std::ifstream in(object, std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || data.size() != static_cast<std::size_t>(st.st_size)) {
        std::printf("\n>> Cannot read \"%s\"\n", object.c_str());
        return false;
    }
    ar::MemberHeader header;
    header.name = object;
    header.date = st.st_mtime;
    header.size = static_cast<std::int64_t>(data.size());
    std::optional<std::string> text = ar::format_member_header(header);
    bool ok = text.has_value();
    if (ok) ok = write_all(out_, reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
    for (std::size_t done = 0; done < data.size() && ok; done += 2000)
        ok = write_all(out_, data.data() + done, std::min<std::size_t>(2000, data.size() - done));
    // The pad puts the next header at an even offset and is not counted in header.size: 5 bytes of
    // object take up 6.
    if (ok && data.size() % 2 != 0) ok = std::fputc('\n', out_) != EOF;
    if (!ok) {
        std::printf("\n>> Cannot write \"%s\": %s\n", output_.c_str(), std::strerror(errno));
        return false;
    }
    // The object goes only after its bytes were handed to out_. On an earlier failure it stays for
    // fail() to find through side_files.
    std::remove(object.c_str());
    return true;
}

void Builder::clean_up_success() {
    // Only headers and includes that were really created are listed here; C and assembly sources
    // are dealt with in the build loop.
    for (const std::string& name : extracted_) {
        bool header = member_kind(name, s_.asm_ext) == kHeader;
        if (!header || !s_.keep_headers) std::remove(name.c_str());
    }
    extracted_.clear();
}

// Returns false in every case, so build() can end with "return fail()".
bool Builder::fail() {
    for (const std::string& name : extracted_) std::remove(name.c_str());
    extracted_.clear();
    std::size_t before = current_ ? *current_ : members_.size();
    // Without keep_sources the build loop has already deleted each finished source.
    if (s_.keep_sources)
        for (std::size_t i = 0; i < before; ++i)
            if (members_[i].kind == kC || members_[i].kind == kAsm) std::remove(members_[i].name.c_str());
    if (current_) {
        const SourceMember& m = members_[*current_];
        std::remove(m.name.c_str());
        for (const std::string& name : side_files(m)) std::remove(name.c_str());
    }
    // The stream is closed before its file is discarded or removed.
    if (out_) {
        std::fclose(out_);
        out_ = nullptr;
    }
    // written_ is filled only when the output was opened without staging, so at most one of these
    // branches has work to do.
    if (staged_.staged())
        staged_.discard();
    else if (!written_.empty())
        kv::remove_partial_output(written_);
    written_.clear();
    std::printf("\n>> Archive \"%s\" not built\n", output_.c_str());
    return false;
}

bool Builder::build(const ArchiveRequest& request) {
    const std::string& input = request.input;
    // A Builder may run several builds, and fail() must not act on names left from the previous
    // one.
    members_.clear();
    extracted_.clear();
    current_.reset();
    output_.clear();
    written_.clear();

    std::ifstream in;
    if (kv::is_plain_file(input)) in.open(input, std::ios::binary);
    if (!in.is_open() || !in) {
        std::printf("\n>> Cannot open archive \"%s\"\n", input.c_str());
        return false;
    }
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::printf("\n>> Cannot open archive \"%s\"\n", input.c_str());
        return false;
    }
    if (!ar::is_archive(bytes_)) {
        std::printf("\n>> File \"%s\" not an archive\n", input.c_str());
        return false;
    }

    std::string output = output_name(request);
    // An existing library is left alone and does not count as a failure: the result is true
    // although nothing was built.
    if (s_.check_overwrite && shell::file_exists(output)) {
        std::printf("\n>> File \"%s\" already exists\n", output.c_str());
        std::printf("\n>> Cannot build \"%s\"\n", input.c_str());
        return true;
    }
    if (!s_.quiet) std::printf(" Building archive \"%s\" --> \"%s\"\n", input.c_str(), output.c_str());

    ScanResult scan = scan_members(bytes_, s_.asm_ext);
    switch (scan.status) {
    case ScanStatus::Ok: break;
    case ScanStatus::NotArchive: std::printf("\n>> File \"%s\" not archive\n", input.c_str()); return false;
    case ScanStatus::ReadError: std::printf("\n>> Error reading archive\n"); return false;
    case ScanStatus::TooMany: std::printf("\n>> Archive has too many source files\n"); return false;
    case ScanStatus::UnsafeName:
        std::printf("\n>> Member \"%s\" is not a plain file name\n", scan.bad_name.c_str());
        return false;
    }
    members_ = std::move(scan.members);

    // No file the build writes may be the archive read or the library written.
    for (const SourceMember& m : members_) {
        // This test applies even when check_overwrite is off, and it covers headers that will not
        // be extracted.
        std::vector<std::string> files = side_files(m);
        files.insert(files.begin(), m.name);
        for (const std::string& f : files) {
            for (const std::string& target : {input, output}) {
                if (kv::same_file(f, target)) {
                    std::printf("\n>> Member \"%s\" would overwrite \"%s\"\n", m.name.c_str(), target.c_str());
                    return false;
                }
            }
        }
    }

    if (s_.check_overwrite) {
        // Clashes are all printed before giving up, so the user sees the full list at once.
        bool any = false;
        for (const SourceMember& m : members_) {
            std::vector<std::string> files;
            if (m.kind != kHeader || s_.extract_headers) files.push_back(m.name);
            for (const std::string& f : side_files(m)) files.push_back(f);
            for (const std::string& f : files) {
                if (shell::file_exists(f)) {
                    std::printf("\n>> File \"%s\" already exists\n", f.c_str());
                    any = true;
                }
            }
        }
        if (any) {
            std::fputs("\n>> Directory contains files which would be overwritten\n"
                       "   if the archive is built.  Move/delete the files, or\n"
                       "   use the --k option which will overwrite them\n",
                       stdout);
            return false;
        }
    }

    // Nothing was written up to here, so plain returns were enough. From now on a failure has to
    // go through fail().
    output_ = output;
    if (s_.verbose) std::fputs("\n Extracting header files...\n", stdout);
    for (const SourceMember& m : members_) {
        if (m.kind == kInclude || (m.kind == kHeader && s_.extract_headers)) {
            // These come before the first compilation so that the sources can include them.
            Extracted e = extract(m, true);
            if (e == Extracted::Failed) return fail();
            if (e == Extracted::Created) extracted_.push_back(m.name);
        }
    }

    // The library is written beside the file its name reaches (a symbolic
    // link stays a link), indexed there and takes that name only when
    // complete, so a failed build leaves an existing library whole.
    out_ = staged_.open(output_, "wb");
    // Without staging the output name itself is being written, so fail() needs it to remove the
    // partial library.
    if (out_ && !staged_.staged()) written_ = output_;
    if (!out_ || !write_all(out_, reinterpret_cast<const std::uint8_t*>(ar::kArchiveMagic.data()),
                            ar::kArchiveMagic.size())) {
        std::fputs("\n>> Cannot create output archive\n", stdout);
        return fail();
    }

    for (std::size_t i = 0; i < members_.size(); ++i) {
        const SourceMember& m = members_[i];
        if (m.kind != kC && m.kind != kAsm) continue;
        // Set before the source is extracted, so that fail() also removes a half-made source and
        // its side files.
        current_ = i;
        std::string object = object_of(m);
        // A longer extension can push the object over the limit although the source name fitted:
        // ".obj" takes two characters more than ".c".
        if (object.size() > kMaxMemberName) {
            std::printf("\n>> Object name \"%s\" is longer than %zu characters\n", object.c_str(),
                        kMaxMemberName);
            return fail();
        }
        if (extract(m, false) != Extracted::Created) return fail();
        std::vector<std::string> argv{"kvshell"};
        argv.insert(argv.end(), s_.shell_options.begin(), s_.shell_options.end());
        argv.push_back(m.name);
        std::optional<int> status = run_tool_once(argv);
        if (!status || *status != 0) return fail();
        if (!append_object(object)) return fail();
        if (!s_.keep_sources) std::remove(m.name.c_str());
    }
    // No member is in progress any more, so a later fail() treats all sources as finished.
    current_.reset();

    std::FILE* f = out_;
    // Cleared before fclose, since fail() would otherwise close the same stream again.
    out_ = nullptr;
    bool flushed = std::fflush(f) == 0;
    int err = flushed ? 0 : errno;
    if (std::fclose(f) != 0 && flushed) {
        flushed = false;
        err = errno;
    }
    if (!flushed) {
        std::printf("\n>> Cannot write \"%s\": %s\n", output_.c_str(), std::strerror(err));
        return fail();
    }

    // kvpack opens the library by name, so the stream had to be flushed and closed first. A staged
    // library is still under its temporary name here.
    std::optional<int> status =
        run_tool_once({"kvpack", "-aq", staged_.staged() ? staged_.temp_name() : output_});
    if (!status || *status != 0) return fail();
    // The commit comes last, so an existing library is not replaced when kvpack fails on a staged
    // one.
    if (int error = staged_.commit()) {
        std::printf("\n>> Cannot write \"%s\": %s\n", output_.c_str(), std::strerror(error));
        return fail();
    }
    written_.clear();
    clean_up_success();
    return true;
}

}  // namespace kv::libgen
