// The output file: layout, symbol indexes, section data with relocation,
// line numbers, symbols and headers.
#pragma once

namespace kv::link {

struct LinkContext;

// Section numbers and the new addresses of input sections.
void layout_output(LinkContext& ctx);
// Final values of the globals read from inputs.
void relocate_symbols(LinkContext& ctx);
// Refuses an output name that names an input.
// Builds and writes the output file.
void write_output(LinkContext& ctx);

}  // namespace kv::link
