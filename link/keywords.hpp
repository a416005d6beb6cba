// Keywords and operators of the command language.
#pragma once

#include <string_view>

#include "link/tokens.hpp"

namespace kv::link {

// Two constant tables turn the spellings of the command language into token codes, one for words
// and one for punctuation. Different spellings may share a token: l, len, length and LENGTH all
// give T_LEN, so the token alone does not tell which was written. Case matters, as each accepted
// spelling has its own row: UNION is listed but union is not. Upper-case letters come before
// lower-case ones in byte order, so UNION stands before align, and a new word must go in at its
// byte-order place or a binary search can miss it.
struct Keyword {
    std::string_view name;
    Token token;
    bool memory_only;  // a keyword only inside a MEMORY block
};

// In byte order of the name, for binary search.
inline constexpr Keyword kKeywords[] = {
    {"ALIGN", T_ALIGN, false},     {"ATTR", T_ATTR, false},     {"BLOCK", T_BLOCK, false},
    {"COPY", T_COPY, false},       {"DSECT", T_DSECT, false},   {"FILL", T_MFILL, false},
    {"GROUP", T_GROUP, false},     {"LENGTH", T_LEN, true},     {"LOAD", T_LOAD, false},
    {"MEMORY", T_MEMORY, false},   {"NOLOAD", T_NOLOAD, false}, {"ORIGIN", T_ORG, true},
    {"PAGE", T_PAGE, false},       {"PASS", T_PASS, false},     {"PHY", T_PHY, false},
    {"RUN", T_RUN, false},         {"SECTIONS", T_SECTIONS, false}, {"TYPE", T_STYPE, false},
    {"UNION", T_UNION, false},     {"align", T_ALIGN, false},   {"attr", T_ATTR, false},
    {"block", T_BLOCK, false},     {"f", T_MFILL, true},        {"fill", T_MFILL, false},
    {"l", T_LEN, true},            {"len", T_LEN, true},        {"length", T_LEN, true},
    {"load", T_LOAD, false},       {"o", T_ORG, true},          {"org", T_ORG, true},
    {"origin", T_ORG, true},       {"page", T_PAGE, false},     {"pass", T_PASS, false},
    {"phy", T_PHY, false},         {"run", T_RUN, false},       {"type", T_STYPE, false},
};

// Pairs the exact characters with their token; unlike a keyword row, it has no flag that limits it
// to MEMORY blocks.
struct Operator {
    std::string_view text;
    Token token;
};

// Two-character operators come before their one-character prefixes.
inline constexpr Operator kOperators[] = {
    {"!=", T_NE},     {"!", T_NOT},     {"%", T_PCT},     {"&&", T_ANDAND}, {"&", T_AND},
    {"(", T_LPAREN},  {")", T_RPAREN},  {"*=", T_MULTEQ}, {"*", T_MULT},    {"+=", T_PLUSEQ},
    {"+", T_PLUS},    {",", T_COMMA},   {"-=", T_MINUSEQ}, {"-", T_MINUS},  {".", T_DOT},
    {"/=", T_DIVEQ},  {"/", T_DIV},     {":", T_COLON},   {";", T_SEMICOL}, {"<=", T_LE},
    {"<<", T_LSHIFT}, {"<", T_LT},      {"==", T_EQEQ},   {"=", T_EQ},      {">=", T_GE},
    {">>", T_RSHIFT}, {">", T_GT},      {"{", T_LBRACE},  {"|", T_OR},      {"||", T_OROR},
    {"}", T_RBRACE},  {"~", T_BNOT},
};

}  // namespace kv::link
