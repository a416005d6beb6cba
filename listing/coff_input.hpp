// Reading a linked file for the listers: the whole file into memory, then
// through the shared object reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "asm/coff/coff.hpp"

namespace kv::listing {

// Reads a whole file. False when it cannot be opened or read (a directory
// cannot be opened); `error` then holds the system's text for the cause and
// `opened` tells whether the open itself succeeded.
bool read_whole_file(const std::string& name, std::vector<std::uint8_t>& bytes, std::string& error,
                     bool& opened);

// Writes a whole text file and checks every write, the flush and the close.
// 0 when it is written; otherwise the cause (errno), with `opened` telling
// whether the open itself succeeded. A file that was opened but not written
// whole is removed.
int write_whole_file(const std::string& name, const std::string& text, bool& opened);

// Why a file could not be taken as an object.
enum class CoffFault {
    None,
    Read,          // truncated, or an offset, length or count outside the file
    Magic,         // no known magic in either order, or a foreign target id
    SectionName,   // a section name in the string table, but no string table
};

// Reads the headers, sections, symbols and string table. With
// `check_target_id` false a version 1 or 2 file of any target id is taken.
CoffFault load_coff(const std::vector<std::uint8_t>& bytes, coff::CoffObject& obj, bool check_target_id);

// The source name a file symbol gives: in version 2 the symbol's own name;
// in versions 0 and 1 the name in its auxiliary entry (the symbol is named
// ".file"), or the own name when it has none.
std::string file_symbol_name(const coff::CoffObject& obj, const coff::CoffSymbolEntry& e);

}  // namespace kv::listing
