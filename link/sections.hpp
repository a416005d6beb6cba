// Output sections: building them from SECTIONS and the inputs, memory
// allocation, and the run-time items that go with them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::link {

struct LinkContext;
struct OutputSection;
struct InputSection;
struct AllocReq;

// Distance from x up to the next multiple of a (0 when a is below 2).
std::uint32_t pad_to_align(std::uint32_t a, std::uint32_t x);
// Padding that keeps [x, x + s) inside one block of b words.
std::uint32_t block_pad(std::uint32_t b, std::uint32_t s, std::uint32_t x);
// A pattern without ':' matches a name's part before its first ':'.
bool section_name_matches(std::string_view pattern, std::string_view name);
std::string strip_subsection(std::string_view name);

OutputSection& make_output_section(LinkContext& ctx, const std::string& name, int page);
OutputSection* find_output_section(LinkContext& ctx, std::string_view name);
void place_input_section(LinkContext& ctx, InputSection& s, OutputSection& o, std::uint32_t start);

void build_output_sections(LinkContext& ctx);   // with .stack and .sysmem
void default_memory_map(LinkContext& ctx);
void check_memory_config(LinkContext& ctx);
// The pages from 0 up that hold a memory area, in increasing order (a page
// number may be as large as the command language allows, so pages without
// an area are never walked).
std::vector<int> memory_pages(const LinkContext& ctx);
void allocate_sections(LinkContext& ctx);
void add_fill_sections(LinkContext& ctx);
void conditional_link(LinkContext& ctx);
void define_linker_symbols(LinkContext& ctx);
void set_entry_point(LinkContext& ctx);
// Makes `name` a defined global of class 2, type 0.
void define_symbol(LinkContext& ctx, const std::string& name, std::int32_t value, int scnum,
                   OutputSection* section = nullptr);

bool is_dsect(const OutputSection& o);

// Trace dumps on the error stream.
void dump_sections(LinkContext& ctx);
void dump_alloc_records(LinkContext& ctx);

}  // namespace kv::link
