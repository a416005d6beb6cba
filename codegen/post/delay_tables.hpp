// Tables of the delay-slot writer: the sizes of instructions by mnemonic
// prefix, and the instructions that must not stand in a delay slot while the
// silicon-bug workarounds are on. Both are sorted by byte value and searched
// by binary search on the prefix.
#pragma once

#include <array>
#include <string_view>

namespace kv::codegen {

enum class WordRule {
    Two,            // always 2 words
    FirstOperand,   // 1 word when the operand after the TAB is 0-255, else 2
    SecondOperand,  // 1 word when the operand after the comma is 0-255, else 2
};

struct WordRow {
    std::string_view prefix;
    WordRule rule;
};

inline constexpr std::array<WordRow, 22> kWordTable = {{
    {"ADDK", WordRule::FirstOperand},
    {"ADLK", WordRule::Two},
    {"ANDK", WordRule::Two},
    {"APL", WordRule::Two},
    {"BLDD", WordRule::Two},
    {"BLKD", WordRule::Two},
    {"IN", WordRule::Two},
    {"LACK", WordRule::FirstOperand},
    {"LALK", WordRule::Two},
    {"LARK", WordRule::SecondOperand},
    {"LMMR", WordRule::Two},
    {"LRLK", WordRule::Two},
    {"MPY\t#", WordRule::Two},
    {"OPL", WordRule::Two},
    {"ORK", WordRule::Two},
    {"OUT", WordRule::Two},
    {"SBLK", WordRule::Two},
    {"SMMR", WordRule::Two},
    {"SPLK", WordRule::Two},
    {"SUBK", WordRule::FirstOperand},
    {"XORK", WordRule::Two},
    {"XPL", WordRule::Two},
}};

inline constexpr std::array<std::string_view, 9> kSiliconBugTable = {{
    "BACC", "BLKD", "CALA", "LAMM", "LAR\t", "LDPK", "LMMR", "SAMM", "TBLR",
}};

}  // namespace kv::codegen
