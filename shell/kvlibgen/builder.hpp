// Builds one object library from one archive of sources: extracts the
// headers, compiles each C and assembly member with the compiler shell,
// collects the objects and lets the archiver index the result.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/staged_output.hpp"
#include "shell/kvlibgen/options.hpp"

namespace kv::libgen {

enum MemberKind { kC = 1, kHeader = 2, kAsm = 4, kInclude = 8 };

struct SourceMember {
    std::string name;
    std::size_t offset = 0;  // of the data in the archive
    std::size_t size = 0;
    int kind = 0;
};

inline constexpr std::size_t kMaxMembers = 250;
inline constexpr std::size_t kMaxMemberName = 15;

// The kind of a member by its extension (from the first '.', compared
// exactly), or 0 when it is not one the builder takes.
int member_kind(const std::string& name, const std::string& asm_ext);

enum class ScanStatus { Ok, NotArchive, ReadError, TooMany, UnsafeName };

struct ScanResult {
    ScanStatus status = ScanStatus::Ok;
    std::vector<SourceMember> members;
    std::string bad_name;  // the member with an unsafe name
};

// Walks the member headers behind the archive's magic.
ScanResult scan_members(const std::vector<std::uint8_t>& bytes, const std::string& asm_ext);

class Builder {
public:
    explicit Builder(const LibgenSettings& settings) : s_(settings) {}

    // Builds one archive; false after a failure that stops the program.
    bool build(const ArchiveRequest& request);

private:
    std::vector<std::string> side_files(const SourceMember& m) const;
    std::string object_of(const SourceMember& m) const;
    std::optional<int> run_tool_once(const std::vector<std::string>& argv);
    enum class Extracted { Created, Skipped, Failed };
    Extracted extract(const SourceMember& m, bool silent_if_uncreatable);
    bool append_object(const std::string& object);
    void clean_up_success();
    bool fail();  // the clean-up for failure; returns false

    const LibgenSettings& s_;
    std::vector<std::uint8_t> bytes_;
    std::vector<SourceMember> members_;
    std::vector<std::string> extracted_;  // headers and include files
    std::optional<std::size_t> current_;
    std::string output_;
    std::FILE* out_ = nullptr;
    kv::StagedOutput staged_;  // the library being written
    std::string written_;  // a library written directly, removed on failure
};

}  // namespace kv::libgen
