/*
 * Moves whole files between disk and memory for the listers and turns the bytes of a linked file
 * into a CoffObject. A caller fills a vector with read_whole_file and passes it to load_coff,
 * which leaves the parse to read_object and goes over the headers again only when that fails, to
 * choose the CoffFault. No state is kept between calls.
 */
#include "listing/coff_input.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/file_identity.hpp"

namespace kv::listing {

bool read_whole_file(const std::string& name, std::vector<std::uint8_t>& bytes, std::string& error,
                     bool& opened) {
    bytes.clear();
    opened = false;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // On POSIX systems fopen can succeed on a directory, so the type is tested on the open handle,
    // and `opened` stays false for anything but a regular file.
    if (::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : errno != 0 ? errno : EINVAL;
        std::fclose(f);
        error = std::strerror(e);
        return false;
    }
    opened = true;
    // The size is only a first guess: the file is read to its end.
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t chunk[65536];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
        bytes.insert(bytes.end(), chunk, chunk + n);
        // A short count means end of file or an error; ferror tells them apart below. A file of
        // exactly 65536 bytes takes a second pass that reads 0.
        if (n < sizeof chunk) break;
    }
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may change errno.
    const int e = errno;
    std::fclose(f);
    if (failed) {
        error = std::strerror(e);
        return false;
    }
    return true;
}

namespace {

bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // Subtracting avoids the wrap that offset + length could have, and the first test keeps the
    // subtraction from going below zero. With size 100, offset 98 and length 4, 4 <= 2 fails.
    return offset <= size && length <= size - offset;
}

// Whether the string-table length word can be read behind the symbols.
bool string_table_readable(const std::vector<std::uint8_t>& bytes, const coff::CoffFileHeader& h) {
    if (h.f_symptr == 0) return false;
    const std::uint64_t pos = h.f_symptr + std::uint64_t{h.f_nsyms} * coff::kSymbolSize;
    return inside(pos, 4, bytes.size());
}

}  // namespace

CoffFault load_coff(const std::vector<std::uint8_t>& bytes, coff::CoffObject& obj, bool check_target_id) {
    using namespace kv::coff;
    if (bytes.size() < 2) return CoffFault::Read;
    CoffVersion v;
    ByteOrder o;
    if (!detect_magic(bytes[0], bytes[1], v, o)) return CoffFault::Magic;
    const std::span<const std::uint8_t> all(bytes);
    const int hsize = file_header_size(v);
    if (bytes.size() < static_cast<std::size_t>(hsize)) return CoffFault::Read;
    const CoffFileHeader h = decode_file_header(all.first(hsize), v, o);
    if (check_target_id && v != CoffVersion::COFF0 && h.f_target_id != kTargetId) return CoffFault::Magic;

    ReadOptions options;
    options.check_symbol_indexes = false;
    options.check_target_id = check_target_id;
    std::string error;
    if (read_object(all, obj, error, options)) return CoffFault::None;

    // A section header whose name lies in a string table that is not there.
    if (!string_table_readable(bytes, h)) {
        const int shsize = section_header_size(v);
        const std::uint64_t first = std::uint64_t{static_cast<unsigned>(hsize)} + h.f_opthdr;
        for (unsigned i = 0; i < h.f_nscns; ++i) {
            const std::uint64_t pos = first + std::uint64_t{i} * shsize;
            // A header cut off by the end of the file ends the search, and the result is then
            // Read.
            if (!inside(pos, shsize, bytes.size())) break;
            const CoffSectionHeader sh = decode_section_header(all.subspan(pos, shsize), v, o);
            if (sh.s_name.in_string_table()) return CoffFault::SectionName;
        }
    }
    return CoffFault::Read;
}

std::string file_symbol_name(const coff::CoffObject& obj, const coff::CoffSymbolEntry& e) {
    if (obj.version != coff::CoffVersion::COFF2 && !e.aux.empty()) return e.aux.front().file_name();
    return e.name;
}

int write_whole_file(const std::string& name, const std::string& text, bool& opened) {
    std::FILE* f = std::fopen(name.c_str(), "w");
    opened = f != nullptr;
    if (!opened) return errno != 0 ? errno : EIO;
    // Cleared so that a failure which sets no errno is reported as EIO, not as some older cause.
    errno = 0;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
    int err = errno;
    // Buffered data can still fail at the close. An earlier failure keeps its own cause.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok) return 0;
    kv::remove_partial_output(name);
    return err != 0 ? err : EIO;
}

}  // namespace kv::listing
