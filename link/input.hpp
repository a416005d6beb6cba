// Input files: opening, library search, telling the kind of a file, and
// reading COFF objects into the linker's records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv::link {

struct LinkContext;
struct InputFile;
struct InputSection;

using ByteSpan = std::span<const std::uint8_t>;

// Opens and reads an input named on the command line or in a command file.
void open_input(LinkContext& ctx, const std::string& name);

// The -l search: the -i directories, then the environment directories,
// then the name as given. Returns the path that was read.
std::optional<std::string> find_library(LinkContext& ctx, const std::string& name);

// Tells the kind of a file from its first bytes and reads it.
void load_input(LinkContext& ctx, const std::string& name, ByteSpan bytes);

// Reads one COFF object: a plain file (member empty) or an archive member
// whose bytes are `bytes`.
void load_object(LinkContext& ctx, ByteSpan bytes, const std::string& name,
                 const std::string& member);

// The input read under this name (and member), names compared without
// regard to case.
InputFile* find_input_file(LinkContext& ctx, const std::string& name, const std::string& member = {});

// Records that `from` refers to `to`, once.
void add_section_reference(InputSection& from, InputSection& to);

// The whole file, or nothing when it cannot be opened.
std::optional<std::vector<std::uint8_t>> read_file(const std::string& name);

}  // namespace kv::link
