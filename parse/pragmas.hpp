// Parsed pragmas, their checks and the lists that wait for a symbol.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parse/lexer.hpp"

namespace kv::parse {

struct ParserContext;

struct PragmaArg {
    PpToken token;
    std::string text;
};

struct PragmaUse {
    int id = 0;
    std::vector<PragmaArg> args;
};

// The pragma id of an enabled row of exactly that name, or 0.
int find_pragma(std::string_view name);

// Whether a name may still be declared: `file_level` asks for the whole
// file, else for the current level. Once the symbol table exists it answers,
// and its scope level replaces the callers' level in the checks and the
// waiting lists.
using NameIsNew = bool (*)(ParserContext& ctx, const std::string& name, bool file_level);

// True when the count and every argument pass the row's checks.
bool check_pragma_arguments(ParserContext& ctx, const PragmaUse& use, int scope_level, NameIsNew is_new);

// The rows' written-with-symbol flag.
bool pragma_written(const PragmaUse& use);

// Merges the qualifier bits of the pragmas into `attributes`; a second,
// different bit reports message 82.
void pragma_scqual(ParserContext& ctx, const std::vector<PragmaUse>& list, unsigned& attributes);

// Pragmas that wait for the declaration of a name at a scope level.
class PragmaWaitList {
public:
    // Writes a stand-alone pragma at once; a pragma for a symbol drops its
    // first argument and waits for that name.
    void enter(ParserContext& ctx, PragmaUse use, int level);
    // The pragmas waiting for this name at this level, in order.
    std::vector<PragmaUse> take(const std::string& name, int level);
    // Names still waiting at a level (the end of scope reports them).
    std::vector<std::string> waiting(int level) const;
    // Forgets the level and the deeper ones; returns the names that waited
    // at the level.
    std::vector<std::string> drop(int level);

private:
    struct Entry {
        std::string name;
        int level;
        std::vector<PragmaUse> uses;
    };
    std::vector<Entry> entries_;
};

}  // namespace kv::parse
