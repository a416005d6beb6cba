// The module-wide state of data placement, static initialisation and the
// string pool: section entries and their members, the holes of ".bss", the
// filler and IS counters, the section in hand and the tracked data page.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kv::codegen {

// One variable placed in a section: its word offset from the section start.
struct SectionMember {
    std::string name;
    long offset = 0;
};

// A section that receives variables: ".bss", ".const" or a DATA_SECTION name.
struct SectionPlacement {
    std::string name;
    int index = 0;
    long next = 0;            // words used so far
    bool first_placed = false;
    std::vector<SectionMember> members;
};

// Where a placed variable lies (found by its name).
struct Placement {
    int section = -1;
    long offset = 0;
    bool pad = false;  // the word before it was left empty (a 32-bit value on a page's last word)
};

// The section the temporary file is in, as the data writers see it.
enum class DataSection { Text, Cinit, Const, Other };

// The page DP is known to select: the LDPK operand text, or nothing.
struct TrackedPage {
    bool known = false;
    bool absolute = false;    // page 0
    std::string name;
    long offset = 0;
    int block = 0;
    bool defining = false;    // the symbol's class is a defining one
};

struct DataState {
    std::vector<SectionPlacement> sections;
    std::map<std::string, Placement> placed;  // by symbol name
    std::vector<long> bss_holes;
    int filler_count = 0;     // CHOLE$n
    int is_count = 0;         // IS n: raised before each use
    bool sblock_written = false;
    DataSection section = DataSection::Other;
    std::vector<std::string> strings;  // the string pool, SL n (bytes with their NUL)
    std::vector<std::string> floats;   // the float pool, FL n (normalised texts)
    // Pages written by ldpk_for, by their operand text, so that a page the
    // label table hands back (as text) is known again.
    std::map<std::string, TrackedPage> pages;
};

}  // namespace kv::codegen
