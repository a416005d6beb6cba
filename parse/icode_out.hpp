// kvparse's icode writer: records and trees of the translation unit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/staged_output.hpp"
#include "parse/icode/block_writer.hpp"
#include "parse/icode/records.hpp"
#include "parse/icode/symbol_levels.hpp"

namespace kv::parse {

struct ParserContext;
struct ExprNode;

// One output of the run (icode, .pp, .pro, .err). It is written beside its
// target and put in place at the end of the run; until then the target
// stands as it was, so an include that turns out to be this output is
// refused with its bytes whole.
struct OutputFile {
    kv::StagedOutput stage;
    bool opened = false;
    // An input of the run was refused for being this output: its target is
    // left as it stands, whatever becomes of the run.
    bool met_as_input = false;
    // Failed or given up: at the end of the run the temporary goes, and the
    // target with it unless it was met as an input.
    bool dropped = false;
};

class IcodeOut {
public:
    // Takes the opened file and the output it belongs to (without one, a
    // given-up file is removed at once); nothing is written before header().
    void attach(std::FILE* file, std::string name, OutputFile* output = nullptr);
    bool is_open() const { return sink_ != nullptr; }

    // Header, tool stamp and (through the file-changed flag) the first
    // file-name record.
    void header(ParserContext& ctx);

    // The next record or node is preceded by a file-name record.
    void file_changed() { file_changed_ = true; }

    void filename(ParserContext& ctx);
    void control(ParserContext& ctx, std::uint8_t sub, int line);
    // A symbol record with its pragma records; returns its index (-1 for
    // labels). Classes and signed char are mapped as written.
    int symbol(ParserContext& ctx, icode::SymbolRecord rec, const std::vector<icode::PragmaRecord>& pragmas);
    void label(ParserContext& ctx, int number, std::uint8_t kind);
    void pragma(ParserContext& ctx, const icode::PragmaRecord& rec);
    void statement(ParserContext& ctx, const ExprNode* tree);
    void asm_text(ParserContext& ctx, int line, const std::string& text);
    void tree(ParserContext& ctx, const ExprNode* tree);

    // Run-wide numbers: a static symbol's suffix (from 1) and the hidden
    // copy of a local aggregate's initializer (from 0); a function's
    // register variables count from 0 at each BF.
    int take_static_number() { return ++static_numbers_; }
    int take_init_number() { return init_numbers_++; }
    int take_vreg_number() { return vreg_numbers_++; }
    // "%s$%d": the written name of a numbered static symbol.
    static std::string static_name(const std::string& name, int number) {
        return name + "$" + std::to_string(number);
    }
    // ".init%d": the hidden copy's name.
    static std::string init_name(int number) { return ".init" + std::to_string(number); }

    // True while statements, trees and labels are held back after a jump.
    bool suppressed() const { return suppressed_; }
    void clear_after_jump() { suppressed_ = false; }
    // A bare tree of an initializer: written even after a jump.
    void init_tree(ParserContext& ctx, const ExprNode* root) {
        bool held = suppressed_;
        suppressed_ = false;
        tree(ctx, root);
        suppressed_ = held;
    }
    int level() const { return levels_.level(); }
    int next_index() const { return levels_.next_index(); }

    // Writes the end mark and the last block and closes the file; on a
    // failed write reports it, gives the output up and counts an error.
    void finish(ParserContext& ctx);

    // After an error: closes the file and gives the output up (the end of
    // the run removes it); records are still formatted but no block is
    // written.
    void discard();

    ~IcodeOut();

private:
    void put(ParserContext& ctx, const icode::Bytes& item);
    void trace(ParserContext& ctx, const std::string& text);
    int relative_line(int line) const;
    void write_fail(ParserContext& ctx);
    void drop();

    // The bytes of the record being made, emptied for each (its room stays).
    icode::Bytes& scratch() {
        scratch_.clear();
        return scratch_;
    }

    std::unique_ptr<icode::FileSink> sink_;
    icode::Bytes scratch_;
    // The right subtrees the tree writer still owes, with their depth.
    struct PendingSubtree {
        const ExprNode* node;
        int depth;
        bool case_list;  // a SWITCH's list of cases
    };
    std::vector<PendingSubtree> pending_;
    icode::Node node_;  // the node being written
    std::string name_;
    OutputFile* output_ = nullptr;
    icode::BlockWriter writer_;
    icode::SymbolLevels levels_;
    bool started_ = false;
    bool file_changed_ = true;
    bool suppressed_ = false;
    int function_line_ = 0;  // first line of the current function, 0 outside
    int static_numbers_ = 0;
    int init_numbers_ = 0;
    int vreg_numbers_ = 0;
};

// Removes a file only when it is a regular file.
void remove_output(const std::string& name);

}  // namespace kv::parse
