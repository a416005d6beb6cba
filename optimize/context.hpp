// The state of one kvrefine run: options, files, symbols, the function in
// flight. `main` owns it and passes it down.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "optimize/functions.hpp"
#include "optimize/options.hpp"
#include "parse/icode/block_reader.hpp"
#include "parse/icode/block_writer.hpp"
#include "parse/icode/records.hpp"

namespace kv::refine {

using icode::Tree;
using TreePtr = std::unique_ptr<Tree>;

// Opcodes that live only inside the optimizer and never reach the file.
enum OptOpcode : std::uint8_t {
    RECIP = 28,
    ILLOP = 150,
    ASM = 153,
    IF = 154,
    LABELDEF = 155,
};

// A fatal condition: the message is printed and the run ends with status 1.
// `abnormal` runs end abnormally (output removed, trailer printed).
struct Stop : std::runtime_error {
    bool abnormal;
    Stop(const std::string& message, bool abnormal_end)
        : std::runtime_error(message), abnormal(abnormal_end) {}
};

inline constexpr const char* kInvalidIcode = ">> Invalid icode file, Aborting\n";

struct Symbol {
    icode::SymbolRecord rec;   // as read (stype remapped)
    std::vector<icode::PragmaRecord> pragmas;
    int level = 0;             // stored level (above 1 is 2)
    int index = 0;             // output index
    bool written = false;
    bool read_as_vararg = false;
    std::uint32_t id = 0;      // position in the run's symbol store, from 1
    std::uint32_t read_stype = 0;  // the type as read, before the basic type is remapped
    std::shared_ptr<const Tree> init;  // level 3: a file-level scalar's constant initializer
};

// One statement of a function: its tree and its two line numbers.
struct Stmt {
    TreePtr tree;
    std::uint16_t line = 0;
    std::uint16_t rline = 0;
    std::string text;          // ASM: the record's text
    std::uint8_t kind = 0;     // ASM: '$' or '/'
};

struct Dataflow;

struct Function {
    Symbol* symbol = nullptr;
    std::vector<Stmt> stmts;   // in program order
    std::vector<Symbol*> locals;  // autos to be written before EL, in reading order
    std::uint16_t ef_line = 0;
    std::uint16_t el_line = 0;
    bool leaf = true;
    bool suppressed = false;
    int next_label = 0;        // above every label number read
    long temp_count = 0;       // the last compiler temporary's number
    // Register allocation: the locals in frame order (written instead of
    // `locals` once allocation ran), those made local statics (-j), and the
    // report lines written after EL.
    bool allocated = false;
    std::vector<Symbol*> frame_order;
    std::vector<Symbol*> made_static;
    std::vector<std::string> frame_notes;
    // The global analysis of level 2 (annotate_cfg), for the passes after it.
    std::shared_ptr<Dataflow> dataflow;
    // gcse added an increment of a variable amount (strength reduction):
    // the loop restructuring then hoists the invariant arithmetic it left.
    bool varstep_increment = false;
};

// The storage figures of the debug file's statistics (memstats.cpp).
struct MemoryStats {
    long largest_global = 0, largest_local = 0;
    long global_bytes = 0, local_bytes = 0, max_local_bytes = 0;
    long lost = 0, max_lost = 0;
    long global_calls = 0, local_calls = 0, max_local_calls = 0;
};

struct IpcpState;  // ipconst.cpp

struct InlineState;  // integrate.hpp

struct Context {
    Options opt;
    int version = 45;
    std::vector<std::string> argv;  // for the tool stamp

    std::string in_name, out_name, odb_name, nfo_name;
    std::unique_ptr<icode::BlockReader> in;
    std::FILE* out_file = nullptr;
    std::unique_ptr<icode::FileSink> sink;
    std::unique_ptr<icode::BlockWriter> writer;
    std::FILE* odb = nullptr;
    std::FILE* nfo = nullptr;
    bool output_created = false;

    // Reading state.
    long records = 0;
    int pass = 0;                 // level 3: 1 (analysis, bodies not written) or 2
    std::size_t bf_offset = 0;    // where the last BF record read starts
    std::string source_name;
    bool stamp_written = false;
    int level = 0;
    std::vector<int> counts{0};   // next input index per open level
    std::deque<Symbol> symbols;   // stable addresses
    std::map<std::uint64_t, Symbol*> by_key;  // (level << 20 | index) of the input
    Symbol* last_global = nullptr;
    int body_index = 0;           // output counter of level-2 symbols
    int auto_statics = 0;         // locals written as statics so far ("%s$AUTO$%d")
    MemoryStats memory;
    Function fn;
    FunctionTable functions;
    // Integration: records held back while static inline functions wait
    // to be known needed (null: straight to the writer), and their state.
    std::vector<icode::Bytes>* hold = nullptr;
    std::shared_ptr<InlineState> inline_state;
    std::shared_ptr<IpcpState> ipcp;  // level 3: the interprocedural constants

    void debug(const std::string& text) const {
        if (odb) std::fputs(text.c_str(), odb);
    }
};

inline std::uint64_t sym_key(int level, int index) {
    return static_cast<std::uint64_t>(level) << 20 | static_cast<std::uint64_t>(index);
}

}  // namespace kv::refine
