// The absolute lister's model of a linked file: one record per source named
// by a file symbol, with its sections and locals, and the globals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "asm/coff/coff.hpp"

namespace kv::fixlist {

struct SectionEntry {
    std::string name;
    std::uint32_t value = 0;
};

struct SourceRecord {
    std::string name;
    std::vector<SectionEntry> sections;
    std::vector<std::string> locals;
};

struct GlobalEntry {
    std::string name;  // at most 129 characters
    std::uint32_t value = 0;
};

struct LinkedProgram {
    std::vector<SourceRecord> sources;
    std::vector<GlobalEntry> globals;
};

struct Extensions {
    std::string assembly = "asm";
    std::string c = "c";
    std::string header = "h";
};

enum class SourceKind { Header, C, Assembly };

LinkedProgram collect(const coff::CoffObject& obj);

SourceKind classify(const std::string& name, const Extensions& ext);

// The ".abs" file's name: the last path component of the source name, its
// extension replaced (or added); the file goes into the current folder.
std::string abs_name(const std::string& source);

// The text of one source's ".abs" file.
std::string abs_text(const LinkedProgram& program, const SourceRecord& source, SourceKind kind,
                     const Extensions& ext);

}  // namespace kv::fixlist
