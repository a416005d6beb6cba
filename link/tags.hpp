// Debug-tag merging: structure, union and enumeration tags, type
// definitions and absolute static symbols described once for all inputs.
#pragma once

#include <cstdint>
#include <vector>

#include "asm/coff/coff.hpp"

namespace kv::link {

struct LinkContext;
struct InputFile;
struct SymbolImage;

// h = h * 10 + c over the name (signed characters), modulo 53.
std::size_t tag_hash(const std::string& name);

// Merges the tags and type definitions of a file just read.
void merge_file_tags(LinkContext& ctx, InputFile& f);
// Records an absolute static symbol met outside functions (once per name and value).
void add_absolute_static(LinkContext& ctx, const SymbolImage& sym);

// Gives the merged records their output indexes from `next` on; returns the
// index after them.
long assign_merged_indexes(LinkContext& ctx, long next);
// The output index of the tag that `old_index` names in `f`, or -1.
long merged_tag_index(const LinkContext& ctx, const InputFile& f, std::uint32_t old_index);
// The output index of an absolute static, or -1.
long absolute_static_index(const LinkContext& ctx, const SymbolImage& sym);
// Appends the merged absolute statics, tags and type definitions.
void write_merged(LinkContext& ctx, kv::coff::CoffObject& out);

}  // namespace kv::link
